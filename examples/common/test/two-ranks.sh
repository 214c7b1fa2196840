#!/usr/bin/env bash
# Runs a test program under mpirun -np 2, as root too, within a minute: a
# rank that waits for ever fails the test instead of hanging it.
# Usage: two-ranks.sh <mpirun> <program>
set -uo pipefail
mpirun=$1
program=$2
flags=(--oversubscribe --bind-to none)
[ "$(id -u)" -eq 0 ] && flags+=(--allow-run-as-root)
exec timeout 60 "$mpirun" "${flags[@]}" -np 2 "$program"
