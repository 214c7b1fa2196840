#!/usr/bin/python3
"""plot.py against the reports of qn-slab-shield: whole figures from sound
reports, one line and exit status 1 for every report it cannot read.

Usage: plot_test.py <path to qn-slab-shield> <path to plot.py>"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
SCRIPT = None


def run_program(*arguments):
    subprocess.run([PROGRAM, "--quiet", *arguments], check=True,
                   stdout=subprocess.DEVNULL)


def plot(*arguments):
    return subprocess.run([sys.executable, SCRIPT, *arguments],
                          capture_output=True, text=True, timeout=60)


class Work(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.work = self.directory.name

    def tearDown(self):
        self.directory.cleanup()

    def path(self, name):
        return os.path.join(self.work, name)

    def report(self, name, *arguments):
        path = self.path(name)
        if "--histories" not in arguments:
            arguments = ("--histories", "200", *arguments)
        run_program("--learn-histories", "500", "--json", path, *arguments)
        return path


class SoundReports(Work):
    # Each run, the panels its figure has, and the note a panel gives where
    # it has nothing to show.
    CASES = [
        ("every method", ["--thickness", "3", "--layers", "3"],
         ["relative error", "window lower bound", "exact",
          "hand-set (weight-window)", "learnt (generated)"], None),
        ("no closed form", ["--thickness", "2", "--layers", "2", "--model",
                            "slab3d", "--method", "importance"],
         ["discrete-ordinates reference"], None),
        ("nothing past the first boundary",
         ["--thickness", "200", "--layers", "1", "--method", "analog"],
         [], "No relative error to show: no history crossed a boundary "
             "beyond x = 0."),
        # Errors only at boundaries between the markers: shown, not called
        # "every history scored alike".
        ("errors between the markers",
         ["--thickness", "500", "--layers", "500", "--method", "analog"],
         ["markers at every boundary"], None),
        ("every history transmitted",
         ["--thickness", "1e-300", "--method", "analog"], [],
         "No relative error to show: every history scored alike."),
        ("one history", ["--histories", "1", "--method", "analog"], [],
         "No relative error to show: one history has none."),
        ("many layers", ["--thickness", "100", "--layers", "100",
                         "--method", "weight-window"],
         ["markers at every 5th of 101 boundaries",
          "markers at every 5th of 100 layers"], None),
    ]

    def test_draws_every_panel_whole(self):
        for name, arguments, texts, note in self.CASES:
            with self.subTest(name):
                report = self.report("r.json", *arguments)
                result = plot(report, "--output", self.path("figure"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                with open(self.path("figure.svg"), encoding="utf-8") as svg:
                    figure = svg.read()
                self.assertTrue(figure.rstrip().endswith("</svg>"))
                for text in texts + ["mean weight per source particle"]:
                    self.assertTrue(text in figure, text)
                if note:
                    self.assertTrue(note in figure, note)
                else:
                    self.assertFalse("to show" in figure)
                with open(self.path("figure.png"), "rb") as png:
                    self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")
                self.assertEqual(
                    sorted(os.listdir(self.work)),
                    ["figure.png", "figure.svg", "r.json"])

    def test_the_images_go_beside_the_report_by_default(self):
        report = self.report("run.json", "--method", "analog")
        self.assertEqual(plot(report).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.work)),
                         ["run.json", "run.png", "run.svg"])

    def test_help_says_what_it_draws(self):
        result = plot("--help")
        self.assertEqual(result.returncode, 0)
        for text in ["mean weight crossing each layer boundary",
                     "relative error", "lower bound", "exact curve",
                     "qn-slab-shield-report 1"]:
            self.assertIn(text, " ".join(result.stdout.split()))


class MutatedReports(Work):
    """Reports cut, with bytes changed, or with values of another type:
    each is read, or refused as Refused says, never with another error."""

    def test_reads_or_refuses_every_mutation(self):
        import importlib.util
        import random
        found = importlib.util.spec_from_file_location("plot", SCRIPT)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        with open(self.report("r.json", "--thickness", "2", "--layers", "3"),
                  "rb") as file:
            sound = file.read()
        engine = random.Random(20261221)
        strange = [None, True, -1, 0, 1e308, "x", [], {}, [None, None],
                   float("nan")]
        taken = refused = 0
        for i in range(600):
            kind = i % 3
            if kind == 0:  # cut
                text = sound[: engine.randrange(len(sound))]
            elif kind == 1:  # bytes changed
                text = bytearray(sound)
                for _ in range(engine.randrange(1, 4)):
                    text[engine.randrange(len(text))] = engine.randrange(256)
                text = bytes(text)
            else:  # a value of another type somewhere
                report = json.loads(sound)
                node = report
                while True:
                    keys = (list(node) if isinstance(node, dict)
                            else list(range(len(node))))
                    key = engine.choice(keys)
                    if (isinstance(node[key], (dict, list)) and node[key]
                            and engine.random() < 0.7):
                        node = node[key]
                        continue
                    node[key] = engine.choice(strange)
                    break
                text = json.dumps(report).encode()
            path = self.path("m.json")
            with open(path, "wb") as file:
                file.write(text)
            try:
                report = module.read_report(path)
                taken += 1
            except module.Refused:
                refused += 1
                continue
            # What is read is drawn; a few, as drawing takes a while.
            if taken <= 12:
                from matplotlib import pyplot
                pyplot.close(module.draw(report))
        # Both happen: the mutations reach past the first check.
        self.assertGreater(taken, 20)
        self.assertGreater(refused, 300)

    def test_draws_what_it_reads_however_odd(self):
        with open(self.report("r.json", "--thickness", "2", "--layers", "2",
                              "--method", "weight-window"), "rb") as file:
            sound = json.loads(file.read())

        def odd(change):
            report = json.loads(json.dumps(sound))
            change(report)
            return report

        def no_means(r):
            r["methods"][0]["forward"] = [[None, None]] * 3
            r["exact"] = None

        def negative_sigma(r):
            r["methods"][0]["forward"][1][1] = -1.0

        def no_windows(r):
            r["methods"][0]["lower_weights"] = [0.0, 0.0]

        def no_exact(r):
            r["exact"] = None

        for name, change, note in [
                ("no means", no_means, "No weight to show."),
                ("a negative sigma", negative_sigma, None),
                ("no windows", no_windows, "No layer has a window."),
                ("no exact answer", no_exact, None)]:
            with self.subTest(name):
                path = self.path("odd.json")
                with open(path, "w", encoding="utf-8") as file:
                    json.dump(odd(change), file)
                result = plot(path, "--output", self.path("odd"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                with open(self.path("odd.svg"), encoding="utf-8") as svg:
                    figure = svg.read()
                if note:
                    self.assertTrue(note in figure, note)
                if change is no_exact:
                    self.assertFalse(">exact<" in figure)


class DamagedReports(Work):
    def test_refuses_with_one_line_and_writes_nothing(self):
        sound = self.report("sound.json", "--thickness", "2", "--layers", "2",
                            "--method", "weight-window")
        with open(sound, "rb") as file:
            text = file.read()
        report = json.loads(text)

        def changed(change):
            copy = json.loads(text)
            change(copy)
            return json.dumps(copy).encode()

        def set_key(obj, key, value):
            obj[key] = value

        cases = [
            ("cut short", b'{"format": "qn-slab-shield-report 1", "prob',
             "not JSON, or cut short: Unterminated string starting at (line "
             "1, column 39)"),
            ("cut in half", text[: len(text) // 2], "not JSON, or cut short:"),
            ("empty", b"",
             "not JSON, or cut short: Expecting value (line 1, column 1)"),
            ("not UTF-8", b'{"format": "\xff"}', "not UTF-8 text (byte 13)"),
            ("no object", b"[1, 2]",
             'no "format": not a report of qn-slab-shield'),
            ("a biasing file", b"qngeombias-importances 2\n",
             "not JSON, or cut short: Expecting value (line 1, column 1)"),
            ("no format", changed(lambda r: r.pop("format")),
             'no "format": not a report of qn-slab-shield'),
            ("another version",
             changed(lambda r: set_key(r, "format", "qn-slab-shield-report 2")),
             'a report of format "qn-slab-shield-report 2"; this script reads '
             '"qn-slab-shield-report 1"'),
            ("a format of control characters",
             changed(lambda r: set_key(r, "format", "\x1b[2J" + "x" * 50)),
             'format "\\u001b[2J' + "x" * 36 + '..." is not a report of '
             'qn-slab-shield'),
            ("another program",
             changed(lambda r: set_key(r, "format", "other-report 1")),
             'format "other-report 1" is not a report of qn-slab-shield'),
            ("no methods", changed(lambda r: r.pop("methods")),
             'the report has no "methods"'),
            ("a boundary short",
             changed(lambda r: r["boundaries"].pop()),
             "boundaries has 2 entries, not 3"),
            ("a boundary of text",
             changed(lambda r: set_key(r["boundaries"], 1, "1")),
             "boundaries[1] is not a number"),
            ("no layers",
             changed(lambda r: set_key(r["problem"], "layers", 0)),
             "problem.layers is not a whole number from 1"),
            ("no thickness",
             changed(lambda r: set_key(r["problem"], "thickness", 0)),
             "problem.thickness is not above 0"),
            ("nested too deep", b"[" * 100000 + b"]" * 100000,
             "not a report: nested too deep"),
            ("layers of text",
             changed(lambda r: set_key(r["problem"], "layers", "2")),
             "problem.layers is not a whole number"),
            ("an unknown model",
             changed(lambda r: set_key(r["problem"], "model", "$sphere$")),
             'problem.model "$sphere$" is no model of qn-slab-shield'),
            ("an unknown method",
             changed(lambda r: set_key(r["methods"][0], "method", "magic")),
             'methods[0].method "magic" is no method of qn-slab-shield'),
            ("a mean without its sigma",
             changed(lambda r: set_key(r["methods"][0]["forward"], 1, [0.5])),
             "methods[0].forward[1] is not a pair of mean and sigma"),
            ("a window short",
             changed(lambda r: r["methods"][0]["lower_weights"].pop()),
             "methods[0].lower_weights has 1 entries, not 2"),
            ("an exact curve of text",
             changed(lambda r: set_key(r["exact"], "forward", "e^-x")),
             "exact.forward is not a list"),
        ]
        self.assertEqual(report["format"], "qn-slab-shield-report 1")
        for name, content, reason in cases:
            with self.subTest(name):
                path = self.path("bad.json")
                with open(path, "wb") as file:
                    file.write(content)
                self.refused(path, f"cannot read {path}: {reason}",
                             prefix=reason.endswith(":"))

    def test_refuses_what_is_no_file(self):
        os.mkdir(self.path("dir.json"))
        for path, reason in [(self.path("dir.json"), "it is a directory"),
                             (self.path("none.json"),
                              "No such file or directory")]:
            with self.subTest(path):
                self.refused(path, f"cannot read {path}: {reason}")

    def test_refuses_an_image_it_cannot_write(self):
        report = self.report("r.json", "--method", "analog")
        stem = self.path("missing/figure")
        self.refused(report, f"cannot write {stem}.svg: No such file or "
                             "directory", "--output", stem)

    def refused(self, path, message, *arguments, prefix=False):
        """Exit status 1, this one line (or a line that starts so), and no
        file made."""
        before = sorted(os.listdir(self.work))
        result = plot(path, "--output", self.path("figure"), *arguments)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        line = f"plot.py: error: {message}"
        if prefix:
            self.assertTrue(result.stderr.startswith(line), result.stderr)
            self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        else:
            self.assertEqual(result.stderr, line + "\n")
        self.assertEqual(sorted(os.listdir(self.work)), before)


if __name__ == "__main__":
    PROGRAM, SCRIPT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
