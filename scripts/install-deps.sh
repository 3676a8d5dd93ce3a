#!/usr/bin/env bash
# Installs what Malvix needs to build and run (install-deps.sh), or to build
# and test (install-deps.sh --test), from Debian's packages. Idempotent and
# quiet when everything is already there.
set -euo pipefail

# What scripts/clean-room.sh needs to make a bare Debian root and give it a
# network of its own.
if [ "${1:-}" = --clean-room ]; then
  packages=(mmdebstrap slirp4netns util-linux)
else
  # What building and running Malvix needs: the compiler and build tools, and
  # the libraries the programs use.
  packages=(
    build-essential cmake pkg-config git
    libsdl2-dev                 # window, input and sound
    libx11-dev                  # the window's X error filter, asking the window manager
    libxcb1-dev                 # asking whether the display answers
    libsystemd-dev              # sd-bus: Save As and Open in the desktop portal's file chooser
    libsndfile1-dev libsoxr-dev # audio files in, resampling
    hershey-fonts-data          # the stroked fonts, converted at build time
    console-setup-linux         # the 8x14 and 8x8 console fonts, converted at build time
    zenity                      # Save As and Open's file chooser where no desktop portal runs
  )
  # What the tests, the fuzzers, the benchmarks and the checks need besides.
  if [ "${1:-}" = --test ]; then
    packages+=(
      libpng-dev                  # screen snapshots
      sox                         # the tools' tests: audio made and measured through pipes
      nasm                        # voi2src's assembler include assembled back into its bytes
      file                        # the kinds of the files Malvix saves, told by another reader
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xdotool xauth          # end-to-end tests in a real X server
      dbus-daemon                 # a private session bus for the file chooser portal's tests
      openbox                     # full screen with a window manager, and one that was killed
      python3                     # a display that takes the connection and never answers
      x11-utils                   # xdpyinfo, xprop: the server answering, the title as a window manager reads it
      xfonts-base                 # the fonts SDL's X11 message box needs (Xvfb has none of its own)
      libxtst-dev                 # bench/window_latency: clicks and pixels from outside the window
      imagemagick                 # looking at screenshots
      clang-14 libclang-rt-14-dev # the fuzzers: libFuzzer and the sanitizers' runtimes
      clang-tidy-14               # the static checks of .clang-tidy
      ccache                      # the test script's builds compile only what changed
      time                        # bench/convert_scaling.sh: SoX's time, peak memory
      pmccabe                     # scripts/function-lengths.sh: every function's length and branches
      espeak-ng codec2-examples   # bench/intelligibility: its speech set, synthetic and recorded
      python3-numpy python3-scipy # bench/stoi_reference.py: the measure's reference values
      dpkg-dev                    # the Debian package: dpkg-shlibdeps finds its dependencies
      man-db                      # the manual pages rendered and checked for warnings
      desktop-file-utils shared-mime-info libxml2-utils  # the desktop entry, file type and icon checked
      lintian devscripts appstream  # the package checked as a distribution would: lintian, hardening-check, AppStream
    )
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# apt's own chatter (debconf's notes on a bare machine) is shown only when
# installing fails.
log=$(mktemp "${TMPDIR:-/tmp}/malvix-install.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: installing failed" >&2
  exit 1
fi
