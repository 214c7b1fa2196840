# Sourced by the examples' test scripts: a scratch folder removed at the
# end, counts of the checks passed and failed, the flags mpirun needs here,
# and the refusals every example gives under mpirun.
# shellcheck shell=bash

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { passed=$((passed + 1)); }

# mpirun's flags: as many ranks as asked on a shared machine, as root too.
mpirun_flags=(--oversubscribe --bind-to none)
[ "$(id -u)" -eq 0 ] && mpirun_flags+=(--allow-run-as-root)

# ranks_refusals <mpirun> <program>: a rank that stops at its command line
# ends the run from rank 0, naming the rank; two outputs naming the same
# file are bad arguments as without mpirun.
ranks_refusals() {
  local mpirun=$1 program=$2 status name
  name=$(basename "$program")
  timeout 60 "$mpirun" "${mpirun_flags[@]}" -np 1 "$program" --histories 100 : \
    -np 1 "$program" --histories 100 --threads 0 >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] &&
     grep -qx -- "$name: error: rank 1: stopped at its command line: --threads: Value 0 not in range 1 to 4096 (see --help)" "$work/err"; then
    pass
  else
    fail "a rank with a bad --threads: exit $status, '$(cat "$work/err")'"
  fi
  timeout 60 "$mpirun" "${mpirun_flags[@]}" -np 2 "$program" --histories 100 \
    --json "$work/same" --save-windows "$work/same" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -eq 2 ] && [ ! -s "$work/out" ] && [ ! -e "$work/same" ] &&
     grep -qx -- "$name: error: --json and --save-windows name the same file" "$work/err"; then
    pass
  else
    fail "two outputs of one file under mpirun: exit $status, '$(cat "$work/err")'"
  fi
}

# same_files <base> <name> <file...>: each file of run <name> under $work is
# that of run <base>, byte for byte.
same_files() {
  local base=$1 name=$2 file
  shift 2
  for file in "$@"; do
    if cmp -s "$work/$base/$file" "$work/$name/$file"; then
      pass
    else
      fail "$name: $file differs from $base's:
$(diff "$work/$base/$file" "$work/$name/$file" | head -n 10)"
    fi
  done
}

# same_on_threads <program>: with the script's own run and same_as_one, the
# run threads-1, then 3 and 8 threads, 3 threads looking up in stores of
# their own and 1 in the shared table, each the same as threads-1.
same_on_threads() {
  local program=$1 n
  run threads-1 "$program" --threads 1
  for n in 3 8; do
    run "threads-$n" "$program" --threads "$n"
    same_as_one "threads-$n"
  done
  run threads-3-store "$program" --threads 3 --lookup store
  same_as_one threads-3-store
  run threads-1-table "$program" --threads 1 --lookup table
  same_as_one threads-1-table
}
