#!/usr/bin/env bash
# The Debian packages of a build, checked and then extracted into a temporary root and run from
# there: the app's demo finds its assets beside itself, the window app stores under the user's data
# folder, the service answers, every program says the package's version.
#   extracted-packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/snowtrot-packages-XXXXXX")
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$root/debs" > "$root/cpack.log") || { cat "$root/cpack.log"; fail "cpack"; }
app_deb=$(ls "$root"/debs/snowtrot_*.deb)
service_deb=$(ls "$root"/debs/snowtrot-service_*.deb)
version=$(dpkg-deb -f "$app_deb" Version)
[ "$(dpkg-deb -f "$service_deb" Version)" = "$version" ] || fail "the two packages carry different versions"
dpkg-deb -f "$service_deb" Depends | grep -q "snowtrot (= $version)" || fail "the service does not depend on its assets"
for deb in "$app_deb" "$service_deb"; do
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "$(basename "$deb") declares no library dependencies"
done
if command -v lintian > /dev/null; then
  lintian --fail-on error "$app_deb" "$service_deb" 2>/dev/null | grep '^E:' && fail "lintian reports errors"
fi

fs="$root/fs"
dpkg-deb -x "$app_deb" "$fs"
dpkg-deb -x "$service_deb" "$fs"

# The menu entry, its metadata and the icons it names, at every size.
desktop="$fs/usr/share/applications/app.snowtrot.Snowtrot.desktop"
desktop-file-validate "$desktop" || fail "the desktop entry"
appstreamcli validate --no-net --pedantic "$fs/usr/share/metainfo/app.snowtrot.Snowtrot.metainfo.xml" > "$root/appstream.log" \
  || { cat "$root/appstream.log"; fail "the AppStream metadata"; }
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 24 32 48 64 128 256 512; do
  file "$fs/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" | grep -q "PNG image data, $size x $size" \
    || fail "no ${size}x${size} icon"
done
[ ! -e "$fs/usr/share/snowtrot/icons" ] || fail "the icons are packaged twice"

# The service's units: their own user, state in /var/lib/snowtrot, a sandbox systemd rates safe.
for unit in snowtrot-service snowtrot-render; do
  file="$fs/usr/lib/systemd/system/$unit.service"
  grep -qx 'User=snowtrot' "$file" && grep -qx 'StateDirectory=snowtrot' "$file" || fail "$unit runs as its own user"
  if command -v systemd-analyze > /dev/null; then
    systemd-analyze security --offline=yes --root="$fs" --threshold=25 "$unit.service" > "$root/security.log" 2>&1 \
      || { cat "$root/security.log"; fail "$unit's sandbox"; }
  fi
done

# Every program says the package's version.
for program in snowtrot snowtrot-service snowtrot-render; do
  said=$("$fs/usr/bin/$program" --version)
  [ "$said" = "$program $version" ] || fail "$program --version says \"$said\", the package $version"
done

# Options that do not parse are refused before anything runs: a clear message, exit status 2.
while IFS='|' read -r arguments message; do
  status=0
  # shellcheck disable=SC2086
  "$fs/usr/bin/snowtrot" $arguments > /dev/null 2> "$root/refusal.log" || status=$?
  [ "$status" = 2 ] && grep -qF -e "$message" "$root/refusal.log" || fail "snowtrot $arguments: status $status, $(cat "$root/refusal.log")"
done << 'TABLE'
--bogus|not expected: --bogus
a-word|not expected: a-word
--device|--device: 1 required
--device nope|no device profile called nope
--demo out --storage|--storage: 1 required
TABLE

# The app finds its assets beside itself, not in the build that made it.
"$fs/usr/bin/snowtrot" --help | grep -qF "(default $fs/usr/share/snowtrot)" || fail "the app looks for its assets elsewhere"
HOME="$root/home" "$fs/usr/bin/snowtrot" --demo "$root/demo" > "$root/demo.log" 2>&1 \
  || { tail -20 "$root/demo.log"; fail "the extracted app's demo"; }
[ -s "$root/demo/dance.mp4" ] && [ -s "$root/demo/index.html" ] || fail "the demo wrote no dance"

# The window app keeps its files in the user's data folder.
if command -v xvfb-run > /dev/null; then
  HOME="$root/home" XDG_DATA_HOME="$root/home/data" timeout -s INT 4 \
    xvfb-run -a "$fs/usr/bin/snowtrot" > "$root/window.log" 2>&1 || true
  [ -d "$root/home/data/Snowtrot" ] || { tail -20 "$root/window.log"; fail "no storage in the user's data folder"; }
fi

# The service from the extracted root answers on loopback.
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c 32 > "$root/secret"
chmod 600 "$root/secret"
"$fs/usr/bin/snowtrot-service" --secret-file "$root/secret" --data "$root/service" --port 0 \
  > "$root/service.out" 2> "$root/service.log" &
service_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$root/service.out" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$root/service.log"; fail "the service stopped"; }
  sleep 0.1
done
url=$(sed -n 's/^listening on //p' "$root/service.out")
[ -n "$url" ] || fail "the service never listened"
page=$(curl -s --max-time 5 "$url/view/0123456789abcdef0123456789abcdef")
grep -q 'This dance does not exist.' <<< "$page" || fail "the service's page: $page"
echo "packages $version: checked and run from $fs"
