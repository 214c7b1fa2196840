#include "SvgPlot.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace slabshield {

namespace {

constexpr double kWidth = 760.0;
constexpr double kHeight = 720.0;
constexpr double kLeft = 90.0;
constexpr double kRight = 730.0;
constexpr int kCurvePoints = 300;

struct Style {
  const char* colour;
  const char* marker;  // circle, square or diamond
  double offset;       // horizontal shift in pixels, to keep bars apart
};

Style StyleOf(Method method) {
  switch (method) {
    case Method::kAnalog:
      return {"#6b6b6b", "circle", -4.0};
    case Method::kImportance:
      return {"#1f5fbf", "square", 0.0};
    case Method::kWeightWindow:
      return {"#d4551a", "diamond", 4.0};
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

// A step of 1, 2 or 5 times a power of ten giving at most ten ticks.
double TickStep(double span) {
  const double rough = span / 10.0;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * decade >= rough) return factor * decade;
  }
  return 10.0 * decade;
}

void Marker(std::ostream& out, const Style& style, double x, double y) {
  const std::string marker = style.marker;
  if (marker == "square") {
    out << "<rect x=\"" << Fixed(x - 3.5) << "\" y=\"" << Fixed(y - 3.5)
        << "\" width=\"7\" height=\"7\" fill=\"" << style.colour << "\"/>\n";
  } else if (marker == "diamond") {
    out << "<path d=\"M" << Fixed(x) << ' ' << Fixed(y - 5) << " L"
        << Fixed(x + 5) << ' ' << Fixed(y) << " L" << Fixed(x) << ' '
        << Fixed(y + 5) << " L" << Fixed(x - 5) << ' ' << Fixed(y)
        << " Z\" fill=\"" << style.colour << "\"/>\n";
  } else {
    out << "<circle cx=\"" << Fixed(x) << "\" cy=\"" << Fixed(y)
        << "\" r=\"4\" fill=\"" << style.colour << "\"/>\n";
  }
}

// One method's points: value, and the half-length of its bar (0: none).
struct Series {
  Style style;
  std::vector<double> values;
  std::vector<double> bars;
};

// A plot box with a linear x axis (depth) and a logarithmic y axis.
class Panel {
 public:
  Panel(double top, double bottom, double length, double low, double high)
      : fTop(top), fBottom(bottom), fLength(length) {
    if (!(high > 0.0) || !(low > 0.0)) {
      low = 0.1;
      high = 1.0;
    }
    // A little room beyond the extreme points, and at least one decade.
    fLogLow = std::log10(low) - 0.15;
    fLogHigh = std::log10(high) + 0.1;
    if (fLogHigh - fLogLow < 1.0) fLogLow = fLogHigh - 1.0;
  }

  double X(double x) const { return kLeft + (kRight - kLeft) * x / fLength; }
  // Values at or below zero land on the bottom edge.
  double Y(double value) const {
    const double logValue = value > 0.0 ? std::log10(value) : fLogLow;
    const double clamped = std::clamp(logValue, fLogLow, fLogHigh);
    return fBottom -
           (fBottom - fTop) * (clamped - fLogLow) / (fLogHigh - fLogLow);
  }

  void Frame(std::ostream& out, const char* label) const {
    const int low = static_cast<int>(std::ceil(fLogLow));
    const int high = static_cast<int>(std::floor(fLogHigh));
    const int every = high - low > 12 ? (high - low + 11) / 12 : 1;
    out << "<g stroke=\"#e3e3e3\">\n";
    for (int e = low; e <= high; ++e) {
      const double y = Y(std::pow(10.0, e));
      out << "<line x1=\"" << Fixed(kLeft) << "\" y1=\"" << Fixed(y)
          << "\" x2=\"" << Fixed(kRight) << "\" y2=\"" << Fixed(y) << "\"/>\n";
    }
    out << "</g>\n";
    for (int e = low; e <= high; e += every) {
      out << "<text x=\"" << Fixed(kLeft - 8) << "\" y=\""
          << Fixed(Y(std::pow(10.0, e)) + 4)
          << "\" text-anchor=\"end\">10<tspan dy=\"-7\" font-size=\"10\">"
          << Power(e) << "</tspan></text>\n";
    }
    const double tick = TickStep(fLength);
    for (int i = 0; i * tick <= fLength * (1 + 1e-9); ++i) {
      const double px = X(i * tick);
      out << "<line x1=\"" << Fixed(px) << "\" y1=\"" << Fixed(fBottom)
          << "\" x2=\"" << Fixed(px) << "\" y2=\"" << Fixed(fBottom + 5)
          << "\" stroke=\"black\"/>\n"
          << "<text x=\"" << Fixed(px) << "\" y=\"" << Fixed(fBottom + 20)
          << "\" text-anchor=\"middle\">" << General(i * tick) << "</text>\n";
    }
    out << "<rect x=\"" << Fixed(kLeft) << "\" y=\"" << Fixed(fTop)
        << "\" width=\"" << Fixed(kRight - kLeft) << "\" height=\""
        << Fixed(fBottom - fTop) << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text transform=\"translate(28 " << Fixed((fTop + fBottom) / 2)
        << ") rotate(-90)\" text-anchor=\"middle\">" << label << "</text>\n";
  }

  void Draw(std::ostream& out, const Series& series, double step) const {
    out << "<g stroke=\"" << series.style.colour
        << "\" stroke-width=\"1.2\">\n";
    for (std::size_t k = 0; k < series.values.size(); ++k) {
      const double value = series.values[k];
      const double bar = series.bars[k];
      if (!(value > 0.0) || !(bar > 0.0)) continue;
      const double x = X(k * step) + series.style.offset;
      out << "<line x1=\"" << Fixed(x) << "\" y1=\"" << Fixed(Y(value - bar))
          << "\" x2=\"" << Fixed(x) << "\" y2=\"" << Fixed(Y(value + bar))
          << "\"/>\n";
    }
    out << "</g>\n";
    for (std::size_t k = 0; k < series.values.size(); ++k) {
      if (!(series.values[k] > 0.0)) continue;
      Marker(out, series.style, X(k * step) + series.style.offset,
             Y(series.values[k]));
    }
  }

 private:
  double fTop;
  double fBottom;
  double fLength;
  double fLogLow;
  double fLogHigh;
};

void Extend(double value, double& low, double& high) {
  if (!(value > 0.0) || !std::isfinite(value)) return;
  low = std::min(low, value);
  high = std::max(high, value);
}

void Legend(std::ostream& out, const Summary& summary, double top,
            bool withExact) {
  const int entries =
      static_cast<int>(summary.methods.size()) + (withExact ? 1 : 0);
  const double x = kRight - 160.0;
  out << "<rect x=\"" << Fixed(x) << "\" y=\"" << Fixed(top)
      << "\" width=\"148\" height=\"" << Fixed(12.0 + 20.0 * entries)
      << "\" fill=\"white\" stroke=\"#bbbbbb\"/>\n";
  double y = top + 20.0;
  if (withExact) {
    out << "<line x1=\"" << Fixed(x + 10) << "\" y1=\"" << Fixed(y - 4)
        << "\" x2=\"" << Fixed(x + 34) << "\" y2=\"" << Fixed(y - 4)
        << "\" stroke=\"black\" stroke-width=\"1.5\"/>\n"
        << "<text x=\"" << Fixed(x + 44) << "\" y=\"" << Fixed(y)
        << "\">exact</text>\n";
    y += 20.0;
  }
  for (const MethodSummary& method : summary.methods) {
    Marker(out, StyleOf(method.result.method), x + 22, y - 4);
    out << "<text x=\"" << Fixed(x + 44) << "\" y=\"" << Fixed(y) << "\">"
        << MethodName(method.result.method) << "</text>\n";
    y += 20.0;
  }
}

}  // namespace

void WriteSvg(std::ostream& out, const Summary& summary) {
  const Problem& problem = summary.problem;
  const double step = problem.LayerThickness();

  std::vector<Series> weights;
  std::vector<Series> errors;
  double weightLow = std::numeric_limits<double>::infinity();
  double weightHigh = 0.0;
  double errorLow = std::numeric_limits<double>::infinity();
  double errorHigh = 0.0;
  for (const MethodSummary& method : summary.methods) {
    Series weight{StyleOf(method.result.method), {}, {}};
    Series error{StyleOf(method.result.method), {}, {}};
    for (const Estimate& boundary : method.result.forward) {
      weight.values.push_back(boundary.mean);
      weight.bars.push_back(boundary.sigma);
      Extend(boundary.mean, weightLow, weightHigh);
      const double relative = boundary.RelativeError();
      error.values.push_back(relative);
      error.bars.push_back(0.0);
      Extend(relative, errorLow, errorHigh);
    }
    weights.push_back(weight);
    errors.push_back(error);
  }
  if (summary.exact) {
    for (double value : summary.exact->forward) {
      Extend(value, weightLow, weightHigh);
    }
  }

  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth
      << "\" height=\"" << kHeight << "\" viewBox=\"0 0 " << kWidth << ' '
      << kHeight << "\" font-family=\"DejaVu Sans, Helvetica, Arial, "
      << "sans-serif\" font-size=\"13\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

  char subtitle[256];
  std::snprintf(subtitle, sizeof subtitle,
                "%s model, %g mean free paths in %d layers, c = %g, "
                "%lld histories per method",
                ModelName(problem.model), problem.thickness, problem.layers,
                problem.scatter, static_cast<long long>(summary.histories));
  const std::string middle = Fixed((kLeft + kRight) / 2);
  out << "<text x=\"" << middle << "\" y=\"24\" text-anchor=\"middle\" "
      << "font-size=\"15\" font-weight=\"bold\">"
      << "Weight crossing each layer boundary towards +x</text>\n"
      << "<text x=\"" << middle << "\" y=\"44\" text-anchor=\"middle\" "
      << "fill=\"#444444\">" << subtitle << "</text>\n";

  // Upper panel: the mean weight, with bars of one standard deviation.
  const Panel upper(60.0, 400.0, problem.thickness, weightLow, weightHigh);
  upper.Frame(out, "mean weight per source particle");
  if (summary.exact) {
    out << "<polyline fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" "
        << "points=\"";
    for (int i = 0; i <= kCurvePoints; ++i) {
      const double x = problem.thickness * i / kCurvePoints;
      out << (i > 0 ? " " : "") << Fixed(upper.X(x)) << ','
          << Fixed(upper.Y(ExactForwardCurrent(problem, x)));
    }
    out << "\"/>\n";
  }
  for (const Series& series : weights) upper.Draw(out, series, step);
  Legend(out, summary, 72.0, summary.exact.has_value());

  // Lower panel: the relative error of that mean.
  const Panel lower(450.0, 650.0, problem.thickness, errorLow, errorHigh);
  lower.Frame(out, "relative error");
  for (const Series& series : errors) lower.Draw(out, series, step);
  out << "<text x=\"" << middle << "\" y=\"" << Fixed(650.0 + 44)
      << "\" text-anchor=\"middle\">depth x (mean free paths)</text>\n";
  out << "</svg>\n";
}

}  // namespace slabshield
