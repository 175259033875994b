# Sourced by the tests that draw on a private X server.
# start_private_xvfb <log>: starts Xvfb on a display nobody holds and sets
# server (its pid) and number (its display); fails after twenty displays.
# The display is chosen here and given to the server, which then takes the
# display's lock before its sockets and refuses a display in use. A server
# left to pick its own (-displayfd) takes no lock: with each test on a
# network of its own, where other tests' abstract sockets are out of sight,
# two such servers took one display and a test's clients reached the other.
start_private_xvfb() {
  tries=0
  while [ "$tries" -lt 20 ]; do
    tries=$((tries + 1))
    number=$(($(od -An -N2 -tu2 /dev/urandom) % 30000 + 100))
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -nolisten tcp -screen 0 1600x1000x24 >"$1" 2>&1 &
    server=$!
    waited=0
    # Up once its socket is there and the lock is its own (20 s at most).
    while kill -0 "$server" 2>/dev/null && [ "$waited" -lt 200 ]; do
      if [ -S "/tmp/.X11-unix/X$number" ] &&
        [ "$(tr -d ' \n' <"/tmp/.X$number-lock" 2>/dev/null)" = "$server" ]; then
        return 0
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  done
  server=""
  return 1
}
