#!/usr/bin/env bash
# The command line of qn-slab-shield: bad values fail with one line on
# standard error before anything runs, a file that cannot be written leaves
# nothing behind, and outputs go through links and into devices without
# replacing them.
# Usage: cli.sh <path to qn-slab-shield> <the library's version>
set -uo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2

# shellcheck source=../../common/test/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../common/test/checks.sh"


# same_report <file> <file>: two whole reports of the same run but for the
# CPU and wall times and what follows from them.
same_report() {
  [ "$(head -n 1 "$1")" = "{" ] && [ "$(tail -n 1 "$1")" = "}" ] &&
    [ "$(wc -l <"$1")" -eq "$(wc -l <"$2")" ] &&
    [ "$(grep -v -e cpu_seconds -e wall_seconds -e fom -e '": [0-9.e+-]*,*$' "$1")" = \
      "$(grep -v -e cpu_seconds -e wall_seconds -e fom -e '": [0-9.e+-]*,*$' "$2")" ]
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
    pass
  fi
}

# refused <exact message> <arguments...>: exit status 2 and this one line.
refused() {
  local message=$1
  shift
  "$program" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne 2 ] || [ -s "$work/out" ] ||
     [ "$(cat "$work/err")" != "qn-slab-shield: error: $message" ]; then
    fail "$* exited $got with '$(cat "$work/err")', not 2 with '$message'"
  else
    pass
  fi
}

# The generated method learns from far fewer histories than by default, as
# these runs only check what the program does, not how well.
small=(--histories 200 --thickness 2 --layers 4 --learn-histories 500)

# Bad values, each refused with exit status 2, shown as typed.
refused '--thickness: Value 500.0001 not in range 0.000000 to 500.000000 (see --help)' \
  --thickness 500.0001
refused '--thickness: An empty value is not a number (see --help)' --thickness ''
refused '--thickness: Value -1 is not above 0 (see --help)' --thickness -1
refused '--thickness: Value nan is not a number (see --help)' --thickness nan
refused '--roulette-limit: Value 1000001 not in range 1 to 1000000 (see --help)' \
  --roulette-limit 1000001
refused '--histories: Value 99999999999999999999 not in range 1 to 10000000000 (see --help)' \
  --histories 99999999999999999999
refused '--histories: Value 0 not in range 1 to 10000000000 (see --help)' --histories 0
refused '--seed: Value 99999999999999999999 not in range 0 to 4294967295 (see --help)' \
  --seed 99999999999999999999
refused '--seed: Value -1 not in range 0 to 4294967295 (see --help)' --seed -1
refused '--json has no value before the option --histories' --json --histories 10
refused '--json: needs a file name (got an empty value) (see --help)' --json ''
# The figure is plot.py's now, drawn from the JSON.
refused 'The following arguments were not expected: p.svg --plot (see --help)' --plot p.svg
refused '--scatter: Value 1.5 not in range 0.000000 to 1.000000 (see --help)' \
  --scatter 1.5
refused '--layers: Value 2.5 is not a whole number (see --help)' --layers 2.5
refused '--method: everything not in {analog,importance,weight-window,generated,all} (see --help)' \
  --method everything
refused '--model: sphere not in {rod,slab3d} (see --help)' --model sphere
refused '--importance-ratio: Value 0 is not above 0 (see --help)' --importance-ratio 0
refused '--upper-factor: Value 1 is not above 1 (see --help)' --upper-factor 1
refused '--survival-factor must lie between 1 and the upper factor (got 6)' \
  --survival-factor 6
refused '--max-split: Value 0 not in range 1 to 1000000000 (see --help)' --max-split 0
refused '--max-history-copies: Value 1e13 not in range 1 to 1000000000000 (see --help)' \
  --max-history-copies 1e13
refused 'The following argument was not expected: stray (see --help)' stray
refused 'The following argument was not expected: --frobnicate (see --help)' --frobnicate
run 2 '^qn-slab-shield: error: --json: 1 required FILE missing' --json

# One file under two spellings, or through a link, is refused.
mkdir "$work/spelt"
touch "$work/spelt/old.svg"
ln -s old.svg "$work/spelt/link.svg"
(cd "$work/spelt" &&
  refused '--json and --save-importances name the same file' --json ./same.x --save-importances same.x)
refused '--json and --save-importances name the same file' \
  --json "$work/spelt/../spelt/new.x" --save-importances "$work/spelt/new.x"
refused '--json and --save-importances name the same file' \
  --json "$work/spelt/link.svg" --save-importances "$work/spelt/old.svg"
[ "$(ls -A "$work/spelt")" = "$(printf 'link.svg\nold.svg')" ] ||
  fail "refused runs left files: $(ls -A "$work/spelt")"

# Files that cannot be written fail at start-up (status 1), and nothing of
# the run is left: not the other, writable file, not a temporary file.
mkdir "$work/out-dir"
touch "$work/plain-file"
run 1 "^qn-slab-shield: error: cannot write $work/missing/r.json: No such file or directory" \
  "${small[@]}" --json "$work/missing/r.json"
run 1 "^qn-slab-shield: error: cannot write $work/out-dir: Is a directory" \
  "${small[@]}" --save-importances "$work/out-dir"
run 1 "^qn-slab-shield: error: cannot write $work/plain-file/p.svg" \
  "${small[@]}" --json "$work/out-dir/r.json" --save-importances "$work/plain-file/p.svg"
if [ -n "$(ls -A "$work/out-dir")" ]; then
  fail "a failed start left files behind: $(ls -A "$work/out-dir")"
fi

# A bad value fails before any file is touched.
run 2 '^qn-slab-shield: error: --scatter' --scatter 2 --json "$work/out-dir/r.json"
[ -e "$work/out-dir/r.json" ] && fail "a refused run created its JSON file"

# Help, version, and a good small run: quiet standard error (no terminal,
# so no progress bar), the table, both files whole.
run 0 '' --help
grep -q -- '--importance-ratio' "$work/out" || fail "--help lists no --importance-ratio"
long=$(awk 'length($0) > 80' "$work/out")
[ -n "$long" ] && fail "--help runs past 80 columns: $long"
run 0 '' --version
[ "$(cat "$work/out")" = "qn-slab-shield, libQngeombias $version" ] ||
  fail "--version printed: $(cat "$work/out")"
run 0 '' "${small[@]}" --json "$work/out-dir/r.json" --save-importances "$work/out-dir/p.svg"
for row in analog importance weight-window; do
  grep -q "^$row " "$work/out" || fail "the table has no $row row"
done
[ "$(tail -c 2 "$work/out-dir/r.json")" = "}" ] || fail "the JSON file is not whole"
[ "$(tail -n 1 "$work/out-dir/p.svg")" = "end 6" ] || fail "the importances file is not whole"
leftover=$(ls -A "$work/out-dir" | grep -v -x -e r.json -e p.svg)
[ -n "$leftover" ] && fail "temporary files left behind: $leftover"

# Through a symbolic link the target is written and the link stays; a
# dangling link gets its target made.
mkdir "$work/links" "$work/links/real"
echo old >"$work/links/real/target.json"
ln -s real/target.json "$work/links/link.json"
ln -s real/made.svg "$work/links/dangling.svg"
run 0 '' "${small[@]}" --json "$work/links/link.json" --save-importances "$work/links/dangling.svg"
[ -L "$work/links/link.json" ] || fail "--json replaced its link"
[ -L "$work/links/dangling.svg" ] || fail "--save-importances replaced its dangling link"
same_report "$work/links/real/target.json" "$work/out-dir/r.json" ||
  fail "the link's target does not hold the report"
[ "$(tail -n 1 "$work/links/real/made.svg")" = "end 6" ] ||
  fail "the dangling link's target was not written"
[ "$(ls -A "$work/links")" = "$(printf 'dangling.svg\nlink.json\nreal')" ] ||
  fail "files left beside the links: $(ls -A "$work/links")"

# A FIFO is written into, not replaced.
mkfifo "$work/fifo"
cat "$work/fifo" >"$work/from-fifo" &
reader=$!
run 0 '' "${small[@]}" --json "$work/fifo"
# A program that failed before opening the FIFO leaves the reader waiting
# for a writer: open it for reading and writing (which never blocks), so
# that the reader sees the end of the stream whatever the program did.
exec 3<>"$work/fifo"
exec 3>&-
wait "$reader"
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
same_report "$work/from-fifo" "$work/out-dir/r.json" || fail "the FIFO did not carry the report"

# A descriptor link, as /dev/stdout is, to standard output redirected to a
# file: the report follows the table, and the link stays.
ln -s /proc/self/fd/1 "$work/stdout"
# Named as the file that standard output writes to, the same.
for target in "$work/stdout" "$work/both"; do
  "$program" "${small[@]}" --json "$target" >"$work/both" 2>"$work/err" ||
    fail "--json $target >both failed: $(cat "$work/err")"
  head -n 1 "$work/both" | grep -q '^Slab shield' || fail "$target: the table is not first"
  sed -n '/^{$/,$p' "$work/both" >"$work/both.json"
  same_report "$work/both.json" "$work/out-dir/r.json" ||
    fail "$target: the report does not follow the table: $(cat "$work/both")"
done
[ -L "$work/stdout" ] || fail "the descriptor link was replaced"

# One method alone gives the same numbers as in a run of all four.
"$program" "${small[@]}" --method importance >"$work/one" 2>/dev/null
grep '^importance ' "$work/one" >"$work/one-row"
grep '^importance ' "$work/out" | cut -c1-59 >"$work/all-row"
cut -c1-59 "$work/one-row" | cmp -s - "$work/all-row" ||
  fail "importance alone differs from importance in all: $(cat "$work/one-row")"

# Importances and windows saved by one run and loaded into the next give
# the answers of the run that saved them, whatever the loading run's ratio;
# the saved files appear whole, with nothing beside them. Where generated
# runs, the windows saved are the ones it learnt, and played with
# weight-window they are written back as they were read.
mkdir "$work/files"
run 0 '' "${small[@]}" --method weight-window --importance-ratio 1.5 \
  --survival-factor 2 --save-windows "$work/files/w.txt"
grep -E '^weight-window +[0-9]' "$work/out" | cut -c1-59 >"$work/saving"
run 0 '' "${small[@]}" --importance-ratio 1.5 --survival-factor 2 \
  --save-importances "$work/files/i.txt" --save-windows "$work/files/g.txt"
grep -E '^(analog|importance) +[0-9]' "$work/out" | cut -c1-59 >>"$work/saving"
# Rows of the transmission, reflection and weight-balance tables.
[ "$(wc -l <"$work/saving")" -eq 9 ] || fail "the saving runs printed no rows: $(cat "$work/out")"
[ "$(head -n 1 "$work/files/i.txt")" = "qngeombias-importances 2" ] ||
  fail "--save-importances wrote: $(cat "$work/files/i.txt")"
for windows in w g; do
  [ "$(head -n 1 "$work/files/$windows.txt")" = "qngeombias-weight-windows 2" ] ||
    fail "--save-windows wrote: $(cat "$work/files/$windows.txt")"
  [ "$(wc -l <"$work/files/$windows.txt")" -eq 9 ] ||
    fail "--save-windows: not a line per region: $(cat "$work/files/$windows.txt")"
done
cmp -s "$work/files/w.txt" "$work/files/g.txt" &&
  fail "with generated running, --save-windows wrote the hand-set windows"
[ "$(ls -A "$work/files")" = "$(printf 'g.txt\ni.txt\nw.txt')" ] ||
  fail "files left beside the saved ones: $(ls -A "$work/files")"
run 0 '' "${small[@]}" --method weight-window --survival-factor 2 \
  --load-windows "$work/files/w.txt"
grep -E '^weight-window +[0-9]' "$work/out" | cut -c1-59 >"$work/loading"
grep -q "^weight windows: lower bounds from $work/files/w.txt, " "$work/out" ||
  fail "the table does not name the loaded windows: $(cat "$work/out")"
run 0 '' "${small[@]}" --survival-factor 2 \
  --load-importances "$work/files/i.txt" --load-windows "$work/files/g.txt" \
  --save-windows "$work/files/again.txt"
grep -E '^(analog|importance) +[0-9]' "$work/out" | cut -c1-59 >>"$work/loading"
cmp -s "$work/loading" "$work/saving" ||
  fail "the loading run's answers differ: $(cat "$work/out")"
grep -q "^importances from $work/files/i.txt\$" "$work/out" ||
  fail "the table does not name the loaded importances: $(cat "$work/out")"
grep -q "^weight windows: lower bounds from $work/files/g.txt (weight-window), " "$work/out" ||
  fail "the table does not name the loaded windows: $(cat "$work/out")"
cmp -s "$work/files/again.txt" "$work/files/g.txt" ||
  fail "generated learnt other windows: $(cat "$work/files/again.txt")"
run 0 '' "${small[@]}" --method weight-window --load-windows "$work/files/g.txt" \
  --save-windows "$work/files/played.txt"
cmp -s "$work/files/played.txt" "$work/files/g.txt" ||
  fail "the learnt windows loaded are not the ones played: $(cat "$work/files/played.txt")"
rm "$work/files/again.txt" "$work/files/played.txt"
refused '--save-windows needs the weight-window or the generated method, which --method leaves out (got importance)' \
  --method importance --save-windows "$work/files/never.txt"
refused '--load-windows needs the weight-window method, which --method leaves out (got generated)' \
  --method generated --load-windows "$work/files/g.txt"
refused '--load-importances needs the importance method, which --method leaves out (got analog)' \
  --method analog --load-importances "$work/files/i.txt"
refused '--json and --save-windows name the same file' \
  --json "$work/files/same" --save-windows "$work/files/same"
refused '--save-importances: needs a file name (got an empty value) (see --help)' --save-importances ""
run 1 "^qn-slab-shield: error: cannot load windows from $work/files/i.txt: Line 1: a file of importances; expected \"qngeombias-weight-windows 2\" \\(--load-importances reads it\\)\$" \
  "${small[@]}" --load-windows "$work/files/i.txt"
run 1 "^qn-slab-shield: error: cannot load importances from $work/files/i.txt: the file is for a shield of 4 layers, against 5 in this run \\(--layers\\)\$" \
  --histories 200 --thickness 2 --layers 5 --load-importances "$work/files/i.txt"
refused "--load-importances: File does not exist: $work/files/none.txt (see --help)" \
  "${small[@]}" --load-importances "$work/files/none.txt" --json "$work/files/r.json"
refused "--load-windows: File is actually a directory: $work/files (see --help)" \
  "${small[@]}" --method weight-window --load-windows "$work/files"
# A file to load may come through standard input or a FIFO.
"$program" "${small[@]}" --method weight-window --survival-factor 2 \
  --load-windows /dev/stdin <"$work/files/w.txt" >"$work/out" 2>"$work/err" ||
  fail "windows from /dev/stdin: $(cat "$work/err")"
grep -E '^weight-window +[0-9]' "$work/out" | cut -c1-59 |
  cmp -s - <(head -n 3 "$work/loading") ||
  fail "windows from /dev/stdin give other answers: $(cat "$work/out")"
mkfifo "$work/fifo"
cat "$work/files/i.txt" >"$work/fifo" &
run 0 '' "${small[@]}" --method importance --load-importances "$work/fifo"
wait
rm "$work/fifo"
[ "$(ls -A "$work/files")" = "$(printf 'g.txt\ni.txt\nw.txt')" ] ||
  fail "refused runs left files: $(ls -A "$work/files")"

# A game that loses weight: the report says so under the table, standard
# error in its last line, and the exit status is 3; the files are written.
sed 's/^Shield 3 .*/Shield 3 1e300/' "$work/files/i.txt" >"$work/files/lossy.txt"
"$program" "${small[@]}" --method importance --load-importances "$work/files/lossy.txt" \
  --json "$work/files/lossy.json" >"$work/out" 2>"$work/err"
got=$?
[ "$got" -eq 3 ] || fail "a game that loses weight exited $got, not 3: $(cat "$work/err")"
grep -qE '^\* importance: weight not conserved, the weight balance at -[0-9.]+σ and the audit at' \
  "$work/out" || fail "the report does not say the weight is not conserved: $(cat "$work/out")"
[ "$(tail -n 1 "$work/err")" = "qn-slab-shield: error: weight not conserved by importance: the weight balance or the audit lies beyond 5 standard deviations (see the report)" ] ||
  fail "a game that loses weight said on standard error: $(cat "$work/err")"
[ "$(tail -c 2 "$work/files/lossy.json")" = "}" ] || fail "a lossy run wrote no JSON"
rm "$work/files/lossy.txt" "$work/files/lossy.json"
grep -q 'Exit status:.* 3 when the weight balance' <("$program" --help | tr '\n' ' ' | tr -s ' ') ||
  fail "--help does not document exit status 3"

# Games not played are said to be so: analog's, and the hand-set ones at
# --scatter 1, where the importance ratio is 1.
run 0 '' "${small[@]}" --scatter 1 --quiet
grep -qx '  analog         plays no game: no decision to audit' "$work/out" ||
  fail "analog's audit line: $(cat "$work/out")"
for method in importance weight-window; do
  grep -qE "^  $method +plays no game at importance ratio 1: none of its [0-9]+ decisions changed a particle\$" \
    "$work/out" || fail "$method at --scatter 1: $(cat "$work/out")"
done
# Every history transmitted alike: no variance, not too few scores.
run 0 '' --thickness 1e-300 --histories 1000 --learn-histories 500 --quiet
grep -qx "No gain over analog is given: analog's histories all transmitted alike, so its figure of merit is" \
  "$work/out" || fail "--thickness 1e-300: $(cat "$work/out")"
grep -q 'too few' "$work/out" && fail "--thickness 1e-300 speaks of too few scores"
# A file of the kernel's is said to be one.
run 1 "^qn-slab-shield: error: cannot write /proc/version: a file of the kernel's proc file system, which takes no results\$" \
  "${small[@]}" --json /proc/version

# Layers too thick for the importance ratio: one note, said once, in place
# of the library's warning; --quiet drops it.
thick=(--thickness 20 --layers 2 --histories 100000 --method importance)
"$program" "${thick[@]}" >/dev/null 2>"$work/err"
printf '%s\n' \
  'qn-slab-shield: note: importance ratio 1177 per layer: the importance algorithm warns above 4.' \
  '  Layers of 10 mean free paths are too thick for that: 11 layers or more keep it within.' |
  cmp -s - "$work/err" || fail "thick layers gave: $(cat "$work/err")"
"$program" "${small[@]}" --importance-ratio 10 --method importance >/dev/null 2>"$work/err"
[ "$(cat "$work/err")" = "qn-slab-shield: note: importance ratio 10 per layer (--importance-ratio): the importance algorithm warns above 4." ] ||
  fail "a ratio of 10 gave: $(cat "$work/err")"
run 0 '' "${thick[@]}" --quiet

# Importances 50 times higher in each layer: the history budget stops the
# splitting, the run ends, and the table says how often the limits acted.
run 0 '' --thickness 4 --layers 4 --importance-ratio 50 --histories 200 \
  --max-history-copies 1000 --learn-histories 500 --quiet
grep -q '^The split limits acted' "$work/out" ||
  fail "a steep run does not say that the limits acted: $(cat "$work/out")"
grep -qE '^  importance     capped [0-9]+ splits?, refused [1-9][0-9]* splits? in [1-9][0-9]* of 200 histories$' \
  "$work/out" || fail "a steep run gives no importance counts: $(cat "$work/out")"
grep -q '^Weight balance' "$work/out" || fail "the table has no weight balance"

# Generator sums: two learning jobs save theirs; a third adds both to its
# final learning run, whose histories then add up to the three jobs', and
# saves the whole. A cut file, or one of a thicker shield, is refused
# before the run.
run 0 '' "${small[@]}" --method generated --seed 1 --save-sums "$work/files/a.txt"
run 0 '' "${small[@]}" --method generated --seed 2 --save-sums "$work/files/b.txt"
[ "$(head -n 1 "$work/files/a.txt")" = "qngeombias-generator-sums 1" ] &&
  tail -n 1 "$work/files/a.txt" | grep -qE '^end [0-9]+$' ||
  fail "--save-sums wrote: $(cat "$work/files/a.txt")"
run 0 '' "${small[@]}" --method generated --seed 3 --save-sums "$work/files/c.txt"
run 0 '' "${small[@]}" --method generated --seed 3 \
  --merge-sums "$work/files/a.txt" "$work/files/b.txt" --save-sums "$work/files/m.txt"
histories() { sed -n 's/^histories //p' "$1"; }
[ "$(histories "$work/files/m.txt")" -eq $(($(histories "$work/files/a.txt") + \
  $(histories "$work/files/b.txt") + $(histories "$work/files/c.txt"))) ] ||
  fail "--merge-sums: the histories do not add up: $(head -n 3 "$work/files/m.txt")"
head -c -5 "$work/files/a.txt" >"$work/files/cut.txt"
run 1 "^qn-slab-shield: error: cannot load sums from $work/files/cut.txt: Line [0-9]+: no line end; the file is truncated\$" \
  "${small[@]}" --method generated --merge-sums "$work/files/cut.txt"
run 1 "^qn-slab-shield: error: cannot load sums from $work/files/a.txt: Shield 3 is no cell of this shield \\(World 0 before it, Shield 0 to 2, World 1 behind it\\)\$" \
  --histories 200 --thickness 2 --layers 3 --learn-histories 500 --method generated --merge-sums "$work/files/a.txt"
refused '--save-sums needs the generated method, which --method leaves out (got importance)' \
  --method importance --save-sums "$work/files/never.txt"
refused '--merge-sums needs the generated method, which --method leaves out (got weight-window)' \
  --method weight-window --merge-sums "$work/files/a.txt"
rm "$work/files/a.txt" "$work/files/b.txt" "$work/files/c.txt" "$work/files/m.txt" \
  "$work/files/cut.txt"
# Biased methods that transmit too rarely get no gain; every line fits in
# 110 columns (the tables'; the notes wrap at 100). A learning budget too
# small to reach the back: one warning
# before the production run names the layers left without a window (also
# under --quiet), and the run goes on.
for quiet in '' -q; do
  # shellcheck disable=SC2086
  if ! "$program" $quiet --thickness 500 --layers 500 --histories 1000 \
    --learn-histories 1000 >"$work/out" 2>"$work/err"; then
    fail "500 layers $quiet: failed: $(cat "$work/err")"
  elif [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qE '^qn-slab-shield: warning: the learnt windows leave [0-9]+ of 500 layers of the shield without a window: the limit of histories \(--learn-histories\) ran out first\. The run goes on with what was learnt\.$' "$work/err"; then
    fail "500 layers $quiet: not the one warning of the layers without a window: $(cat "$work/err")"
  else
    pass
  fi
done
grep -q 'importance     not given: its own variance estimate rests on too few scores' "$work/out" ||
  fail "500 layers: no refused gain: $(cat "$work/out")"
grep -q ' times' "$work/out" && fail "500 layers: a gain from too few scores"
for file in "$work/out" "$work/both"; do
  long=$(sed 's/\xcf\x83/s/g' "$file" | awk 'length($0) > 110')
  [ -n "$long" ] && fail "lines longer than 110 columns: $long"
done

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
