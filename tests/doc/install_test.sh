#!/usr/bin/env bash
# What `cmake --install` puts in place, as a user meets it: the program, its manual page and the API
# JAR under a prefix; `man vorn` shows the page without a warning, the page names every option that
# `vorn -help` lists, and the installed program runs without the build tree.
#
#   install_test.sh <build folder> <work folder>
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vorn share/man/man1/vorn.1 share/vorn/vorn-api.jar; do
  [[ -s $prefix/$f ]] || fail "cmake --install did not put $f under the prefix"
done

# The page as `man` formats it, with groff's warnings on: a misspelt request or macro shows here.
page=$(MANPATH="$prefix/share/man" MANWIDTH=100 MAN_KEEP_FORMATTING= man --warnings=w vorn 2>"$work/man.err") ||
  fail "man vorn failed: $(cat "$work/man.err")"
[[ ! -s $work/man.err ]] || fail "man vorn warned: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -q "^$section" <<<"$page" || fail "the manual page has no $section section"
done

# The installed program, run from outside the build tree, and every option its -help lists.
cd "$work"
help=$(VORN_HEADLESS=1 VORN_DEVICE_ROOT="$work/device" "$prefix/bin/vorn" -help 2>&1) ||
  fail "the installed vorn -help failed: $help"
# An option is followed by a space or the end; one that takes its value joined to it (-D<name>=...)
# is named with the value's placeholder in both.
options=$(grep -oE '^  -[A-Za-z0-9]+<?' <<<"$help" | tr -d ' ' | sed 's/<$/.*/' | sort -u)
[[ $(wc -l <<<"$options") -ge 10 ]] || fail "vorn -help listed too few options: $help"
while read -r option; do
  grep -qE -- "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|$)" <<<"${page//‐/-}" ||
    fail "the manual page does not name ${option%.*}"
done <<<"$options"
# Every exit status the program documents in -help is in the page too.
for status in $(grep -oE '\b(0|2|3|4|96|255) ' <<<"$(sed -n '/^Exit status/,/^[A-Z]/p' <<<"$help")"); do
  grep -qE "^ {7}$status\b" <<<"$page" || fail "the manual page does not give exit status $status"
done
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
