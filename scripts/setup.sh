#!/usr/bin/env bash
# Installs what vorn needs on Debian 12:
#
#   scripts/setup.sh            # what building and running vorn need (scripts/install.sh, run.sh)
#   scripts/setup.sh --tests    # that, and what the tests, benchmarks and fuzzing need (test.sh)
#
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

# Building and running vorn.
packages=(
  g++-12 cmake make binutils pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev
  fonts-dejavu-core
  # the oblique and italic DejaVu faces (without them FreeType slants the regular ones)
  fonts-dejavu-extra
  # characters DejaVu lacks come from the host's fonts through fontconfig: Chinese and Japanese
  # from the smallest font that has both
  libfontconfig-dev fonts-wqy-microhei
  # asmjit: the code generator encodes the host's machine code with it
  libasmjit-dev
  # zstd: a suite image keeps its compiled code compressed with it
  libzstd-dev
  # OpenSSL: TLS for https: connections and the certificate stores
  libssl-dev
  # javac compiles the class library when vorn is built, and the API JAR is made with the JDK's jar
  openjdk-17-jdk-headless
  # SDL2: the desktop window, keyboard, mouse and sound where a display is available
  libsdl2-dev
  # the media graph's decoders: FluidSynth with a small General MIDI SoundFont for MIDI
  libfluidsynth-dev timgm6mb-soundfont
  # ... and FFmpeg's demuxers, decoders, resampler and scaler for MP3, AMR, AAC and 3GP/MP4
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  # `man vorn` reads the manual page that the install puts in place
  man-db
)

# The tests, benchmarks and fuzzing, on top.
test_packages=(
  libgtest-dev libgmock-dev
  # Mesa's OpenGL ES 1.1: the renderer's and the 3D engine's tests draw the same calls through it
  libgles-dev libegl-dev libgles1 libegl-mesa0 libgl1-mesa-dri
  # pixman: only the rasteriser's benchmark measures against it
  libpixman-1-dev
  # giflib: only the image decoders' tests and benchmark write and read GIFs with it
  libgif-dev
  # the desktop window's tests: an X server of their own, input typed into it, pixels read back
  xvfb xdotool libx11-dev
  # the HTTP demo's server (scripts/http_demo_server.py) and its test
  python3
  # the fuzz build (-DVORN_FUZZ=ON): clang with its sanitizer and libFuzzer runtimes
  clang-14 libclang-rt-14-dev
  # scripts/compare_code.sh reads the compressed chunks of stored code with zstd's program
  zstd
  # media_mix_bench makes its MP3 with FFmpeg's program and measures vorn beside it
  ffmpeg
)

wanted=("${packages[@]}")
case ${1:-} in
  --tests) wanted+=("${test_packages[@]}") ;;
  '') ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing() {
  local p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

todo=$(missing)
if [ -n "$todo" ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  # shellcheck disable=SC2086
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $todo
fi
