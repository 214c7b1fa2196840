#!/usr/bin/env bash
# qn-void-benchmark on threads and ranks: the same seed gives the same
# bytes, the learning included, with --threads 1, 3 and 8 (the lookups in a
# shared table or, with --lookup store, in each thread's stores) and under
# mpirun -np 2 with 2 threads each: the table, the JSON report and the saved
# windows, the times and what is made of them masked. A bad --threads is
# refused naming the option; under mpirun, a rank that stops at its command
# line ends the run from rank 0, and two outputs naming the same file are
# bad arguments as without it.
# Usage: threads.sh <path to qn-void-benchmark> [mpirun]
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

# The table without its times: each detector row's FOMs (every third number
# after the point, case ii having no exact column), the summary rows' CPU,
# wall and learning seconds, FOMs, gains and crossings per second, and the
# learning runs' CPU seconds.
mask_table() {
  awk '
    /^\(/ { for (i = 6; i <= NF; i += 3) $i = "F" }
    ($1 == "analog" || $1 == "weight-window" || $1 == "importance") &&
      NF == 11 { $3 = "T"; $4 = "T"; $5 = "T"; for (i = 7; i <= 11; ++i) $i = "F" }
    { print }' "$1" | sed -E 's/[0-9.]+ CPU s/T CPU s/g'
}
# The JSON report without its times, figures of merit, gains and speeds.
mask_json() {
  grep -v -E '"([a-z_]*seconds|[a-z_]*fom[a-z_]*|gain[a-z_]*|crossings_per_second)": ' "$1"
}

# Every method, the learning included; the last batch not full.
case_args=(--histories 4500 --learn-histories 2000 --learn-iterations 2
           --voxel 10 --case ii)

# run <name> <command...>: the outputs of one run under $work/<name>.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  if ! "$@" "${case_args[@]}" --quiet \
       --json "$work/$name/report.json" \
       --save-windows "$work/$name/windows.txt" \
       >"$work/$name/table" 2>"$work/$name/err"; then
    fail "$name exited non-zero: $(cat "$work/$name/err")"
    return
  fi
  mask_table "$work/$name/table" >"$work/$name/table.masked"
  mask_json "$work/$name/report.json" >"$work/$name/report.masked"
}

# same_as_one <name> [<base>]: the run's outputs are those of threads-1
# (or of <base>).
same_as_one() {
  local name=$1 base=${2:-threads-1}
  for file in table.masked report.masked windows.txt; do
    if cmp -s "$work/$base/$file" "$work/$name/$file"; then
      pass
    else
      fail "$name: $file differs from $base's:
$(diff "$work/$base/$file" "$work/$name/$file" | head -n 10)"
    fi
  done
}

run threads-1 "$program" --threads 1
for n in 3 8; do
  run "threads-$n" "$program" --threads "$n"
  same_as_one "threads-$n"
done
run threads-3-store "$program" --threads 3 --lookup store
same_as_one threads-3-store
run threads-1-table "$program" --threads 1 --lookup table
same_as_one threads-1-table
# The masks leave something to compare: the estimates themselves.
if grep -q -E '^\(5, 5, 5\) +[0-9]\.[0-9]{4}e[+-][0-9]+ +0\.[0-9]{4} +F' \
     "$work/threads-1/table.masked"; then
  pass
else
  fail "the masked table lost its estimates: $(head -n 12 "$work/threads-1/table.masked")"
fi

# Bad thread counts and lookups: exit 2, the option named.
for bad in "--threads 0" "--threads -3" "--threads abc" "--threads 2.5" \
           "--lookup cache"; do
  # shellcheck disable=SC2086
  "$program" $bad --histories 10 --quiet >"$work/out" 2>"$work/err"
  status=$?
  option=${bad%% *}
  if [ "$status" -eq 2 ] && grep -q -e "$option" "$work/err"; then
    pass
  else
    fail "$bad: status $status, $(cat "$work/err")"
  fi
done

if [ -n "$mpirun" ]; then
  flags=(--oversubscribe --bind-to none)
  [ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
  run ranks-2x2 timeout 120 "$mpirun" "${flags[@]}" -np 2 "$program" --threads 2
  same_as_one ranks-2x2
  # A learning run of more batches than the ranks exchange at once.
  saved_args=("${case_args[@]}")
  case_args=(--method weight-window --histories 2000 --learn-histories 40500
             --learn-iterations 1 --voxel 10 --case ii)
  run long-1 "$program" --threads 1
  run long-ranks-2x2 timeout 120 "$mpirun" "${flags[@]}" -np 2 "$program" --threads 2
  same_as_one long-ranks-2x2 long-1
  case_args=("${saved_args[@]}")
  # Rank 1 is given a bad --threads: rank 0 says so, nobody waits.
  timeout 60 "$mpirun" "${flags[@]}" -np 1 "$program" --histories 100 : \
    -np 1 "$program" --histories 100 --threads 0 >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] &&
     grep -qx -- "qn-void-benchmark: error: rank 1: stopped at its command line: --threads: Value 0 not in range 1 to 4096 (see --help)" "$work/err"; then
    pass
  else
    fail "a rank with a bad --threads: exit $status, '$(cat "$work/err")'"
  fi
  # Two outputs naming the same file: exit 2, as without mpirun.
  timeout 60 "$mpirun" "${flags[@]}" -np 2 "$program" --histories 100 \
    --json "$work/same" --save-windows "$work/same" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] && [ ! -e "$work/same" ] &&
     grep -qx -- "qn-void-benchmark: error: --json and --save-windows name the same file" "$work/err"; then
    pass
  else
    fail "two outputs of one file under mpirun: exit $status, '$(cat "$work/err")'"
  fi
else
  echo "threads.sh: built without Open MPI, the ranks are not tested"
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
