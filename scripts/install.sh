#!/usr/bin/env bash
# Builds vorn (optimised) and installs it where a shell finds it:
#
#   scripts/install.sh [PREFIX]      # PREFIX defaults to /usr/local
#
# puts the program at PREFIX/bin/vorn, its manual page at PREFIX/share/man/man1/vorn.1 and the API
# JAR that MIDlets are compiled against at PREFIX/share/vorn/vorn-api.jar. The packages that building
# and running vorn need are installed first (scripts/setup.sh; the tests' packages are not). A prefix
# this user cannot write to is installed into with sudo.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-/usr/local}
build="$top/build/release"
"$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vorn vorn_api
# The tree's program is now up to date: scripts/run.sh starts it without setting up or building again.
touch "$build/run.stamp"
sudo_cmd=()
mkdir -p "$prefix" 2>/dev/null || true
if [[ ! -w $prefix && $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" cmake --install "$build" --prefix "$prefix" >/dev/null
echo "vorn: installed $prefix/bin/vorn, $prefix/share/man/man1/vorn.1 and $prefix/share/vorn/vorn-api.jar"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "vorn: $prefix/bin is not on PATH; add it: export PATH=\"$prefix/bin:\$PATH\"" ;;
esac
