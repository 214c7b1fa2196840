#!/usr/bin/env bash
# The command line of qn-void-benchmark: bad values fail with exit status 2
# and one line on standard error naming the option, before anything runs;
# windows of another mesh fail with status 1 naming the cells; the JSON
# report holds what scripts read.
# Usage: cli.sh <path to qn-void-benchmark>
set -uo pipefail
program=$1
# shellcheck source=../../common/test/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../common/test/checks.sh"


# run <expected status> <stderr pattern> <arguments...>
run() {
  local status=$1 pattern=$2
  shift 2
  "$program" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$status" ]; then
    fail "$* exited $got, not $status: $(cat "$work/err")"
  elif [ "$status" -ne 0 ] && [ "$(wc -l <"$work/err")" -ne 1 ]; then
    fail "$* wrote $(wc -l <"$work/err") lines to standard error, not one"
  elif [ "$status" -ne 0 ] && [ -s "$work/out" ]; then
    fail "$* wrote to standard output"
  elif [ "$status" -ne 0 ] && ! grep -qE -- "$pattern" "$work/err"; then
    fail "$*: standard error does not match '$pattern': $(cat "$work/err")"
  else
    pass
  fi
}

# A short run; each option may be given once, so the callers add the rest.
quick=(--learn-histories 200 --learn-iterations 2 -q)

run 2 '--problem' --problem 4
run 2 '--problem' --problem one
run 2 '--case' --case iii
run 2 '--method' --method generated
run 2 '--voxel.*3 does not divide 10 cm' --voxel 3
run 2 '--voxel' --voxel 0
run 2 '--voxel' --voxel 20
run 2 '--detector.*larger than a voxel' --detector 6
run 2 '--detector.*larger than a voxel' --voxel 2 --detector 2.5
run 2 '--detector' --detector 0
run 2 '--histories: Value 0 not in range' --histories 0
run 2 '--histories' --histories 1.5
run 2 '--histories' --histories -3
run 2 '--seconds' --seconds 0
run 2 '--seconds' --seconds -1
run 2 '--histories.*--seconds|--seconds.*--histories' --histories 10 --seconds 1
run 2 '--learn-histories' --learn-histories 0
run 2 '--learn-iterations' --learn-iterations 0
run 2 '--learn-detector' --learn-detector 0
run 2 '--learn-detector' --learn-detector 101
run 2 '--aim' --aim everything
run 2 '--load-windows' --load-windows "$work/none.txt"
run 2 '--bogus' --bogus
run 0 '' "${quick[@]}" --voxel 10 --histories 2e2 --method analog

# Windows saved on one mesh and loaded on another.
run 0 '' "${quick[@]}" --voxel 10 --histories 200 --method weight-window \
  --save-windows "$work/w10.txt"
if ! grep -q '^Voxel 359 ' "$work/w10.txt"; then
  fail "the saved windows lack voxel 359: $(head -n 3 "$work/w10.txt")"
fi
run 0 '' "${quick[@]}" --voxel 10 --histories 200 --method weight-window \
  --load-windows "$work/w10.txt"
run 0 '' "${quick[@]}" --voxel 5 --histories 200 --method weight-window \
  --save-windows "$work/w5.txt"
run 1 'w10.txt: the weight windows are not for this mesh of 2880 voxels: voxels without a window: Voxel 360, .* \(2520 in all\)$' \
  "${quick[@]}" --voxel 5 --histories 200 --method weight-window \
  --load-windows "$work/w10.txt"
run 1 'w5.txt: the weight windows are not for this mesh of 360 voxels: cells not of this mesh: Voxel 360, .* \(2520 in all\)$' \
  "${quick[@]}" --voxel 10 --histories 200 --method weight-window \
  --load-windows "$work/w5.txt"

# The JSON report.
run 0 '' "${quick[@]}" --voxel 10 --histories 200 --case i \
  --json "$work/report.json"
if ! /usr/bin/python3 - "$work/report.json" <<'PY'; then
import json, sys
r = json.load(open(sys.argv[1]))
assert r["problem"] == 3 and r["case"] == "i", r["case"]
names = r["method_order"]
assert names == ["analog", "weight-window", "importance"], names
for m in names:
    assert "cpu_seconds" in r["methods"][m] and "learning_cpu_seconds" in r["methods"][m]
assert len(r["detectors"]) == 22
d = r["detectors"][0]
assert d["set"] == "3A" and d["point"] == [5, 5, 5], d
for m in names:
    assert set(["estimate", "rel_error", "fom"]) <= set(d["methods"][m]), d
assert d["exact_cube"] > 0 and d["exact_point"] > 0
PY
  fail "the JSON report lacks what scripts read"
else
  pass
fi

# The pictures from the report, and a damaged report refused in one line.
plot=$(dirname "$0")/../plot.py
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  if /usr/bin/python3 "$plot" "$work/report.json" "$work/pictures" 2>"$work/err" &&
     [ -s "$work/pictures-flux.svg" ] && [ -s "$work/pictures-windows.png" ] &&
     [ -s "$work/pictures-errors.svg" ]; then
    pass
  else
    fail "plot.py drew nothing: $(cat "$work/err")"
  fi
  head -c 300 "$work/report.json" >"$work/damaged.json"
  /usr/bin/python3 "$plot" "$work/damaged.json" "$work/damaged" 2>"$work/err"
  status=$?
  if [ "$status" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
     grep -q '^plot.py: error: ' "$work/err"; then
    pass
  else
    fail "plot.py on a damaged report exited $status: $(cat "$work/err")"
  fi
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
