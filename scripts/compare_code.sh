#!/usr/bin/env bash
# Compares the code two builds of vorn make, for a change that must not change it (a reshaping of
# the compiler): the class library's image as the builder writes it (byte for byte), the library's
# compiled code, and the suite image that each build's vorn makes when it installs each JAR given.
#
#   scripts/compare_code.sh OLD_BUILD NEW_BUILD [JAR...]
#
# OLD_BUILD and NEW_BUILD are build trees with the target vorn built (build/release, say, of the
# commit before and after). Each JAR is installed by each build's vorn into a device root of its
# own (asking for a MIDlet no suite has, so that nothing runs after the install). Compiled code is
# compared by scripts/compare_code.py, which reads it as the kernel does and leaves out only the
# stamp of the code generator's sources and the words that placing the code fills in. Prints a
# line a comparison; exits 0 when everything is the same, 1 when something differs.
set -uo pipefail
if [[ $# -lt 2 ]]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
shift 2
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The image the builder wrote: its data (.link) byte for byte, and its assembler source, which
# names the data by its path in the build tree.
if cmp -s "$old/image/vorn_image.link" "$new/image/vorn_image.link" &&
   cmp -s <(sed "s|$old|BUILD|g" "$old/image/vorn_image.s") <(sed "s|$new|BUILD|g" "$new/image/vorn_image.s"); then
  echo "class library image: the same ($(stat -c %s "$new/image/vorn_image.link") bytes)"
else
  echo "class library image: DIFFERENT"
  status=1
fi
python3 "$here/compare_code.py" "$old/image/vorn_image_code.bin" "$new/image/vorn_image_code.bin" || status=1

# A suite's code holds the addresses of the library's static area as the installing program has
# it, which moves with the program's layout: the comparison takes each program's from its library
# code.
for jar in "$@"; do
  name=$(basename "$jar" .jar)
  for side in old new; do
    root="$work/$side-$name"
    mkdir -p "$root"
    build=$old
    [[ $side == new ]] && build=$new
    VORN_DEVICE_ROOT=$root VORN_HEADLESS=1 timeout 300 "$build/vorn" "$jar" NoSuchMIDletInThisSuite \
      >"$root.log" 2>&1
    if [[ $? -ne 3 ]]; then
      echo "$name: the $side vorn did not install it:"
      cat "$root.log"
      status=1
    fi
  done
  old_img=$(find "$work/old-$name" -name suite.img | head -1)
  new_img=$(find "$work/new-$name" -name suite.img | head -1)
  if [[ -z $old_img || -z $new_img ]]; then
    echo "$name: no suite image to compare"
    status=1
    continue
  fi
  python3 "$here/compare_code.py" --libraries "$old/image/vorn_image_code.bin" "$new/image/vorn_image_code.bin" \
    "$old_img" "$new_img" | sed "s|$work/||g" || status=1
done
exit $status
