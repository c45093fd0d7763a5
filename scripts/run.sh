#!/usr/bin/env bash
# Builds vorn when it is missing or older than a source file, and runs it. With no arguments it runs
# the demo MIDlet until the demo ends by itself; the screen it drew is written to
# build/release/vorn_screen.png (or to VORN_SCREEN_PNG when set). The exit status is vorn's.
#
#   scripts/run.sh [--headless] [--time-limit SECONDS] [vorn arguments...]
#
# Where a display is available vorn shows the phone's screen in a window (keyboard and mouse as
# keypad and pen, sound through the host's audio); --headless keeps it without one
# (VORN_HEADLESS=1). --time-limit stops vorn after that many seconds (exit status 124 then).
# Arguments are passed on to vorn: a MIDlet suite to install and run (a JAR or JAD file, or an
# http: URL of one), a MIDlet to run, "-D<name>=<value>" properties and the other options of
# `vorn -help`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
limit=
usage="usage: $0 [--headless] [--time-limit SECONDS] [arguments...]"
while [[ ${1:-} == --headless || ${1:-} == --time-limit ]]; do
  if [[ $1 == --headless ]]; then
    export VORN_HEADLESS=1
    shift
  else
    [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
    limit=$2
    shift 2
  fi
done
build="$top/build/release"
program="$build/vorn"
# The last build that brought the program up to date leaves a stamp: while no source file is newer
# than the stamp (and the program and the API JAR that MIDlets are compiled against are there),
# neither the machine's setup nor CMake needs to run, and a second run starts at once.
stamp="$build/run.stamp"
stale() {
  [[ ! -x $program || ! -f $build/vorn-api.jar || ! -f $stamp ]] ||
    [[ -n $(find "$top" \( -path "$top/build" -o -path "$top/.git" \) -prune -o -type f -newer "$stamp" -print -quit) ]]
}
if stale; then
  "$top/scripts/setup.sh"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vorn vorn_api
  touch "$stamp"
fi
export VORN_SCREEN_PNG=${VORN_SCREEN_PNG:-$build/vorn_screen.png}
status=0
if [[ -n $limit ]]; then
  timeout "$limit" "$program" "$@" || status=$?
else
  "$program" "$@" || status=$?
fi
[[ -f $VORN_SCREEN_PNG ]] && echo "screen: $VORN_SCREEN_PNG" >&2
exit "$status"
