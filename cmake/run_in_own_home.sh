#!/bin/sh
# Runs a test in an empty home folder of its own below <base>, made just
# before and removed after, so no test writes into the user's home folder
# or reads what another test left there.
# Usage: run_in_own_home.sh <base> <program> [arguments]
set -u
base=$1
shift
mkdir -p "$base" || exit 1
home=$(mktemp -d "$base/$(basename "$1").XXXXXX") || exit 1
HOME=$home
export HOME
# Unset, these follow the home folder.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
"$@"
code=$?
rm -rf "$home"
# A test killed by a signal is reported as such, not as an exit code.
if [ "$code" -gt 128 ] && [ "$code" -lt 160 ]; then
  trap - HUP INT QUIT ABRT SEGV TERM
  kill -s "$(kill -l "$code")" $$
fi
exit "$code"
