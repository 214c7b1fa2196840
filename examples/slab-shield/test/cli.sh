#!/usr/bin/env bash
# The command line of qn-slab-shield: bad values fail with one line on
# standard error before anything runs, and a file that cannot be written
# leaves nothing behind.
# Usage: cli.sh <path to qn-slab-shield>
set -uo pipefail
program=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run <expected status> <stderr pattern> <arguments...>
run() {
  local status=$1 pattern=$2
  shift 2
  "$program" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [ "$got" -ne "$status" ]; then
    fail "$* exited $got, not $status: $(cat "$work/err")"
  elif [ "$status" -ne 0 ] && [ "$lines" -ne 1 ]; then
    fail "$* wrote $lines lines to standard error, not one: $(cat "$work/err")"
  elif [ "$status" -ne 0 ] && [ -s "$work/out" ]; then
    fail "$* wrote to standard output: $(cat "$work/out")"
  elif [ "$status" -eq 0 ] && [ -s "$work/err" ]; then
    fail "$* wrote to standard error: $(cat "$work/err")"
  elif [ "$status" -ne 0 ] && ! grep -qE -- "$pattern" "$work/err"; then
    fail "$*: standard error does not match '$pattern': $(cat "$work/err")"
  else
    passed=$((passed + 1))
  fi
}

small=(--histories 200 --thickness 2 --layers 4)

# Bad values, each refused with exit status 2.
run 2 '^qn-slab-shield: error: --thickness must be more than 0' --thickness -1
run 2 '^qn-slab-shield: error: --thickness must be more than 0' --thickness 0
run 2 '^qn-slab-shield: error: --thickness .*\(got nan\)' --thickness nan
run 2 '^qn-slab-shield: error: --scatter \(c\) must lie in \[0, 1\] \(got 1.5\)' --scatter 1.5
run 2 '^qn-slab-shield: error: --scatter \(c\) must lie in \[0, 1\]' --scatter -0.1
run 2 '^qn-slab-shield: error: --layers must be a whole number from 1 to 100000 \(got 0\)' --layers 0
run 2 '^qn-slab-shield: error: --layers' --layers -3
run 2 '^qn-slab-shield: error: .*--layers' --layers 2.5
run 2 '^qn-slab-shield: error: --histories must be at least 1' --histories 0
run 2 '^qn-slab-shield: error: --seed must lie in 0 to 4294967295' --seed -1
run 2 '^qn-slab-shield: error: .*--method' --method everything
run 2 '^qn-slab-shield: error: .*--model' --model sphere
run 2 '^qn-slab-shield: error: --importance-ratio must be a positive number' --importance-ratio 0
run 2 '^qn-slab-shield: error: --upper-factor' --upper-factor 1
run 2 '^qn-slab-shield: error: --survival-factor' --survival-factor 0.5
run 2 '^qn-slab-shield: error: --survival-factor' --survival-factor 6
run 2 '^qn-slab-shield: error: --roulette-limit' --roulette-limit 0
run 2 '^qn-slab-shield: error: .*not expected' stray
run 2 '^qn-slab-shield: error: --json and --plot name the same file' \
  --json "$work/same" --plot "$work/same"

# Files that cannot be written fail at start-up (status 1), and nothing of
# the run is left: not the other, writable file, not a temporary file.
mkdir "$work/out-dir"
touch "$work/plain-file"
run 1 "^qn-slab-shield: error: cannot write $work/missing/r.json: No such file or directory" \
  "${small[@]}" --json "$work/missing/r.json"
run 1 "^qn-slab-shield: error: cannot write $work/out-dir: Is a directory" \
  "${small[@]}" --plot "$work/out-dir"
run 1 "^qn-slab-shield: error: cannot write $work/plain-file/p.svg" \
  "${small[@]}" --json "$work/out-dir/r.json" --plot "$work/plain-file/p.svg"
if [ -n "$(ls -A "$work/out-dir")" ]; then
  fail "a failed start left files behind: $(ls -A "$work/out-dir")"
fi

# A bad value fails before any file is touched.
run 2 '^qn-slab-shield: error: --scatter' --scatter 2 --json "$work/out-dir/r.json"
[ -e "$work/out-dir/r.json" ] && fail "a refused run created its JSON file"

# Help, and a good small run: quiet standard error (no terminal, so no
# progress bar), the table, both files whole.
run 0 '' --help
grep -q -- '--importance-ratio' "$work/out" || fail "--help lists no --importance-ratio"
run 0 '' "${small[@]}" --json "$work/out-dir/r.json" --plot "$work/out-dir/p.svg"
for row in analog importance weight-window; do
  grep -q "^$row " "$work/out" || fail "the table has no $row row"
done
[ "$(tail -c 2 "$work/out-dir/r.json")" = "}" ] || fail "the JSON file is not whole"
[ "$(tail -n 1 "$work/out-dir/p.svg")" = "</svg>" ] || fail "the SVG file is not whole"
leftover=$(ls -A "$work/out-dir" | grep -v -x -e r.json -e p.svg)
[ -n "$leftover" ] && fail "temporary files left behind: $leftover"

# One method alone gives the same numbers as in a run of all three.
"$program" "${small[@]}" --method importance >"$work/one" 2>/dev/null
grep '^importance ' "$work/one" >"$work/one-row"
grep '^importance ' "$work/out" | cut -c1-59 >"$work/all-row"
cut -c1-59 "$work/one-row" | cmp -s - "$work/all-row" ||
  fail "importance alone differs from importance in all: $(cat "$work/one-row")"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
