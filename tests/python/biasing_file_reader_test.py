"""The Python reader of docs/biasing-files.md reads what the library writes.

Usage: biasing_file_reader_test.py <qn-biasing-file-sample> <biasing-files.md>

Runs the sample program, which writes the two example files of the page and
a file of names and numbers that need care, checks that the page shows the
examples byte for byte, and reads all three with the page's own reader,
whose results are checked against values written down here; files cut
short must be refused.
"""
import math
import pathlib
import re
import subprocess
import sys
import tempfile

INF = math.inf

IMPORTANCES = {
    ('World', 0): 1.0,
    ('Shield', 0): 2.0,
    ('Shield', 1): 4.1,
    ('Shield', 2): 8.3,
    ('Lead brick', 0): 0.5,
    ('Blende-\u00e4', 0): 0.001,
}

WINDOWS = {
    ('World', 0): [(INF, 0.5)],
    ('Shield', 0): [(1e-6, 0.25), (1.0, 0.25), (20.0, 0.5)],
    ('Shield', 1): [(1e-6, 0.125), (1.0, 0.125), (20.0, 0.25)],
    ('Shield', 2): [(1e-6, 0.0625), (1.0, 0.0625), (20.0, 0.125)],
    ('Lead brick', 0): [(2.5e-8, 0.0), (INF, 1.5)],
    ('Blende-\u00e4', 0): [],
}

AWKWARD = {
    ('say "hi" \\ #1', -2**31): 5e-324,
    ('tab\there', 2**31 - 1): -0.0,
    ('\udcff', 0): 1.7976931348623157e308,
    ('', -1): 0.1,
    ('end', 5): 3.0,
}


def same(found, expected):
    """Equal, negative zeros included."""
    return found == expected and all(
        math.copysign(1, found[c]) == math.copysign(1, expected[c])
        for c in expected)


def blocks(page, language):
    return re.findall(rf'^```{language}\n(.*?)^```$', page, re.M | re.S)


def main(sample, page_path):
    page = pathlib.Path(page_path).read_text(encoding='utf-8')
    (reader,) = [b for b in blocks(page, 'python') if 'def read_' in b]
    examples = blocks(page, 'text')
    namespace = {}
    exec(compile(reader, page_path, 'exec'), namespace)

    failures = []
    with tempfile.TemporaryDirectory() as work:
        importances = pathlib.Path(work, 'importances.txt')
        windows = pathlib.Path(work, 'windows.txt')
        awkward = pathlib.Path(work, 'awkward.txt')
        subprocess.run([sample, importances, windows, awkward], check=True)
        for path in (importances, windows):
            if path.read_text(encoding='ascii') not in examples:
                failures.append(f'the page does not show {path.name} as '
                                f'written:\n{path.read_text()}')
        found = namespace['read_importances'](importances)
        if found != IMPORTANCES:
            failures.append(f'importances: {found}')
        found = namespace['read_weight_windows'](windows)
        if found != WINDOWS:
            failures.append(f'weight windows: {found}')
        found = namespace['read_importances'](awkward)
        if not same(found, AWKWARD):
            failures.append(f'awkward names and numbers: {found}\n'
                            f'{awkward.read_text()}')
        text = windows.read_bytes()
        lines = text.splitlines(keepends=True)
        cut = pathlib.Path(work, 'cut.txt')
        for what, damaged in [
                ('cut in its last line', text[:-1]),
                ('without its closing line', b''.join(lines[:-1])),
                ('with a wrong count', b''.join(lines[:-2] + lines[-1:])),
                ('cut inside a number', text[:-12])]:
            cut.write_bytes(damaged)
            try:
                namespace['read_weight_windows'](cut)
                failures.append(f'a file {what} was read')
            except ValueError:
                pass

    for failure in failures:
        print(f'FAIL: {failure}', file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
