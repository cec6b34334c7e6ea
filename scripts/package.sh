#!/usr/bin/env bash
# Builds the Debian package of Tickwell and checks it: the package
# (build-package/package/tickwell_VERSION_ARCH.deb) is what
# `apt install ./tickwell_*.deb` takes. Needs no network.
#
#   scripts/package.sh                       Release build in build-package/,
#                                            without tests and benchmarks
#   TICKWELL_BUILD_DIR=build scripts/package.sh   package an existing build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TICKWELL_BUILD_DIR:-$root/build-package}

"$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DTICKWELL_BUILD_TESTS=OFF -DTICKWELL_BUILD_BENCH=OFF >/dev/null
else
  cmake -S "$root" -B "$build" >/dev/null
fi
# CPack installs the whole project, so it builds all of it first.
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/package/tickwell_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

debs=("$build"/package/tickwell_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: no single .deb in $build/package" >&2; exit 1; }
deb=${debs[0]}

fail() { echo "package.sh: $*" >&2; exit 1; }
field() { dpkg-deb --field "$deb" "$1"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
metainfo=$(cd "$build/dist" && ls -- *.metainfo.xml)
app_id=${metainfo%.metainfo.xml}
[ -n "$version" ] && [ -n "$app_id" ] || fail "cannot read the project version or id"

[ "$(field Package)" = tickwell ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
# The dependencies come from the libraries the program links; the platform
# plugin and Qt's translations are the ones added by hand.
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libcurl4 libsqlite3-0 qt6-qpa-plugins qt6-translations-l10n; do
  grep -qxF -- "$p" <<<"$names" || fail "Depends lacks $p: $depends"
done

# Exactly these files, all under /usr: dpkg removes what it installed, so
# nothing else can be left behind.
expected=$(
  {
    echo ./usr/bin/tickwell
    echo "./usr/share/applications/$app_id.desktop"
    echo "./usr/share/metainfo/$app_id.metainfo.xml"
    echo ./usr/share/icons/hicolor/scalable/apps/tickwell.svg
    for size in 16 22 24 32 48 64 128 256; do
      echo "./usr/share/icons/hicolor/${size}x${size}/apps/tickwell.png"
    done
  } | sort
)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$actual" = "$expected" ] || fail "unexpected contents:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ -z "$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | grep -v '^d' | awk '$2 != "root/root"')" ] ||
  fail "files not owned by root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
desktop-file-validate "$scratch/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$scratch/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null
! readelf -S "$scratch/usr/bin/tickwell" | grep -q '\.debug_info' || fail "the program is not stripped"
echo "$deb"
