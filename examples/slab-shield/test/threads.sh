#!/usr/bin/env bash
# qn-slab-shield on threads and ranks: the same seed gives the same bytes
# with --threads 1, 3 and 8 (the lookups in a shared table or, with
# --lookup store, in each thread's stores) and under mpirun -np 2 with 2 threads each (the
# table, the JSON report, the saved biasing files and the generator's sums,
# the times and what is made of them masked); a bad --threads is refused
# naming the option; a rank that stops at its command line ends the run
# from rank 0, and two outputs naming the same file are bad arguments as
# without it.
# Usage: threads.sh <path to qn-slab-shield> [mpirun]
set -uo pipefail
program=$1
mpirun=${2:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { passed=$((passed + 1)); }

# The table without its times: the transmission rows' CPU s, wall s and FOM
# columns, the learning's CPU seconds, every FOM and every gain.
mask_table() {
  awk '
    ($1 == "analog" || $1 == "importance" || $1 == "weight-window" ||
     $1 == "generated") && NF == 10 { $7 = "T"; $8 = "T"; $9 = "F" }
    { print }' "$1" |
    sed -E -e 's/[0-9.]+ CPU s/T CPU s/g' \
           -e 's/FOM counting the learning [^ ]+/FOM counting the learning F/' \
           -e 's/FOM [0-9][^ ,)]*/FOM F/g' \
           -e 's/[0-9.]+ times/G times/g' -e 's/[0-9.]+ counting its learning/G counting its learning/'
}
# The JSON report without its times and figures of merit.
mask_json() {
  grep -v -E -e '"(cpu|wall)_seconds": ' -e '"[a-z_]*fom[a-z_]*": [0-9]' "$1" |
    sed -E 's/^( *"(importance|weight-window|generated)": )[0-9.e+-]+/\1G/'
}

# Every method, the generated one's learning spread over several batches,
# and a last batch that is not full.
case_args=(--histories 4500 --learn-histories 2500 --thickness 6 --layers 6)

# run <name> <command...>: the outputs of one run under $work/<name>.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  if ! "$@" "${case_args[@]}" --quiet --json "$work/$name/report.json" \
       --save-windows "$work/$name/windows.txt" \
       --save-importances "$work/$name/importances.txt" \
       --save-sums "$work/$name/sums.txt" \
       >"$work/$name/table" 2>"$work/$name/err"; then
    fail "$name exited non-zero: $(cat "$work/$name/err")"
    return
  fi
  [ -s "$work/$name/err" ] && fail "$name wrote to standard error: $(cat "$work/$name/err")"
  mask_table "$work/$name/table" >"$work/$name/table.masked"
  mask_json "$work/$name/report.json" >"$work/$name/report.masked"
}

same_as_one() {
  local name=$1
  for file in table.masked report.masked windows.txt importances.txt sums.txt; do
    if cmp -s "$work/threads-1/$file" "$work/$name/$file"; then
      pass
    else
      fail "$name: $file differs from --threads 1's:
$(diff "$work/threads-1/$file" "$work/$name/$file" | head -n 10)"
    fi
  done
}

run threads-1 "$program" --threads 1
for n in 3 8; do
  run "threads-$n" "$program" --threads "$n"
  same_as_one "threads-$n"
done
# The lookups in stores of each thread's own and in the shared table.
run threads-3-store "$program" --threads 3 --lookup store
same_as_one threads-3-store
run threads-1-table "$program" --threads 1 --lookup table
same_as_one threads-1-table
# The masks leave something to compare: the estimates themselves.
grep -q '"mean"' "$work/threads-1/report.masked" && pass ||
  fail "the masked report holds no estimate"

# A bad --threads: exit status 2, one line naming the option and the value.
for value in 0 -3 abc 2.5; do
  "$program" --threads "$value" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] &&
     grep -qx -- "qn-slab-shield: error: --threads: Value $value .*" "$work/err"; then
    pass
  else
    fail "--threads $value exited $status with '$(cat "$work/err")'"
  fi
done
# More threads than histories is fine.
"$program" --threads 64 --histories 10 --method analog --quiet >"$work/out" 2>&1 &&
  pass || fail "--threads 64 --histories 10: $(cat "$work/out")"

if [ -n "$mpirun" ]; then
  flags=(--oversubscribe --bind-to none)
  [ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
  run ranks-2x2 timeout 120 "$mpirun" "${flags[@]}" -np 2 "$program" --threads 2
  same_as_one ranks-2x2
  # Rank 1 is given a bad --threads: rank 0 says so, nobody waits.
  timeout 60 "$mpirun" "${flags[@]}" -np 1 "$program" --histories 100 : \
    -np 1 "$program" --histories 100 --threads 0 >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] &&
     grep -qx -- "qn-slab-shield: error: rank 1: stopped at its command line: --threads: Value 0 not in range 1 to 4096 (see --help)" "$work/err"; then
    pass
  else
    fail "a rank with a bad --threads: exit $status, '$(cat "$work/err")'"
  fi
  # Two outputs naming the same file: exit 2, as without mpirun.
  timeout 60 "$mpirun" "${flags[@]}" -np 2 "$program" --histories 100 \
    --json "$work/same" --save-windows "$work/same" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] && [ ! -e "$work/same" ] &&
     grep -qx -- "qn-slab-shield: error: --json and --save-windows name the same file" "$work/err"; then
    pass
  else
    fail "two outputs of one file under mpirun: exit $status, '$(cat "$work/err")'"
  fi
else
  echo "threads.sh: built without Open MPI, the ranks are not tested"
fi

echo "threads.sh: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
