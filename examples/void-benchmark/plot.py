#!/usr/bin/env python3
"""Draws the pictures of a qn-void-benchmark JSON report (--json).

Three figures, each as SVG and PNG beside the given output stem:
  <stem>-flux:    the flux along each detector line, per method with error
                  bars, and the exact uncollided cube average in case i;
  <stem>-windows: the learnt lower weights of the weight-window method on
                  slices through the void or the duct, as heat maps with the
                  regions' outlines;
  <stem>-errors:  the relative error at every detector, per method.
Standard library and matplotlib only.
"""

import argparse
import json
import math
import sys

FORMAT = "qn-void-benchmark"


def fail(message):
    print("plot.py: error: " + message, file=sys.stderr)
    sys.exit(1)


def load(path):
    try:
        with open(path, encoding="utf-8") as handle:
            report = json.load(handle)
        if report.get("program") != FORMAT:
            raise ValueError("not a " + FORMAT + " report")
        order = report["method_order"]
        for detector in report["detectors"]:
            for name in order:
                entry = detector["methods"][name]
                float(entry["estimate"])
                entry["rel_error"]
            detector["set"]
            [float(v) for v in detector["point"]]
        report["voxels"][2]
        float(report["voxel_cm"])
        return report
    except OSError as error:
        fail("cannot read %s: %s" % (path, error.strerror))
    except (ValueError, KeyError, TypeError, IndexError) as error:
        fail("%s is not a report this script can read (%s)" % (path, error))


def number(value):
    return float("nan") if value is None else float(value)


def lines_of(report):
    lines = {}
    for index, detector in enumerate(report["detectors"]):
        lines.setdefault(detector["set"], []).append(index)
    return lines


def varying_axis(points):
    for axis in range(3):
        if len({p[axis] for p in points}) > 1:
            return axis
    return 0


AXES = "xyz"


def flux_figure(plt, report):
    lines = lines_of(report)
    order = report["method_order"]
    figure, panels = plt.subplots(1, len(lines), figsize=(5 * len(lines), 4.2),
                                  squeeze=False)
    for panel, (name, indices) in zip(panels[0], lines.items()):
        points = [report["detectors"][i]["point"] for i in indices]
        axis = varying_axis(points)
        if name.endswith("B") and report["problem"] == 1:
            label, xs = "d (cm), point (d, d, d)", [p[0] for p in points]
        else:
            label = "%s (cm)" % AXES[axis]
            xs = [p[axis] for p in points]
        for k, method in enumerate(order):
            ys, lower, upper, xm = [], [], [], []
            for x, i in zip(xs, indices):
                entry = report["detectors"][i]["methods"][method]
                estimate = number(entry["estimate"])
                relative = number(entry["rel_error"])
                if estimate > 0 and math.isfinite(relative):
                    xm.append(x + 0.6 * (k - 1))
                    ys.append(estimate)
                    # On a log scale a bar cannot reach zero.
                    lower.append(estimate * min(relative, 0.9))
                    upper.append(estimate * relative)
            panel.errorbar(xm, ys, yerr=[lower, upper], fmt="o", markersize=3,
                           capsize=2, label=method)
        if "exact_cube" in report["detectors"][indices[0]]:
            panel.plot(xs, [report["detectors"][i]["exact_cube"] for i in indices],
                       "k-", linewidth=1, label="exact (uncollided)")
        panel.set_yscale("log")
        panel.set_xlabel(label)
        panel.set_ylabel("flux (cm$^{-2}$ s$^{-1}$)")
        panel.set_title("line " + name)
        panel.grid(True, which="both", alpha=0.3)
        panel.legend(fontsize=7)
    figure.suptitle(report["title"])
    figure.tight_layout()
    return figure


def slices_of(report):
    """(title, fixed axis, fixed index, horizontal axis, vertical axis)."""
    h = report["voxel_cm"]
    if report["problem"] == 3:
        return [("z = 0-%g cm" % h, 2, 0, 0, 1),
                ("x = 30-%g cm" % (30 + h), 0, int(30 / h), 1, 2)]
    return [("z = 0-%g cm" % h, 2, 0, 0, 1)]


def windows_figure(plt, colors, report):
    methods = report["methods"]
    if "weight-window" not in methods or "lower_weights" not in methods["weight-window"]:
        return None
    lower = methods["weight-window"]["lower_weights"]
    n = report["voxels"]
    h = report["voxel_cm"]
    slices = slices_of(report)
    figure, panels = plt.subplots(1, len(slices), figsize=(5.5 * len(slices), 5),
                                  squeeze=False)
    positive = [v for v in lower if v is not None and v > 0]
    if not positive:
        return None
    norm = colors.LogNorm(vmin=min(positive), vmax=max(positive))
    for panel, (title, fixed, at, across, up) in zip(panels[0], slices):
        grid = []
        for j in range(n[up]):
            row = []
            for i in range(n[across]):
                index = [0, 0, 0]
                index[fixed], index[across], index[up] = at, i, j
                v = lower[index[0] + n[0] * (index[1] + n[1] * index[2])]
                row.append(v if v is not None and v > 0 else float("nan"))
            grid.append(row)
        image = panel.imshow(grid, origin="lower", norm=norm, cmap="viridis",
                             extent=[0, n[across] * h, 0, n[up] * h])
        plane = (at + 0.5) * h
        for region in report["regions"]:
            lo, hi = region["lo"], region["hi"]
            if lo[fixed] <= plane <= hi[fixed]:
                panel.add_patch(plt.Rectangle(
                    (lo[across], lo[up]), hi[across] - lo[across], hi[up] - lo[up],
                    fill=False, edgecolor="red" if region["region"] == "source" else "white",
                    linewidth=1.2))
        panel.set_xlabel("%s (cm)" % AXES[across])
        panel.set_ylabel("%s (cm)" % AXES[up])
        panel.set_title("lower weight, " + title)
        figure.colorbar(image, ax=panel, shrink=0.8)
    figure.suptitle(report["title"] + ": learnt weight windows")
    figure.tight_layout()
    return figure


def errors_figure(plt, report):
    order = report["method_order"]
    detectors = report["detectors"]
    figure, panel = plt.subplots(figsize=(10, 4))
    for method in order:
        errors = [number(d["methods"][method]["rel_error"]) for d in detectors]
        panel.plot(range(len(detectors)), [e if math.isfinite(e) else float("nan")
                                           for e in errors],
                   "o-", markersize=3, label=method)
    panel.set_yscale("log")
    panel.set_xticks(range(len(detectors)))
    panel.set_xticklabels(["%s %g,%g,%g" % ((d["set"],) + tuple(d["point"]))
                           for d in detectors], rotation=90, fontsize=6)
    panel.set_ylabel("relative error")
    panel.axhline(0.05, color="grey", linestyle="--", linewidth=0.8)
    panel.grid(True, which="both", alpha=0.3)
    panel.legend(fontsize=8)
    panel.set_title(report["title"] + ": relative error at every detector")
    figure.tight_layout()
    return figure


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("report", help="the JSON report of qn-void-benchmark --json")
    parser.add_argument("stem", help="output stem: <stem>-flux.svg, .png, ...")
    arguments = parser.parse_args()
    report = load(arguments.report)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.colors as colors
    import matplotlib.pyplot as plt

    figures = {"flux": flux_figure(plt, report),
               "windows": windows_figure(plt, colors, report),
               "errors": errors_figure(plt, report)}
    for name, figure in figures.items():
        if figure is None:
            continue
        for extension in ("svg", "png"):
            figure.savefig("%s-%s.%s" % (arguments.stem, name, extension), dpi=110)
        plt.close(figure)


if __name__ == "__main__":
    main()
