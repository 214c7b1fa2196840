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

# shellcheck source=../../common/test/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../common/test/checks.sh"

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
  same_files "${2:-threads-1}" "$1" table.masked report.masked windows.txt
}

same_on_threads "$program"
# The masks leave something to compare: the estimates themselves.
if grep -q -E '^\(5, 5, 5\) +[0-9]\.[0-9]{4}e[+-][0-9]+ +0\.[0-9]{4} +F' \
     "$work/threads-1/table.masked"; then
  pass
else
  fail "the masked table lost its estimates: $(head -n 12 "$work/threads-1/table.masked")"
fi

# Learning batches larger than a counted run's (5 cm voxels: 2880 of them,
# batches of 3000 histories, the last not full).
saved_args=("${case_args[@]}")
case_args=(--method weight-window --histories 2000 --learn-histories 7000
           --learn-iterations 2 --voxel 5 --case ii)
run fine-1 "$program" --threads 1
run fine-3 "$program" --threads 3
same_as_one fine-3 fine-1
if [ -n "$mpirun" ]; then
  run fine-ranks-2x2 timeout 120 "$mpirun" "${mpirun_flags[@]}" -np 2 "$program" --threads 2
  same_as_one fine-ranks-2x2 fine-1
fi
case_args=("${saved_args[@]}")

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
  run ranks-2x2 timeout 120 "$mpirun" "${mpirun_flags[@]}" -np 2 "$program" --threads 2
  same_as_one ranks-2x2
  # A learning run of more batches than the ranks exchange at once.
  saved_args=("${case_args[@]}")
  case_args=(--method weight-window --histories 2000 --learn-histories 40500
             --learn-iterations 1 --voxel 10 --case ii)
  run long-1 "$program" --threads 1
  run long-ranks-2x2 timeout 120 "$mpirun" "${mpirun_flags[@]}" -np 2 "$program" --threads 2
  same_as_one long-ranks-2x2 long-1
  case_args=("${saved_args[@]}")
  ranks_refusals "$mpirun" "$program"
else
  echo "threads.sh: built without Open MPI, the ranks are not tested"
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
