#!/bin/sh
# Installs a build into a fresh prefix and builds a user's program against the
# installed tree only: with CMake (find_package(zyn), shared and archive) and
# with pkg-config and the compiler (shared and archive); each program runs.
# Then every installed program of the suite starts from the prefix, without
# the build tree and without LD_LIBRARY_PATH.
# The README's example (ZYN_EXAMPLE_DIR) is built and run by the README's own
# command lines (ZYN_README), without LD_LIBRARY_PATH; where the build has libPellory, a program of
# its own (ZYN_PELLORY_CONSUMER) is built with its package and libPellory.pc.
# usage: check_install.sh <cmake> <build dir> <libdir> <work dir> <consumer source>
#                         <generator> <make program> <cc> <c++> <pkg-config> [<link flags>...]
# The link flags (the build's sanitizers) go to every program built here.
# ZYN_INSTALLED_PROGRAMS names the programs the build has (blank-separated).
set -eu
cmake="$1" build="$2" libdir="$3" work="$4" consumer="$5" generator="$6" make="$7" cc="$8" cxx="$9"
pkgconfig="${10}"
shift 10
flags="$*"

mkdir -p "$work"
tmp="$(mktemp -d "$work/install.XXXXXX")"
prefix="$tmp/prefix"
trap 'echo "left for inspection: $tmp"' EXIT

"$cmake" --install "$build" --prefix "$prefix" > "$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }

lib="$prefix/$libdir"
[ -f "$lib/libzyn.so.7.0" ] && [ ! -L "$lib/libzyn.so.7.0" ] || { echo "no libzyn.so.7.0"; exit 1; }
[ "$(readlink "$lib/libzyn.so.7")" = libzyn.so.7.0 ] || { echo "libzyn.so.7 is not a link to libzyn.so.7.0"; exit 1; }
[ "$(readlink "$lib/libzyn.so")" = libzyn.so.7 ] || { echo "libzyn.so is not a link to libzyn.so.7"; exit 1; }
[ -f "$lib/libzyn.a" ] || { echo "no libzyn.a"; exit 1; }

# CMake: the package of this prefix, both libraries.
"$cmake" -S "$consumer" -B "$tmp/cmake" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF > "$tmp/cmake.log" 2>&1 ||
  { cat "$tmp/cmake.log"; exit 1; }
"$cmake" --build "$tmp/cmake" >> "$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log"; exit 1; }

# pkg-config: libzyn.pc of this prefix, pointing into it. Only this
# prefix's files are searched, as on a machine without the development
# packages of libzyn's own dependencies: --cflags and --libs need none.
export PKG_CONFIG_LIBDIR="$lib/pkgconfig"
unset PKG_CONFIG_PATH
pc_libdir="$("$pkgconfig" --variable=libdir libzyn)"
[ "$(cd "$pc_libdir" && pwd -P)" = "$(cd "$lib" && pwd -P)" ] || { echo "libzyn.pc names libdir $pc_libdir"; exit 1; }
src="$consumer/zyn_consumer.c"
# The flags and pkg-config's output are split into words on purpose.
"$cc" $flags -o "$tmp/pc_shared" "$src" $("$pkgconfig" --cflags --libs libzyn)
# With the archive beside the shared library -lzyn would take the latter;
# --static gives what else the archive needs.
static_libs=""
for w in $("$pkgconfig" --static --libs libzyn); do
  [ "$w" = -lzyn ] && w="$lib/libzyn.a"
  static_libs="$static_libs $w"
done
"$cc" $flags -o "$tmp/pc_static" "$src" $("$pkgconfig" --cflags libzyn) $static_libs

cd "$tmp"
for program in cmake/zyn_consumer_shared cmake/zyn_consumer_static pc_shared pc_static; do
  LD_LIBRARY_PATH="$lib" "./$program" || { echo "$program failed"; exit 1; }
done
# The shared builds load the installed library.
LD_LIBRARY_PATH="$lib" ldd ./pc_shared | grep -q "$lib/libzyn.so.7" || { echo "pc_shared does not load $lib/libzyn.so.7"; exit 1; }

echo "installed tree builds and runs with CMake and pkg-config (shared and static)"

# configure <source> <folder> <language> <package>: a project of the
# installed tree only; the package it finds is the one of this prefix.
configure() {
  "$cmake" -S "$1" -B "$tmp/$2" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_${3}_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    > "$tmp/$2.log" 2>&1 && "$cmake" --build "$tmp/$2" >> "$tmp/$2.log" 2>&1 || { cat "$tmp/$2.log"; exit 1; }
  found="$(sed -n "s/^$4_DIR:PATH=//p" "$tmp/$2/CMakeCache.txt")"
  case "$found" in "$prefix"/*) ;; *) echo "$2: $4 found at $found, outside $prefix"; exit 1 ;; esac
}

# The README's own command lines for its example (the indented lines of its
# "Use the library" section), run as written: in a folder that holds the
# build and the example where the source tree has them, with a $HOME of this
# run's own, the compiler taking the build's flags as every program here.
if [ -n "${ZYN_EXAMPLE_DIR:-}" ] && [ -n "${ZYN_README:-}" ]; then
  tree="$tmp/readme"
  mkdir -p "$tree/home" "$tree/bin" "$tree/examples"
  ln -s "$(cd "$build" && pwd -P)" "$tree/build"
  cp -R "$ZYN_EXAMPLE_DIR" "$tree/examples/"
  printf '#!/bin/sh\nexec %s %s "$@"\n' "$cc" "$flags" > "$tree/bin/cc"
  chmod +x "$tree/bin/cc"
  awk '/^## /{ inside = ($0 == "## Use the library") } /^```/{ fenced = !fenced; next }
       inside && !fenced && /^    [^ ]/ { sub(/^    /, ""); print }' "$ZYN_README" > "$tmp/readme.sh"
  grep -q -- '--install' "$tmp/readme.sh" && grep -q 'pkg-config' "$tmp/readme.sh" ||
    { echo "the README's example commands were not found: $(cat "$tmp/readme.sh")"; exit 1; }
  (cd "$tree" && env -u LD_LIBRARY_PATH -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH HOME="$tree/home" CC="$tree/bin/cc" \
     PATH="$tree/bin:$(dirname "$pkgconfig"):$PATH" sh -e -x "$tmp/readme.sh") > "$tmp/example.out" 2>&1 ||
    { cat "$tmp/example.out"; echo "a command of the README failed"; exit 1; }
  runs=$(grep -c -x -E '[0-9]+ boards found' "$tmp/example.out" || true)
  [ "$runs" = 2 ] || { cat "$tmp/example.out"; echo "the README's two runs of the example printed $runs counts"; exit 1; }
  for program in build-example/list_boards list_boards; do
    # The run path from libzyn.pc holds "..": the file it names counts.
    loaded="$(cd "$tree" && env -u LD_LIBRARY_PATH ldd "./$program" | awk '$1 == "libzyn.so.7" { print $3 }')"
    [ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$tree/home/zyn/$libdir/libzyn.so.7")" ] ||
      { echo "$program loads libzyn.so.7 from ${loaded:-nowhere}, not from the README's prefix"; exit 1; }
  done
  echo "the README's example builds and runs with its own commands"
fi

if [ -n "${ZYN_PELLORY_CONSUMER:-}" ]; then
  [ "$(readlink "$lib/libPellory.so")" = libPellory.so.1 ] || { echo "libPellory.so is not a link to libPellory.so.1"; exit 1; }
  configure "$ZYN_PELLORY_CONSUMER" pellory CXX Pellory
  # libPellory.pc requires Qt's own package: the system's files too.
  "$cxx" $flags -o "$tmp/pellory_pc" "$ZYN_PELLORY_CONSUMER/pellory_consumer.cpp" \
    $(env -u PKG_CONFIG_LIBDIR PKG_CONFIG_PATH="$lib/pkgconfig" "$pkgconfig" --cflags --libs libPellory)
  for program in pellory/pellory_consumer pellory_pc; do
    LD_LIBRARY_PATH="$lib" "./$program" || { echo "$program failed"; exit 1; }
  done
  echo "libPellory builds and runs with CMake and pkg-config"
fi

# The suite's programs as installed. Each runs in a folder of its own, so
# the build's files are not what it finds.
bin="$prefix/bin"
fail() { echo "FAIL: $*"; exit 1; }
has() { grep -q -F -e "$2" "$1" || fail "$3: no \"$2\" in: $(cat "$1")"; }
# run <name> <args...>: the program's output in $tmp/<name>.out, its status in $status.
run() {
  name=$1
  shift
  mkdir -p "$tmp/run-$name"
  status=0
  (cd "$tmp/run-$name" && exec "$bin/$name" "$@") >"$tmp/$name.out" 2>&1 </dev/null || status=$?
}
# A graphical program offscreen: it must still run after it has had time
# to come up (a missing library or file ends it at once), then it is ended.
gui_up() {
  name=$1
  mkdir -p "$tmp/run-$name"
  (cd "$tmp/run-$name" && QT_QPA_PLATFORM=offscreen exec "$bin/$name") >"$tmp/$name.out" 2>&1 </dev/null &
  pid=$!
  timeout 3 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.2; done" || :
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    fail "$name ended by itself (status $status): $(cat "$tmp/$name.out")"
  fi
  kill -TERM "$pid"
  wait "$pid" || :
}
for program in ${ZYN_INSTALLED_PROGRAMS:-}; do
  [ -x "$bin/$program" ] || fail "$program is not installed in $bin"
  case $program in
  zynupdater)
    run zynupdater --help
    [ "$status" = 0 ] || fail "zynupdater --help: status $status"
    has "$tmp/zynupdater.out" "Usage: zynupdater [OPTIONS]" "zynupdater --help"
    # The letter commands go to the legacy program installed beside it.
    run zynupdater "?"
    [ "$status" = 0 ] || fail "zynupdater ?: status $status: $(cat "$tmp/zynupdater.out")"
    has "$tmp/zynupdater.out" "WARN : Please supply arguments." "zynupdater ?"
    ;;
  zynupdater_legacy)
    run zynupdater_legacy
    [ "$status" = 0 ] || fail "zynupdater_legacy: status $status"
    has "$tmp/zynupdater_legacy.out" "* Usage:" "zynupdater_legacy"
    ;;
  zyncalibrationutil | qlevcal)
    run "$program" --help
    [ "$status" = 0 ] || fail "$program --help: status $status: $(cat "$tmp/$program.out")"
    has "$tmp/$program.out" "--help" "$program --help"
    ;;
  ondrel)
    [ -f "$bin/DeviceHierarchy.csv" ] || fail "no DeviceHierarchy.csv beside ondrel"
    [ -f "$lib/libPellory.so.1" ] || fail "no libPellory.so.1"
    [ -f "$prefix/include/Pellory.h" ] || fail "no Pellory.h"
    gui_up ondrel
    ;;
  ZYNUpdaterGUI)
    gui_up ZYNUpdaterGUI
    ;;
  *) fail "no start known for $program" ;;
  esac
  echo "installed $program starts"
done

trap - EXIT
cd /
rm -rf "$tmp"
