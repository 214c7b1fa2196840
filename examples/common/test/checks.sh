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
