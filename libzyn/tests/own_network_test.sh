#!/bin/sh
# A program run as the tests run reaches no server of another process: a
# listener on the loopback outside refuses it. Skipped (77) where the
# kernel gives a test no network of its own.
# Usage: own_network_test.sh <run_test_alone.sh> <home base>
set -eu
exec python3 - "$1" "$2" <<'PY'
import os, socket, subprocess, sys
run, base = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
port = listener.getsockname()[1]
probe = f"""
import os, socket, sys
if not os.environ.get("ZYN_TEST_OWN_NETWORK"):
    sys.exit(77)
try:
    socket.create_connection(("127.0.0.1", {port}), timeout=2).close()
except OSError:
    sys.exit(0)
print("reached a listener outside the test's network")
sys.exit(1)
"""
# As from a shell outside any test, whose runs each get a network of their own.
env = {k: v for k, v in os.environ.items() if k != "ZYN_TEST_OWN_NETWORK"}
sys.exit(subprocess.run(["sh", run, base, sys.executable, "-c", probe], env=env).returncode)
PY
