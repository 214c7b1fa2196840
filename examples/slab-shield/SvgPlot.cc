#include "SvgPlot.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace slabshield {

namespace {

constexpr double kWidth = 760.0;
constexpr double kHeight = 720.0;
// With weight windows to show, a third panel below the others.
constexpr double kWindowsHeight = 290.0;
constexpr double kLeft = 90.0;
constexpr double kRight = 730.0;
// Data stay this far inside a frame, so that markers and their offsets
// never cross it.
constexpr double kInset = 12.0;
// Markers reach this far from their point.
constexpr double kMarkerReach = 5.0;
// At most this many boundaries carry a marker, and at most this many
// intervals between labelled decades.
constexpr int kMaxMarkers = 30;
constexpr int kMaxDecadeIntervals = 8;

struct Style {
  const char* colour;
  const char* marker;  // the id of a shape in <defs>
  double offset;       // horizontal shift in pixels, to keep bars apart
};

Style StyleOf(Method method) {
  switch (method) {
    case Method::kAnalog:
      return {"#6b6b6b", "circle", -6.0};
    case Method::kImportance:
      return {"#1f5fbf", "square", -2.0};
    case Method::kWeightWindow:
      return {"#d4551a", "diamond", 2.0};
    case Method::kGenerated:
      return {"#2e8b3a", "triangle", 6.0};
  }
  return {"#000000", "circle", 0.0};
}

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string General(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Power(int exponent) {
  // U+2212 is the minus sign.
  std::string text = std::to_string(std::abs(exponent));
  if (exponent < 0) text = "\u2212" + text;
  return text;
}

// The label of m times 10^e between two labelled decades: its value
// ("0.2", "50") near 1, m×10^e with a raised power elsewhere.
std::string MinorLabel(int m, int exponent) {
  if (std::abs(exponent) <= 3) return General(m * std::pow(10.0, exponent));
  return std::to_string(m) + "\u00d710<tspan dy=\"-5\" font-size=\"8\">" +
         Power(exponent) + "</tspan>";
}

// The smallest of 1, 2, 5 (and 2.5 from 10 on, so that a step of 1 or
// more stays whole) times a power of ten that cuts `span` into at most
// `intervals` steps; 0 when there is none.
double NiceStep(double span, int intervals) {
  const double rough = span / intervals;
  if (!(rough > 0.0) || !std::isfinite(rough)) return 0.0;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  if (!(decade > 0.0)) return 0.0;
  for (double factor : {1.0, 2.0, 2.5, 5.0}) {
    if (factor == 2.5 && decade < 10.0) continue;
    if (factor * decade >= rough * (1 - 1e-12)) return factor * decade;
  }
  return 10.0 * decade;
}

// Every `stride`-th boundary or layer carries a marker, and the last one
// always.
int MarkerStride(int layers) {
  const double step = NiceStep(layers, kMaxMarkers);
  return std::max(1, static_cast<int>(std::ceil(step - 1e-9)));
}

// Whether point k of `count` carries a marker.
bool Marked(std::size_t k, std::size_t count, int stride) {
  return k % static_cast<std::size_t>(stride) == 0 || k + 1 == count;
}

std::string Ordinal(int n) {
  const int tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : n % 10 == 1              ? "st"
                       : n % 10 == 2              ? "nd"
                       : n % 10 == 3              ? "rd"
                                                  : "th";
  return std::to_string(n) + suffix;
}

void MarkerShapes(std::ostream& out) {
  out << "<defs>\n"
      << "<circle id=\"circle\" r=\"4\"/>\n"
      << "<rect id=\"square\" x=\"-3.5\" y=\"-3.5\" width=\"7\" "
         "height=\"7\"/>\n"
      << "<path id=\"diamond\" d=\"M0 -5 L5 0 L0 5 L-5 0 Z\"/>\n"
      << "<path id=\"triangle\" d=\"M0 -5 L4.5 3.5 L-4.5 3.5 Z\"/>\n"
      << "</defs>\n";
}

void Marker(std::ostream& out, const Style& style, double x, double y) {
  out << "<use class=\"marker\" href=\"#" << style.marker << "\" x=\""
      << Fixed(x) << "\" y=\"" << Fixed(y) << "\" fill=\"" << style.colour
      << "\"/>\n";
}

// One method's points: value, and the half-length of its bar (0: none).
struct Series {
  Style style;
  std::vector<double> values;
  std::vector<double> bars;
};

// A point drawn in a panel, in pixels.
struct Pixel {
  double x;
  double y;
};

// A line of a legend: a marker of a method, or (marker nullptr) the exact
// curve's line.
struct LegendEntry {
  const char* marker;
  const char* colour;
  std::string text;
};

// A plot box with a linear x axis (depth) and a logarithmic y axis that
// runs over whole labelled decades, at least two of them.
class Panel {
 public:
  Panel(double top, double bottom, double length, double low, double high)
      : fTop(top), fBottom(bottom), fLength(length) {
    fEmpty = !(low > 0.0 && high >= low && std::isfinite(high));
    if (fEmpty) {
      low = 0.1;
      high = 1.0;
    }
    int lowDecade = static_cast<int>(std::floor(std::log10(low)));
    int highDecade = static_cast<int>(std::ceil(std::log10(high)));
    if (highDecade <= lowDecade) highDecade = lowDecade + 1;
    fStep =
        static_cast<int>(NiceStep(highDecade - lowDecade, kMaxDecadeIntervals));
    fStep = std::max(fStep, 1);
    fLogLow = static_cast<int>(std::floor(1.0 * lowDecade / fStep)) * fStep;
    fLogHigh = static_cast<int>(std::ceil(1.0 * highDecade / fStep)) * fStep;
  }

  bool Empty() const { return fEmpty; }

  double X(double x) const {
    const double inner = kRight - kLeft - 2 * kInset;
    return kLeft + kInset + (fLength > 0.0 ? inner * x / fLength : 0.0);
  }
  // Values beyond the axis, or at or below zero, land on the frame.
  double Y(double value) const {
    const double inner = fBottom - fTop - 2 * kInset;
    if (!(value > 0.0)) return fBottom;
    const double y =
        fBottom - kInset -
        inner * (std::log10(value) - fLogLow) / (fLogHigh - fLogLow);
    return std::clamp(y, fTop, fBottom);
  }

  void Frame(std::ostream& out, const char* label) const {
    if (!fEmpty) {
      for (int e = fLogLow; e <= fLogHigh; e += fStep) {
        GridLine(out, Y(std::pow(10.0, e)), "#e3e3e3");
      }
      for (int e = fLogLow; e <= fLogHigh; e += fStep) {
        out << "<text class=\"decade\" x=\"" << Fixed(kLeft - 8) << "\" y=\""
            << Fixed(Y(std::pow(10.0, e)) + 4)
            << "\" text-anchor=\"end\">10<tspan dy=\"-7\" font-size=\"10\">"
            << Power(e) << "</tspan></text>\n";
      }
      // Over a few decades, ticks at 2 to 9 times each; over one or two,
      // 2 and 5 are labelled and have gridlines too.
      if (fLogHigh - fLogLow <= 3) {
        const bool labelled = fLogHigh - fLogLow <= 2;
        for (int e = fLogLow; e < fLogHigh; ++e) {
          for (int m = 2; m <= 9; ++m) {
            const double y = Y(m * std::pow(10.0, e));
            const bool major = labelled && (m == 2 || m == 5);
            if (major) {
              GridLine(out, y, "#f0f0f0");
              out << "<text class=\"minor\" x=\"" << Fixed(kLeft - 8)
                  << "\" y=\"" << Fixed(y + 4) << "\" text-anchor=\"end\" "
                  << "font-size=\"10\" fill=\"#444444\">" << MinorLabel(m, e)
                  << "</text>\n";
            }
            out << "<line x1=\"" << Fixed(kLeft) << "\" y1=\"" << Fixed(y)
                << "\" x2=\"" << Fixed(kLeft + (major ? 6 : 4)) << "\" y2=\""
                << Fixed(y) << "\" stroke=\"black\"/>\n";
          }
        }
      }
    }
    XTicks(out);
    out << "<rect class=\"frame\" x=\"" << Fixed(kLeft) << "\" y=\""
        << Fixed(fTop) << "\" width=\"" << Fixed(kRight - kLeft)
        << "\" height=\"" << Fixed(fBottom - fTop)
        << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text transform=\"translate(28 " << Fixed((fTop + fBottom) / 2)
        << ") rotate(-90)\" text-anchor=\"middle\">" << label << "</text>\n";
  }

  // A legend of these entries in the first corner of the panel, of top
  // right, bottom right, top left and bottom left, where it hides none of
  // the points drawn; else in the corner where it hides the fewest.
  void Legend(std::ostream& out, const std::vector<LegendEntry>& entries,
              const std::vector<Pixel>& drawn) const {
    // About 7.5 pixels a letter.
    std::size_t letters = 0;
    for (const LegendEntry& entry : entries) {
      letters = std::max(letters, entry.text.size());
    }
    const double width = std::max(148.0, 54.0 + 7.5 * letters);
    const double height = 12.0 + 20.0 * static_cast<double>(entries.size());
    const double right = kRight - kInset - 12.0 - width;
    const double left = kLeft + kInset + 12.0;
    const double top = fTop + 12.0;
    const double bottom = fBottom - 12.0 - height;
    double x = right;
    double y = top;
    std::size_t fewest = drawn.size() + 1;
    for (const Pixel corner : {Pixel{right, top}, Pixel{right, bottom},
                               Pixel{left, top}, Pixel{left, bottom}}) {
      const auto hidden = static_cast<std::size_t>(
          std::count_if(drawn.begin(), drawn.end(), [&](const Pixel& p) {
            return p.x + kMarkerReach >= corner.x &&
                   p.x - kMarkerReach <= corner.x + width &&
                   p.y + kMarkerReach >= corner.y &&
                   p.y - kMarkerReach <= corner.y + height;
          }));
      if (hidden < fewest) {
        fewest = hidden;
        x = corner.x;
        y = corner.y;
      }
      if (hidden == 0) break;
    }
    out << "<rect class=\"legend\" x=\"" << Fixed(x) << "\" y=\"" << Fixed(y)
        << "\" width=\"" << Fixed(width) << "\" height=\"" << Fixed(height)
        << "\" fill=\"white\" stroke=\"#bbbbbb\"/>\n";
    double line = y + 20.0;
    for (const LegendEntry& entry : entries) {
      if (entry.marker) {
        out << "<use href=\"#" << entry.marker << "\" x=\"" << Fixed(x + 22)
            << "\" y=\"" << Fixed(line - 4) << "\" fill=\"" << entry.colour
            << "\"/>\n";
      } else {
        out << "<line x1=\"" << Fixed(x + 10) << "\" y1=\"" << Fixed(line - 4)
            << "\" x2=\"" << Fixed(x + 34) << "\" y2=\"" << Fixed(line - 4)
            << "\" stroke=\"" << entry.colour << "\" stroke-width=\"1.5\"/>\n";
      }
      out << "<text x=\"" << Fixed(x + 44) << "\" y=\"" << Fixed(line) << "\">"
          << entry.text << "</text>\n";
      line += 20.0;
    }
  }

  // A word in the middle of a panel that has nothing to show.
  void Say(std::ostream& out, const std::string& text) const {
    out << "<text class=\"note\" x=\"" << Fixed((kLeft + kRight) / 2)
        << "\" y=\"" << Fixed((fTop + fBottom) / 2)
        << "\" text-anchor=\"middle\" fill=\"#444444\">" << text << "</text>\n";
  }

  // Point k at x = start + k * step; adds each marker drawn to `drawn`.
  void Draw(std::ostream& out, const Series& series, double step, int stride,
            std::vector<Pixel>& drawn, double start = 0.0) const {
    auto shown = [&](std::size_t k) {
      return Marked(k, series.values.size(), stride) &&
             series.values[k] > 0.0 && std::isfinite(series.values[k]);
    };
    out << "<g class=\"bars\" stroke=\"" << series.style.colour
        << "\" stroke-width=\"1.2\">\n";
    for (std::size_t k = 0; k < series.values.size(); ++k) {
      const double bar = series.bars[k];
      if (!shown(k) || !(bar > 0.0)) continue;
      const double value = series.values[k];
      const double x = X(start + k * step) + series.style.offset;
      out << "<line x1=\"" << Fixed(x) << "\" y1=\"" << Fixed(Y(value - bar))
          << "\" x2=\"" << Fixed(x) << "\" y2=\"" << Fixed(Y(value + bar))
          << "\"/>\n";
    }
    out << "</g>\n";
    for (std::size_t k = 0; k < series.values.size(); ++k) {
      if (!shown(k)) continue;
      // Within the inset: a marker of a value beyond the axis sits on the
      // edge of the data area, not on the frame.
      const double y = std::clamp(Y(series.values[k]), fTop + kMarkerReach,
                                  fBottom - kMarkerReach);
      const double x = X(start + k * step) + series.style.offset;
      Marker(out, series.style, x, y);
      drawn.push_back({x, y});
    }
  }

 private:
  static void GridLine(std::ostream& out, double y, const char* colour) {
    out << "<line class=\"grid\" x1=\"" << Fixed(kLeft) << "\" y1=\""
        << Fixed(y) << "\" x2=\"" << Fixed(kRight) << "\" y2=\"" << Fixed(y)
        << "\" stroke=\"" << colour << "\"/>\n";
  }

  void XTicks(std::ostream& out) const {
    const double tick = NiceStep(fLength, 10);
    std::vector<double> ticks = {0.0};
    if (tick > 0.0) {
      for (int i = 1; i <= 10 && i * tick <= fLength * (1 + 1e-9); ++i) {
        ticks.push_back(i * tick);
      }
    } else {
      ticks.push_back(fLength);
    }
    for (double x : ticks) {
      const double px = X(x);
      out << "<line x1=\"" << Fixed(px) << "\" y1=\"" << Fixed(fBottom)
          << "\" x2=\"" << Fixed(px) << "\" y2=\"" << Fixed(fBottom + 5)
          << "\" stroke=\"black\"/>\n"
          << "<text x=\"" << Fixed(px) << "\" y=\"" << Fixed(fBottom + 20)
          << "\" text-anchor=\"middle\">" << General(x) << "</text>\n";
    }
  }

  double fTop;
  double fBottom;
  double fLength;
  bool fEmpty = false;
  int fStep = 1;
  int fLogLow = 0;
  int fLogHigh = 1;
};

void Extend(double value, double& low, double& high) {
  if (!(value > 0.0) || !std::isfinite(value)) return;
  low = std::min(low, value);
  high = std::max(high, value);
}

// The legend's name for the exact curve, or nothing without one.
const char* ExactLabel(const Summary& summary) {
  if (!summary.exact) return nullptr;
  return summary.exact->source == ExactSource::kDiscreteOrdinates
             ? "discrete-ordinates reference"
             : "exact";
}

// The upper panel's legend: the exact curve, then every method.
std::vector<LegendEntry> MethodLegend(const Summary& summary) {
  std::vector<LegendEntry> entries;
  if (const char* exact = ExactLabel(summary)) {
    entries.push_back({nullptr, "black", exact});
  }
  for (const MethodSummary& method : summary.methods) {
    const Style style = StyleOf(method.result.method);
    entries.push_back(
        {style.marker, style.colour, MethodName(method.result.method)});
  }
  return entries;
}

// Which windows the lower panel shows.
std::vector<LegendEntry> WindowLegend(const Summary& summary) {
  std::vector<LegendEntry> entries;
  for (const MethodSummary& method : summary.methods) {
    if (method.result.lowerWeights.empty()) continue;
    const Style style = StyleOf(method.result.method);
    entries.push_back(
        {style.marker, style.colour,
         method.result.method == Method::kGenerated ? "learnt (generated)"
         : summary.windowsFile.empty()              ? "hand-set (weight-window)"
                                       : "loaded (weight-window)"});
  }
  return entries;
}

}  // namespace

void WriteSvg(std::ostream& out, const Summary& summary) {
  const Problem& problem = summary.problem;
  const double step = problem.LayerThickness();
  const int stride = MarkerStride(problem.layers);

  std::vector<Series> weights;
  std::vector<Series> errors;
  double weightLow = std::numeric_limits<double>::infinity();
  double weightHigh = 0.0;
  double errorLow = std::numeric_limits<double>::infinity();
  double errorHigh = 0.0;
  for (const MethodSummary& method : summary.methods) {
    Series weight{StyleOf(method.result.method), {}, {}};
    Series error{StyleOf(method.result.method), {}, {}};
    const std::vector<Estimate>& forward = method.result.forward;
    for (std::size_t k = 0; k < forward.size(); ++k) {
      const double relative = forward[k].RelativeError();
      weight.values.push_back(forward[k].mean);
      weight.bars.push_back(forward[k].sigma);
      error.values.push_back(relative);
      error.bars.push_back(0.0);
      // The axes span what is drawn.
      if (Marked(k, forward.size(), stride)) {
        Extend(forward[k].mean, weightLow, weightHigh);
        Extend(relative, errorLow, errorHigh);
      }
    }
    if (!weight.values.empty()) {
      weights.push_back(weight);
      errors.push_back(error);
    }
  }
  if (summary.exact) {
    for (double value : summary.exact->forward) {
      Extend(value, weightLow, weightHigh);
    }
    for (double value : summary.exact->curveForward) {
      Extend(value, weightLow, weightHigh);
    }
  }

  std::vector<Series> windows;
  double windowLow = std::numeric_limits<double>::infinity();
  double windowHigh = 0.0;
  for (const MethodSummary& method : summary.methods) {
    const std::vector<double>& lower = method.result.lowerWeights;
    if (lower.empty()) continue;
    windows.push_back({StyleOf(method.result.method), lower,
                       std::vector<double>(lower.size(), 0.0)});
    for (std::size_t k = 0; k < lower.size(); ++k) {
      if (Marked(k, lower.size(), stride))
        Extend(lower[k], windowLow, windowHigh);
    }
  }
  const double height = kHeight + (windows.empty() ? 0.0 : kWindowsHeight);

  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth
      << "\" height=\"" << height << "\" viewBox=\"0 0 " << kWidth << ' '
      << height << "\" font-family=\"DejaVu Sans, Helvetica, Arial, "
      << "sans-serif\" font-size=\"13\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  MarkerShapes(out);

  char subtitle[256];
  std::snprintf(subtitle, sizeof subtitle,
                "%s model, %g mean free paths in %d %s, c = %g, "
                "%lld %s per method",
                ModelName(problem.model), problem.thickness, problem.layers,
                problem.layers == 1 ? "layer" : "layers", problem.scatter,
                static_cast<long long>(summary.histories),
                summary.histories == 1 ? "history" : "histories");
  const std::string middle = Fixed((kLeft + kRight) / 2);
  out << "<text x=\"" << middle << "\" y=\"24\" text-anchor=\"middle\" "
      << "font-size=\"15\" font-weight=\"bold\">"
      << "Weight crossing each layer boundary towards +x</text>\n"
      << "<text x=\"" << middle << "\" y=\"44\" text-anchor=\"middle\" "
      << "fill=\"#444444\">" << subtitle << "</text>\n";

  // Upper panel: the mean weight, with bars of one standard deviation, and
  // the exact curve drawn over the markers.
  const Panel upper(60.0, 400.0, problem.thickness, weightLow, weightHigh);
  upper.Frame(out, "mean weight per source particle");
  std::vector<Pixel> drawn;
  for (const Series& series : weights) {
    upper.Draw(out, series, step, stride, drawn);
  }
  if (summary.exact) {
    out << "<polyline class=\"exact\" fill=\"none\" stroke=\"black\" "
        << "stroke-width=\"1.5\" points=\"";
    const ExactAnswer& exact = *summary.exact;
    const char* separator = "";
    for (std::size_t i = 0; i < exact.curveDepth.size(); ++i) {
      if (!(exact.curveForward[i] > 0.0)) continue;  // off a log axis
      const Pixel point{upper.X(exact.curveDepth[i]),
                        upper.Y(exact.curveForward[i])};
      out << separator << Fixed(point.x) << ',' << Fixed(point.y);
      separator = " ";
      drawn.push_back(point);
    }
    out << "\"/>\n";
  }
  upper.Legend(out, MethodLegend(summary), drawn);

  // Lower panel: the relative error of that mean.
  const Panel lower(450.0, 650.0, problem.thickness, errorLow, errorHigh);
  lower.Frame(out, "relative error");
  if (lower.Empty()) {
    bool crossed = false;
    for (const Series& series : weights) {
      for (std::size_t k = 1; k < series.values.size(); ++k) {
        crossed = crossed || series.values[k] > 0.0;
      }
    }
    lower.Say(out,
              summary.histories < 2 ? "No relative error to show: one history "
                                      "has none."
              : crossed ? "No relative error to show: every history scored "
                          "alike."
                        : "No relative error to show: no history crossed a "
                          "boundary beyond x = 0.");
  }
  drawn.clear();
  for (const Series& series : errors) {
    lower.Draw(out, series, step, stride, drawn);
  }

  std::string axis = "depth x (mean free paths)";
  if (stride > 1) {
    axis += "; markers at every " + Ordinal(stride) + " of " +
            std::to_string(problem.layers + 1) + " boundaries";
  }
  out << "<text x=\"" << middle << "\" y=\"" << Fixed(650.0 + 44)
      << "\" text-anchor=\"middle\">" << axis << "</text>\n";

  // Below: the lower bound of each layer's window, hand-set and learnt, at
  // the middle of the layer; a layer without a window has no marker.
  if (!windows.empty()) {
    const double top = kHeight + 10.0;
    const double bottom = top + 200.0;
    const Panel panel(top, bottom, problem.thickness, windowLow, windowHigh);
    panel.Frame(out, "window lower bound");
    if (panel.Empty()) panel.Say(out, "No layer has a window.");
    drawn.clear();
    for (const Series& series : windows) {
      panel.Draw(out, series, step, stride, drawn, step / 2);
    }
    panel.Legend(out, WindowLegend(summary), drawn);
    std::string layers = "depth x (mean free paths); one marker per layer";
    if (stride > 1) {
      layers = "depth x (mean free paths); markers at every " +
               Ordinal(stride) + " of " + std::to_string(problem.layers) +
               " layers";
    }
    out << "<text x=\"" << middle << "\" y=\"" << Fixed(bottom + 44)
        << "\" text-anchor=\"middle\">" << layers << "</text>\n";
  }
  out << "</svg>\n";
}

}  // namespace slabshield
