#!/usr/bin/env bash
# Sets up the machine (with the test packages), builds everything with the sanitizers and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --tests
build="$top/build/test"
jobs=$(nproc)
cmake -S "$top" -B "$build" -DVORN_TESTS=ON -DVORN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$jobs"
# The program as scripts/run.sh builds it (optimised, no sanitizers) must build warning-free too:
# some warnings only appear with optimisation. The documentation's commands run it, as a reader
# does, so it is brought up to date here as scripts/run.sh would (the stamp tells run.sh so).
release="$top/build/release"
cmake -S "$top" -B "$release" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$release" -j "$jobs" --target vorn vorn_api
touch "$release/run.stamp"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
