#!/usr/bin/env bash
# Sets up the machine, builds vorn and runs it. With no arguments it runs the demo MIDlet until the
# demo ends by itself; the screen it drew is written to build/release/vorn_screen.png (or to
# VORN_SCREEN_PNG when set). The exit status is the VM's.
#
#   scripts/run.sh [--headless] [--time-limit SECONDS] [vorn arguments...]
#   scripts/run.sh [--headless] [--time-limit SECONDS] SUITE.jar|SUITE.jad [MIDlet] [vorn arguments...]
#
# Where a display is available vorn shows the phone's screen in a window (keyboard and mouse as
# keypad and pen, sound through the host's audio); --headless keeps it without one
# (VORN_HEADLESS=1). --time-limit stops vorn after that many seconds (exit status 124 then).
# Arguments are passed on to vorn: a MIDlet class of the image to run in place of the demo,
# "-D<name>=<value>" properties and the other options of `vorn -help`. A MIDlet suite (a JAR, or a
# JAD whose MIDlet-Jar-URL names its JAR) is built into an image beside the class library, once per
# JAR and JAD (kept under build/release/suites/ and reused while they are unchanged), and that
# program runs the suite: its only MIDlet, the one named (by its MIDlet-<n> name or class), or the
# launcher. A suite that cannot be built ends the script with the builder's message and status 1.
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
suite=
if [[ ${1:-} == *.jar || ${1:-} == *.jad ]]; then
  [[ -f $1 ]] || { echo "$0: no such suite: $1" >&2; exit 2; }
  suite=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  shift
fi
"$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vorn vorn_image_build
program="$build/vorn"
if [[ -n $suite ]]; then
  builder="$build/image/vorn_image_build"
  suite_args=(--suite "$suite")
  if [[ $suite == *.jad ]]; then
    jar=$("$builder" --print-jar "$suite") || exit 1
    [[ -f $jar ]] || { echo "$0: the JAD's JAR $jar does not exist" >&2; exit 1; }
    suite_args=(--suite "$jar" --jad "$suite")
  fi
  # One program per JAR and JAD contents: reused while it is newer than vorn (which is linked
  # again whenever the class library or the builder changes).
  key=$(cat "${suite_args[@]:1:1}" ${suite_args[3]:+"${suite_args[3]}"} | sha256sum | cut -c1-16)
  cached="$build/suites/$key/vorn"
  if [[ ! -x $cached || ! $cached -nt $program ]]; then
    work="$build/suite"
    mkdir -p "$work"
    rm -f "$work/image.s" "$work/callers.cpp"
    if ! "$builder" -o "$work/image.s" --callers "$work/callers.cpp" "${suite_args[@]}" \
         --arguments "$build/image/vorn_image_library.args"; then
      echo "$0: $suite cannot be built into vorn" >&2
      exit 1
    fi
    cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vorn_suite
    # The program takes its place whole: a run never finds half of one.
    mkdir -p "$build/suites/$key"
    cp "$build/vorn_suite" "$cached.tmp"
    mv "$cached.tmp" "$cached"
  fi
  program=$cached
fi
export VORN_SCREEN_PNG=${VORN_SCREEN_PNG:-$build/vorn_screen.png}
# The device's files and registry seed live under the device root (README, Settings).
status=0
if [[ -n $limit ]]; then
  timeout "$limit" "$program" "$@" || status=$?
else
  "$program" "$@" || status=$?
fi
[[ -f $VORN_SCREEN_PNG ]] && echo "screen: $VORN_SCREEN_PNG" >&2
exit "$status"
