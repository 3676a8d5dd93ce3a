#!/usr/bin/env bash
# The Debian package, built as a distribution builds it (a Release build of
# its own with the default prefix, hardened) and unpacked into a scratch
# root, as a user gets it:
#   - its control fields (name, version, section, the libraries it depends
#     on, a description, a maintainer);
#   - lintian with no error and no warning (its informational tags shown),
#     and every program hardened (hardening-check: PIE, stack protector,
#     fortified functions, read-only relocations, immediate binding);
#   - its file list, exactly, under /usr whatever the build's prefix: the
#     editor and the six tools, a compressed manual page for each, the
#     desktop entry, its icon, file type and AppStream metadata, the demo and
#     its guide, the README with the pages it links to, NOTICE, copyright and
#     changelog, and nothing of the build (tests, benchmarks, fuzzers, the
#     font converter, libraries, headers);
#   - every program's --version, run from the scratch root, and malvix
#     finding the demo where the package put it;
#   - a WAV file made by sox converted with the unpacked wav2voi and rendered
#     back with the unpacked voi2wav, from files and through pipes;
#   - every manual page rendered by man without a warning, and malvix's
#     naming the demo where the package puts it;
#   - the desktop entry valid and opening the audio the editor converts, the
#     file type read by shared-mime-info (*.voi is audio/x-malvix-voice), the
#     icon well-formed SVG and the AppStream metadata valid.
#
#   package_test.sh SOURCE VERSION
#
# SOURCE is the repository's top folder, VERSION the project's version.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SOURCE VERSION" >&2
  exit 2
fi
source=$1 version=$2 prefix=/usr
programs=(malvix wav2voi voi2wav voiplay voiinfo voi2src voirec)
failures=0
scratch=""

fail() {
  echo "package: FAILED: $*" >&2
  failures=$((failures + 1))
}
# Ends the test at once, for a failure the later checks cannot go past.
stop() {
  fail "$@"
  exit 1
}
cleanup() { [ -n "$scratch" ] && rm -rf "$scratch"; }
trap cleanup EXIT

for tool in cmake cpack dpkg-deb man sox soxi desktop-file-validate update-mime-database xmllint \
  lintian hardening-check appstreamcli; do
  command -v "$tool" >/dev/null || stop "$tool is not installed (scripts/install-deps.sh installs it)"
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/malvix-package.XXXXXX") || stop "no scratch directory"

# The sanitizers' leak detector is for the unit tests; here the programs run
# as a user runs them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+${ASAN_OPTIONS}:}detect_leaks=0"

# --- the package ---------------------------------------------------------------

# A build of its own, as a distribution's: Release, the default prefix
# (/usr/local), no tests; the sanitizers' flags of the test build stay out.
unset CFLAGS CXXFLAGS LDFLAGS
if ! { cmake -S "$source" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DMALVIX_TESTS=OFF \
  -DMALVIX_BENCH=OFF && cmake --build "$scratch/build" -j"$(nproc)"; } >"$scratch/build.log" 2>&1; then
  tail -n 30 "$scratch/build.log" >&2
  stop "the package's Release build failed"
fi
config="$scratch/build/CPackConfig.cmake"
if ! cpack --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  tail -n 20 "$scratch/cpack.log" >&2
  stop "cpack failed"
fi
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || stop "cpack made ${#debs[@]} packages, not one: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = malvix ] || fail "Package is '$(field Package)', not malvix"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)', not sound"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libsndfile1 libsoxr0 libsystemd0; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends does not name $library: $depends"
done
[ "$(field Recommends)" = zenity ] || fail "Recommends is '$(field Recommends)', not zenity (the file chooser)"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] ||
  fail "the description is not a summary and a longer text: $description"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# lintian: no error, no warning; its informational tags are shown.
lintian --display-info --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  fail "lintian: $(grep -E '^[EW]: ' "$scratch/lintian.log" | tr '\n' '|')"
grep -v 'running with root privileges' "$scratch/lintian.log" | sed 's/^/package: lintian: /'

root="$scratch/root"
dpkg-deb -x "$deb" "$root" || stop "dpkg-deb -x failed"

# --- the file list -------------------------------------------------------------

expected=$(
  for p in "${programs[@]}"; do
    echo "$prefix/bin/$p"
    echo "$prefix/share/man/man1/$p.1.gz"
  done
  echo "$prefix/share/applications/malvix.desktop"
  echo "$prefix/share/metainfo/io.github.malvix.malvix.metainfo.xml"
  echo "$prefix/share/doc/malvix/copyright"
  echo "$prefix/share/doc/malvix/changelog.gz"
  echo "$prefix/share/icons/hicolor/scalable/apps/malvix.svg"
  echo "$prefix/share/mime/packages/malvix.xml"
  echo "$prefix/share/malvix/ZAR.VOI"
  echo "$prefix/share/malvix/MALVIX.DOC"
  echo "$prefix/share/doc/malvix/README.md"
  echo "$prefix/share/doc/malvix/NOTICE"
  for d in first-edit.png BENCHMARKS.md VOICE_CHUNK.md; do
    echo "$prefix/share/doc/malvix/docs/$d"
  done
)
actual=$(cd "$root" && find . -not -type d | sed 's|^\.||')
missing=$(comm -23 <(sort <<<"$expected") <(sort <<<"$actual"))
extra=$(comm -13 <(sort <<<"$expected") <(sort <<<"$actual"))
[ -z "$extra" ] || fail "in the package but not for it: $(tr "\n" " " <<<"$extra")"
# The checks below need every file.
[ -z "$missing" ] || stop "missing from the package: $(tr "\n" " " <<<"$missing")"
for p in "${programs[@]}"; do
  [ -x "$root$prefix/bin/$p" ] || fail "$prefix/bin/$p is not executable"
  hardening=$(hardening-check --nocfprotection "$root$prefix/bin/$p" 2>&1) ||
    fail "$p is not hardened: $(grep -v ': yes' <<<"$hardening" | tr '\n' '|')"
done
zcat "$root$prefix/share/doc/malvix/changelog.gz" | head -n 1 | grep -qF "malvix ($version)" ||
  fail "the changelog's first entry is not version $version"
cmp -s "$root$prefix/share/malvix/ZAR.VOI" "$source/demo/ZAR.VOI" ||
  fail "the packaged demo is not demo/ZAR.VOI"
echo "package: $(wc -l <<<"$actual") files, as expected"

# --- the programs ---------------------------------------------------------------

bin="$root$prefix/bin"
for p in "${programs[@]}"; do
  out=$("$bin/$p" --version 2>"$scratch/version.err")
  status=$?
  [ "$status" -eq 0 ] && [ "$out" = "$p (Malvix) $version" ] && [ ! -s "$scratch/version.err" ] ||
    fail "$p --version: status $status, '$out', stderr '$(head -c 300 "$scratch/version.err")'"
done

# Two seconds of a stereo sweep at 22,050 Hz: 33,144 samples at the player's
# 16,571.97 a second, 4,143 bytes.
sox -n -r 22050 -c 2 -b 16 "$scratch/in.wav" synth 2 sine 200-2000 vol 0.5 ||
  stop "sox could not make a WAV file"
"$bin/wav2voi" -q "$scratch/in.wav" "$scratch/sweep.voi" || fail "wav2voi: status $?"
info=$("$bin/voiinfo" "$scratch/sweep.voi")
[[ "$info" == *": voice file, 414"[2-4]" bytes, "* ]] || fail "voiinfo on the conversion: $info"
"$bin/voi2wav" -q --rate 22050 "$scratch/sweep.voi" "$scratch/back.wav" || fail "voi2wav: status $?"
read -r channels rate samples < <(soxi -c "$scratch/back.wav" | tr '\n' ' ';
  soxi -r "$scratch/back.wav" | tr '\n' ' '; soxi -s "$scratch/back.wav")
[ "$channels" = 1 ] && [ "$rate" = 22050 ] && [ "$samples" -ge 44090 ] && [ "$samples" -le 44110 ] ||
  fail "the rendered WAV: $channels channels, $rate Hz, $samples samples (1, 22050, 44100 expected)"
rms=$(sox "$scratch/back.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.02) }' || fail "the rendered sound is silent (RMS $rms)"

# The same through pipes, as the manual pages show: one second of a tone.
seconds=$(sox -V1 -n -t wav - synth 1 sine 440 | "$bin/wav2voi" - - | "$bin/voi2wav" - - |
  sox -t wav - -n stat 2>&1 | awk '/Length \(seconds\)/ {print $3}')
awk -v s="${seconds:-0}" 'BEGIN { exit !(s > 0.99 && s < 1.01) }' ||
  fail "sox | wav2voi | voi2wav | sox: ${seconds:-no} seconds, not 1"
echo "package: the unpacked programs run; a WAV file converted and rendered back"

# --- the manual pages ------------------------------------------------------------

pages=0
for page in "$root$prefix"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  pages=$((pages + 1))
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/page.err"
  status=$?
  [ "$status" -eq 0 ] && [ ! -s "$scratch/page.err" ] ||
    fail "man $name: status $status, warnings: $(head -c 400 "$scratch/page.err" | tr '\n' '|')"
  grep -q "^NAME" "$scratch/page.txt" && grep -qE "^ *$name +- " "$scratch/page.txt" ||
    fail "man $name shows no NAME section for $name"
done
zcat "$root$prefix/share/man/man1/malvix.1.gz" | grep -qF "malvix $prefix/share/malvix/ZAR.VOI" ||
  fail "man malvix does not name the installed demo"
echo "package: $pages manual pages rendered"

# --- the desktop -----------------------------------------------------------------

desktop="$root$prefix/share/applications/malvix.desktop"
validation=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$validation" ] ||
  fail "desktop-file-validate: $validation"
grep -qx 'Exec=malvix %f' "$desktop" || fail "the desktop entry does not run 'malvix %f'"
mimetypes=$(sed -n 's/^MimeType=//p' "$desktop")
for type in audio/x-malvix-voice audio/x-wav audio/flac audio/ogg audio/x-vorbis+ogg audio/x-aiff; do
  [[ ";$mimetypes" == *";$type;"* ]] || fail "the desktop entry does not open $type: $mimetypes"
done
metainfo="$root$prefix/share/metainfo/io.github.malvix.malvix.metainfo.xml"
validation=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
  fail "appstreamcli validate: $validation"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the AppStream metadata has no release $version"
grep -qx 'Icon=malvix' "$desktop" || fail "the desktop entry has not the icon malvix"
mkdir -p "$scratch/mime/packages"
cp "$root$prefix/share/mime/packages/malvix.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" >"$scratch/mime.log" 2>&1 ||
  fail "update-mime-database: $(head -c 400 "$scratch/mime.log")"
grep -qx 'audio/x-malvix-voice:\*\.voi' "$scratch/mime/globs" 2>/dev/null ||
  fail "shared-mime-info does not take *.voi as audio/x-malvix-voice"
grep -q '<comment>' "$scratch/mime/audio/x-malvix-voice.xml" 2>/dev/null ||
  fail "the voice file type has no comment"
xmllint --noout "$root$prefix/share/icons/hicolor/scalable/apps/malvix.svg" 2>"$scratch/svg.err" &&
  grep -q '<svg' "$root$prefix/share/icons/hicolor/scalable/apps/malvix.svg" ||
  fail "the icon is not well-formed SVG: $(head -c 300 "$scratch/svg.err")"
echo "package: the desktop entry, the voice file type and the icon check out"

if [ "$failures" -ne 0 ]; then
  echo "package: $failures check(s) failed" >&2
  exit 1
fi
echo "package: all checks passed"
