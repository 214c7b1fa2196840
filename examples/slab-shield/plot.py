#!/usr/bin/python3
"""Draws the figure of a qn-slab-shield report (its --json file)."""

import argparse
import json
import math
import os
import stat
import sys
import tempfile

PROGRAM = os.path.basename(sys.argv[0]) if sys.argv[0] else "plot.py"
# The report's first key and the one version of it this script reads.
FORMAT = "qn-slab-shield-report"
VERSION = 1

DESCRIPTION = f"""\
Draws the figure of a qn-slab-shield report, the JSON file that
`qn-slab-shield --json FILE` writes, as an SVG and a PNG image.

Above: the mean weight crossing each layer boundary towards +x per source
particle, for each method that ran, with bars of one standard deviation on a
log scale, and the exact curve (the discrete-ordinates reference where there
is no closed form). Below it: the relative error of that mean. Where
weight-window or generated ran, a third panel shows the lower bound of each
layer's window: hand-set (or loaded) and learnt; a layer without a window has
no marker. With more than 30 layers, markers sit at every 2nd, 5th, 10th ...
boundary, as the axis title says. A panel with nothing to show says why.

It reads reports of format "{FORMAT} {VERSION}"; any other file, or a damaged
one, is refused with one line on standard error and exit status 1. Images
appear whole or not at all."""

# The style of each method: colour, marker, and a horizontal shift in
# points that keeps the error bars of one boundary apart.
STYLES = {
    "analog": ("#6b6b6b", "o", -4.5),
    "importance": ("#1f5fbf", "s", -1.5),
    "weight-window": ("#d4551a", "D", 1.5),
    "generated": ("#2e8b3a", "^", 4.5),
}
MODELS = ("rod", "slab3d")
# At most this many boundaries carry a marker.
MAX_MARKERS = 30


class Refused(Exception):
    """What makes a report unreadable."""


# --- Reading the report ------------------------------------------------------


def _shown(text):
    """A text of the report in quotes, its control characters escaped as
    JSON does, and cut after 40 characters."""
    text = str(text)
    cut = text[:40]
    return json.dumps(cut)[:-1] + ('..."' if len(text) > 40 else '"')


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _number(value, where, optional=False):
    """A finite number; None where `optional` allows it (JSON's null)."""
    if value is None and optional:
        return None
    if not _is_number(value) or not math.isfinite(value):
        raise Refused(f"{where} is not a number")
    return float(value)


def _field(obj, key, where, kind):
    if not isinstance(obj, dict) or key not in obj:
        raise Refused(f"{where} has no \"{key}\"")
    value = obj[key]
    if kind is not None and not isinstance(value, kind):
        raise Refused(f"{where}.{key} is not a {_KINDS[kind]}")
    return value


_KINDS = {dict: "JSON object", list: "list", str: "text", int: "whole number"}


def _numbers(values, where, length, optional=False):
    if len(values) != length:
        raise Refused(f"{where} has {len(values)} entries, not {length}")
    return [
        _number(v, f"{where}[{i}]", optional) for i, v in enumerate(values)
    ]


def read_report(path):
    """The report at `path`, checked for what the figure needs."""
    try:
        with open(path, "rb") as file:
            text = file.read()
    except IsADirectoryError:
        raise Refused("it is a directory") from None
    except OSError as error:
        raise Refused(error.strerror or str(error)) from None
    try:
        report = json.loads(text.decode("utf-8"))
    except UnicodeDecodeError as error:
        raise Refused(f"not UTF-8 text (byte {error.start + 1})") from None
    except json.JSONDecodeError as error:
        raise Refused(
            f"not JSON, or cut short: {error.msg} (line {error.lineno}, "
            f"column {error.colno})") from None
    except RecursionError:
        raise Refused("not a report: nested too deep") from None
    if not isinstance(report, dict) or "format" not in report:
        raise Refused(f"no \"format\": not a report of qn-slab-shield")
    given = report["format"]
    name, _, version = str(given).rpartition(" ")
    if name != FORMAT:
        raise Refused(f"format {_shown(given)} is not a report of "
                      "qn-slab-shield")
    if version != str(VERSION):
        raise Refused(f"a report of format {_shown(given)}; this script reads "
                      f"\"{FORMAT} {VERSION}\"")

    problem = _field(report, "problem", "the report", dict)
    layers = _field(problem, "layers", "problem", int)
    if isinstance(layers, bool) or layers < 1:
        raise Refused("problem.layers is not a whole number from 1")
    thickness = _number(problem.get("thickness"), "problem.thickness")
    if not thickness > 0:
        raise Refused("problem.thickness is not above 0")
    model = _field(problem, "model", "problem", str)
    if model not in MODELS:
        raise Refused(f"problem.model {_shown(model)} is no model of "
                      "qn-slab-shield")
    figure = {
        "model": model,
        "thickness": thickness,
        "scatter": _number(problem.get("scatter"), "problem.scatter"),
        "layers": layers,
    }
    histories = _field(report, "histories", "the report", int)
    figure["histories"] = histories
    biasing = _field(report, "biasing", "the report", dict)
    windows_file = biasing.get("windows_file")
    if windows_file is not None and not isinstance(windows_file, str):
        raise Refused("biasing.windows_file is neither text nor null")
    figure["windows_loaded"] = windows_file is not None
    figure["boundaries"] = _numbers(
        _field(report, "boundaries", "the report", list), "boundaries",
        layers + 1)

    exact = report.get("exact", None)
    if exact is not None:
        if not isinstance(exact, dict):
            raise Refused("exact is neither a JSON object nor null")
        source = _field(exact, "source", "exact", str)
        forward = _numbers(
            _field(exact, "forward", "exact", list), "exact.forward",
            layers + 1, optional=True)
        depth, curve = figure["boundaries"], forward
        if "curve" in exact:
            points = _field(exact, "curve", "exact", dict)
            depth_list = _field(points, "depth", "exact.curve", list)
            depth = _numbers(depth_list, "exact.curve.depth", len(depth_list))
            curve = _numbers(
                _field(points, "forward", "exact.curve", list),
                "exact.curve.forward", len(depth), optional=True)
        figure["exact"] = {
            "label": ("discrete-ordinates reference"
                      if source == "discrete-ordinates" else "exact"),
            "depth": depth,
            "forward": curve,
        }
    else:
        figure["exact"] = None

    methods = []
    for i, method in enumerate(_field(report, "methods", "the report", list)):
        where = f"methods[{i}]"
        name = _field(method, "method", where, str)
        if name not in STYLES:
            raise Refused(f"{where}.method {_shown(name)} is no method of "
                          "qn-slab-shield")
        pairs = _field(method, "forward", where, list)
        if len(pairs) != layers + 1:
            raise Refused(f"{where}.forward has {len(pairs)} entries, not "
                          f"{layers + 1}")
        means, sigmas = [], []
        for k, pair in enumerate(pairs):
            if not isinstance(pair, list) or len(pair) != 2:
                raise Refused(f"{where}.forward[{k}] is not a pair of mean "
                              "and sigma")
            means.append(_number(pair[0], f"{where}.forward[{k}]", True))
            sigmas.append(_number(pair[1], f"{where}.forward[{k}]", True))
        lower = None
        if "lower_weights" in method:
            lower = _numbers(
                _field(method, "lower_weights", where, list),
                f"{where}.lower_weights", layers, optional=True)
        methods.append({"name": name, "means": means, "sigmas": sigmas,
                        "lower": lower})
    figure["methods"] = methods
    return figure


# --- Drawing -----------------------------------------------------------------


def nice_step(span, intervals):
    """The smallest of 1, 2, 5 (and 2.5 from 10 on) times a power of ten
    that cuts `span` into at most `intervals` steps."""
    rough = span / intervals
    if not rough > 0 or not math.isfinite(rough):
        return 0
    decade = 10.0 ** math.floor(math.log10(rough))
    for factor in (1, 2, 2.5, 5):
        if factor == 2.5 and decade < 10:
            continue
        if factor * decade >= rough * (1 - 1e-12):
            return factor * decade
    return 10 * decade


def marker_stride(layers):
    """Every stride-th boundary (and the last) carries a marker."""
    return max(1, math.ceil(nice_step(layers, MAX_MARKERS) - 1e-9))


def ordinal(n):
    suffix = "th" if 11 <= n % 100 <= 13 else {1: "st", 2: "nd", 3: "rd"}.get(
        n % 10, "th")
    return f"{n}{suffix}"


def marked(count, stride):
    return [k for k in range(count) if k % stride == 0 or k == count - 1]


def _positive(value):
    return value is not None and value > 0 and math.isfinite(value)


def log_axis(axes, values):
    """A log y axis over whole decades around the positive values, two
    labelled decades at least and at most nine; over one or two decades the
    2 and 5 between are labelled too, as what they stand for. False where
    there is no positive value."""
    from matplotlib.ticker import FixedLocator, FuncFormatter, NullFormatter
    values = [v for v in values if _positive(v)]
    if not values:
        axes.set_yscale("log")
        axes.set_ylim(0.1, 1.0)
        axes.yaxis.set_major_formatter(NullFormatter())
        axes.yaxis.set_minor_formatter(NullFormatter())
        axes.tick_params(axis="y", which="both", left=False)
        return False
    low = math.floor(math.log10(min(values)))
    high = math.ceil(math.log10(max(values)))
    if high <= low:
        high = low + 1
    step = max(1, int(nice_step(high - low, 8)))
    low = math.floor(low / step) * step
    high = math.ceil(high / step) * step
    span = high - low
    axes.set_yscale("log")
    # A little room beyond the outer decades, so that no marker sits on
    # the frame.
    axes.set_ylim(10.0 ** (low - 0.03 * span), 10.0 ** (high + 0.03 * span))
    axes.yaxis.set_major_locator(
        FixedLocator([10.0 ** e for e in range(low, high + 1, step)]))
    axes.yaxis.set_major_formatter(FuncFormatter(
        lambda v, _: f"$10^{{{round(math.log10(v))}}}$"))
    if span <= 3:
        minor = [m * 10.0 ** e for e in range(low, high) for m in range(2, 10)]
    else:
        minor = []
    axes.yaxis.set_minor_locator(FixedLocator(minor))

    def minor_label(value, _):
        exponent = math.floor(math.log10(value) + 1e-9)
        mantissa = round(value / 10.0 ** exponent)
        if span > 2 or mantissa not in (2, 5):
            return ""
        if abs(exponent) <= 3:
            return f"{mantissa * 10.0 ** exponent:g}"
        return f"${mantissa}\\times10^{{{exponent}}}$"

    axes.yaxis.set_minor_formatter(FuncFormatter(minor_label))
    axes.tick_params(axis="y", which="minor", labelsize=8)
    return True


def say(axes, text):
    axes.text(0.5, 0.5, text, transform=axes.transAxes, ha="center",
              va="center", color="#444444")


def shifted(axes, figure, points):
    from matplotlib.transforms import offset_copy
    return offset_copy(axes.transData, fig=figure, x=points, y=0,
                       units="points")


def draw(report):
    """The figure of `report`, as read_report gives it."""
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams.update({
        "svg.fonttype": "none",  # text stays text
        "svg.hashsalt": "qn-slab-shield",  # ids of the SVG not at random
        "font.size": 10,
        "axes.titlesize": 11,
    })
    from matplotlib import pyplot

    layers = report["layers"]
    boundaries = report["boundaries"]
    step = report["thickness"] / layers
    stride = marker_stride(layers)
    at = marked(layers + 1, stride)
    windows = [m for m in report["methods"] if m["lower"] is not None]

    heights = [3.4, 2.0] + ([2.0] if windows else [])
    figure, axes = pyplot.subplots(
        len(heights), 1, figsize=(7.6, 7.2 + (2.9 if windows else 0.0)),
        gridspec_kw={"height_ratios": heights}, squeeze=False,
        layout="constrained")
    figure.get_layout_engine().set(h_pad=0.1, hspace=0.04)
    axes = axes[:, 0]
    histories = report["histories"]
    figure.suptitle(
        "Weight crossing each layer boundary towards +x\n"
        f"{report['model']} model, {report['thickness']:g} mean free paths in "
        f"{layers} {'layer' if layers == 1 else 'layers'}, "
        f"c = {report['scatter']:g}, {histories} "
        f"{'history' if histories == 1 else 'histories'} per method",
        fontsize=11)
    depth_title = "depth x (mean free paths)"

    # Upper panel: the mean with bars of one standard deviation, the exact
    # curve over the markers.
    upper = axes[0]
    drawn = []
    for method in report["methods"]:
        colour, marker, offset = STYLES[method["name"]]
        ks = [k for k in at if _positive(method["means"][k])]
        means = [method["means"][k] for k in ks]
        bars = [method["sigmas"][k] if _positive(method["sigmas"][k]) else 0.0
                for k in ks]
        # A bar reaching zero or below stops just above the axis.
        below = [min(s, 0.999 * m) for s, m in zip(bars, means)]
        upper.errorbar([boundaries[k] for k in ks], means, yerr=[below, bars],
                       fmt=marker, color=colour, markersize=5, elinewidth=1,
                       capsize=0, label=method["name"],
                       transform=shifted(upper, figure, offset))
        drawn += means
    exact = report["exact"]
    if exact is not None:
        points = [(x, y) for x, y in zip(exact["depth"], exact["forward"])
                  if _positive(y)]
        if points:
            upper.plot(*zip(*points), color="black", linewidth=1.3, zorder=5,
                       label=exact["label"])
            drawn += [y for _, y in points]
    if log_axis(upper, drawn):
        upper.legend(loc="best", fontsize=9, framealpha=1.0)
    else:
        say(upper, "No weight to show.")
    upper.set_ylabel("mean weight per source particle")

    # Lower panel: the relative error of that mean.
    lower = axes[1]
    errors = []

    def relative(method, k):
        mean, sigma = method["means"][k], method["sigmas"][k]
        if _positive(mean) and _positive(sigma):
            return sigma / mean
        return None

    # Where only boundaries between the markers have an error (a shallow
    # analog run in many layers), every boundary is shown.
    shown = at
    if not any(relative(m, k) for m in report["methods"] for k in at):
        shown = list(range(layers + 1))
    for method in report["methods"]:
        colour, marker, offset = STYLES[method["name"]]
        ks = [k for k in shown if relative(method, k)]
        values = [relative(method, k) for k in ks]
        lower.plot([boundaries[k] for k in ks], values, marker, color=colour,
                   markersize=5, transform=shifted(lower, figure, offset))
        errors += values
    if not log_axis(lower, errors):
        crossed = any(_positive(m["means"][k]) for m in report["methods"]
                      for k in range(1, layers + 1))
        say(lower, "No relative error to show: " + (
            "one history has none." if histories < 2 else
            "every history scored alike." if crossed else
            "no history crossed a boundary beyond x = 0."))
    lower.set_ylabel("relative error")
    lower.set_xlabel(depth_title + (
        "" if stride == 1 else
        f"; markers at every {ordinal(stride)} of {layers + 1} boundaries"
        if shown is at else "; markers at every boundary"))

    # Below: each layer's lower bound at the middle of the layer; a layer
    # without a window has no marker.
    if windows:
        panel = axes[2]
        bounds = []
        middles = marked(layers, stride)
        for method in windows:
            colour, marker, offset = STYLES[method["name"]]
            ks = [k for k in middles if _positive(method["lower"][k])]
            values = [method["lower"][k] for k in ks]
            label = ("learnt (generated)" if method["name"] == "generated"
                     else "loaded (weight-window)" if report["windows_loaded"]
                     else "hand-set (weight-window)")
            panel.plot([(k + 0.5) * step for k in ks], values, marker,
                       color=colour, markersize=5, label=label,
                       transform=shifted(panel, figure, offset))
            bounds += values
        if log_axis(panel, bounds):
            panel.legend(loc="best", fontsize=9, framealpha=1.0)
        else:
            say(panel, "No layer has a window.")
        panel.set_ylabel("window lower bound")
        panel.set_xlabel(depth_title + (
            f"; markers at every {ordinal(stride)} of {layers} layers"
            if stride > 1 else "; one marker per layer"))

    for panel in axes:
        panel.set_xlim(-0.02 * report["thickness"], 1.02 * report["thickness"])
        panel.grid(True, which="major", axis="y", color="#e3e3e3")
        panel.set_axisbelow(True)
    return figure


# --- Writing -----------------------------------------------------------------


def write(figure, path, kind):
    """Writes the figure whole or not at all: beside the target, then
    renamed; a link is followed, a FIFO or a device written in place."""
    target = os.path.realpath(path)
    mode = 0o666 & ~_umask()
    try:
        status = os.stat(target)
        in_place = not stat.S_ISREG(status.st_mode)
        mode = stat.S_IMODE(status.st_mode)
    except FileNotFoundError:
        in_place = False
    except OSError as error:
        raise Refused(error.strerror) from None
    metadata = {"Date": None} if kind == "svg" else {}
    if in_place:
        try:
            with open(target, "wb") as out:
                figure.savefig(out, format=kind, metadata=metadata, dpi=120)
        except OSError as error:
            raise Refused(error.strerror or str(error)) from None
        return
    directory, name = os.path.split(target)
    try:
        descriptor, temporary = tempfile.mkstemp(
            prefix=f".{name}.", dir=directory or ".")
    except OSError as error:
        raise Refused(error.strerror or str(error)) from None
    try:
        with os.fdopen(descriptor, "wb") as out:
            figure.savefig(out, format=kind, metadata=metadata, dpi=120)
        os.chmod(temporary, mode)
        os.replace(temporary, target)
    except OSError as error:
        os.unlink(temporary)
        raise Refused(error.strerror or str(error)) from None


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def main(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description=DESCRIPTION,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("report", metavar="REPORT.json",
                        help="the report that qn-slab-shield --json wrote")
    parser.add_argument(
        "-o", "--output", metavar="STEM",
        help="write STEM.svg and STEM.png (default: the report's path "
             "without .json)")
    args = parser.parse_args(argv)
    stem = args.output
    if stem is None:
        stem = args.report[:-5] if args.report.endswith(".json") else args.report
    try:
        report = read_report(args.report)
    except Refused as error:
        return fail(f"cannot read {args.report}: {error}")
    try:
        figure = draw(report)
    except ImportError as error:
        return fail(f"needs matplotlib ({error}); run it with /usr/bin/python3 "
                    "after installing python3-matplotlib")
    for kind in ("svg", "png"):
        path = f"{stem}.{kind}"
        try:
            write(figure, path, kind)
        except Refused as error:
            return fail(f"cannot write {path}: {error}")
    return 0


def fail(message):
    print(f"{PROGRAM}: error: {message.replace(chr(10), ' ')}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
