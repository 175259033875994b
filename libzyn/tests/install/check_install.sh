#!/bin/sh
# Installs a build into a fresh prefix and builds a user's program against the
# installed tree only: with CMake (find_package(zyn), shared and archive) and
# with pkg-config and the compiler (shared and archive); each program runs.
# usage: check_install.sh <cmake> <build dir> <libdir> <work dir> <consumer source>
#                         <generator> <make program> <cc> <pkg-config> [<link flags>...]
# The link flags (the build's sanitizers) go to every program built here.
set -eu
cmake="$1" build="$2" libdir="$3" work="$4" consumer="$5" generator="$6" make="$7" cc="$8" pkgconfig="$9"
shift 9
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

# pkg-config: libzyn.pc of this prefix, pointing into it.
export PKG_CONFIG_PATH="$lib/pkgconfig"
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

trap - EXIT
cd /
rm -rf "$tmp"
echo "installed tree builds and runs with CMake and pkg-config (shared and static)"
