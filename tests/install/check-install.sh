#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# every file in its place, a valid launcher and metainfo, and the installed
# program starting, finding its sounds and help page, and saving on exit.
set -euo pipefail
build=$1
src=$2
prefix=$(mktemp -d /tmp/orvandel-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

app="$prefix/libexec/orvandel"
for f in "$app/orvandel" "$app/met1.wav" "$app/met2.wav" "$app/Orvandel.html" \
         "$prefix/bin/orvandel" "$prefix/bin/orvandel-analyze" \
         "$prefix/share/man/man1/orvandel-analyze.1" \
         "$prefix/share/applications/org.orvandel.Orvandel.desktop" \
         "$prefix/share/metainfo/org.orvandel.Orvandel.metainfo.xml"; do
  [ -e "$f" ] || fail "not installed: ${f#$prefix/}"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/orvandel.png" ] || fail "no ${size}px icon"
done
[ "$(readlink -f "$prefix/bin/orvandel")" = "$(readlink -f "$app/orvandel")" ] || fail "bin/orvandel does not lead to the program"

desktop-file-validate "$prefix/share/applications/org.orvandel.Orvandel.desktop" || fail "launcher"
grep -q '^Categories=.*Audio;.*Music;' "$prefix/share/applications/org.orvandel.Orvandel.desktop" || fail "categories"
appstreamcli validate --no-net "$prefix/share/metainfo/org.orvandel.Orvandel.metainfo.xml" >/dev/null || fail "metainfo"
grep -q "^\.TH ORVANDEL-ANALYZE" "$prefix/share/man/man1/orvandel-analyze.1" || fail "man page"
# The version is written once, in the project() line, and generated from there.
version=$(sed -n 's/^project(Orvandel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
grep -q "^\.TH ORVANDEL-ANALYZE 1 .*\"Orvandel $version\"" "$prefix/share/man/man1/orvandel-analyze.1" \
  || fail "man page version"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.orvandel.Orvandel.metainfo.xml" \
  || fail "metainfo version"

"$prefix/bin/orvandel-analyze" --help | grep -q -- '--summary' || fail "orvandel-analyze --help"

# The installed program, started through its link as the launcher does. Where
# its own folder is writable (as here) the settings land beside it; the sound
# paths it saves are the defaults it found beside itself.
if [ -n "${PULSE_SERVER:-}" ]; then
  export XDG_CONFIG_HOME="$prefix/config"
  mkdir -p "$XDG_CONFIG_HOME/Orvandel"
  printf '[Tip]\nStartUp=1\n' > "$XDG_CONFIG_HOME/Orvandel/Orvandel.ini"
  QT_QPA_PLATFORM=offscreen "$prefix/bin/orvandel" &
  pid=$!
  sleep 4
  kill -0 "$pid" 2>/dev/null || fail "the installed program did not keep running"
  kill -TERM "$pid"
  wait "$pid" || true
  ini="$app/Orvandel.ini"
  [ -f "$ini" ] || ini="$XDG_CONFIG_HOME/Orvandel/Orvandel.ini"
  grep -q "^MeasureSound=$app/met2.wav$" "$ini" || fail "measure sound not found beside the program: $(cat "$ini")"
  grep -q "^OtherSound=$app/met1.wav$" "$ini" || fail "other sound not found beside the program"
  [ -f "$(sed -n 's/^MeasureSound=//p' "$ini")" ] || fail "the saved sound path does not exist"
else
  echo "no sound server: the start of the installed program is not checked"
fi
echo "install check passed"
