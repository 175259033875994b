#!/bin/sh
# Runs a test in an empty home folder of its own below <base>, made just
# before and removed after, so no test writes into the user's home folder
# or reads what another test left there; and, where the kernel allows it,
# on a network of its own with only a loopback, so that neither the test
# nor a program it starts reaches a server of another process (a trace
# monitor listening on its fixed port) and no other process reaches theirs.
# Usage: run_test_alone.sh <base> <program> [arguments]
set -u
base=$1
shift
if [ -z "${ZYN_TEST_OWN_NETWORK:-}" ]; then
  PATH=$PATH:/usr/sbin:/sbin
  # As root a network namespace alone; otherwise inside a user namespace.
  for enter in "unshare --net" "unshare --map-root-user --net"; do
    if $enter sh -c 'ip link set lo up' >/dev/null 2>&1; then
      ZYN_TEST_OWN_NETWORK=1 exec $enter sh -c 'ip link set lo up && exec sh "$0" "$@"' "$0" "$base" "$@"
    fi
  done
fi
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
