#!/usr/bin/env bash
# Builds Ventoria's Debian package from a configured and built tree:
#
#   packaging/build-deb.sh BUILD_DIR OUT_DIR
#
# The package holds what `cmake --install` lays out in /opt/ventoria (the programs, the
# pictures, the voice set, the node software's files), except the city's clip: a packaged
# installation learns its city at the first start and records citta.wav then. Beside that:
# the marker file that tells the program a package installed it, the systemd unit, the docs,
# the maintainer scripts, and the dependencies (shared libraries found by dpkg-shlibdeps, and
# the programs Ventoria starts). The voice set recorded for the package is kept in
# BUILD_DIR/pacchetto-voci, so that the next package is built in seconds. Prints the path of
# the .deb on its last line.
set -euo pipefail

[ $# -eq 2 ] || { echo "uso: $(basename "$0") BUILD_DIR OUT_DIR" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
prefix=/opt/ventoria
package=ventoria

die() { echo "build-deb: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

[ -f "$build/CMakeCache.txt" ] || die "$build is not a configured build folder"
[ "$(cache_value CMAKE_INSTALL_PREFIX)" = "$prefix" ] ||
    die "CMAKE_INSTALL_PREFIX is $(cache_value CMAKE_INSTALL_PREFIX): the package installs into $prefix"
version="$(cache_value CMAKE_PROJECT_VERSION)"
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"
changelog_version="$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$here/debian/changelog")"
[ "$changelog_version" = "$version" ] ||
    die "packaging/debian/changelog is for $changelog_version, the tree is $version: add an entry"
arch="$(dpkg --print-architecture)"

work="$(mktemp -d "$build/pacchetto.XXXXXX")"
trap 'rm -rf "$work"' EXIT
root="$work/root"
folder="$root$prefix"
mkdir -p "$folder"

# The voice set of the last package, with its times: the recorder keeps the clips that are
# still up to date.
voices="$build/pacchetto-voci"
voice_dirs=(prev temp umidita cielo mare vento)
if [ -d "$voices" ]; then cp -a "$voices/." "$folder/"; fi
DESTDIR="$root" cmake --install "$build" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; die "cmake --install failed"; }
[ -s "$folder/temp/T-20.WAV" ] ||
    die "the installation has no voice set: configure with VENTORIA_INSTALL_VOICES=ON"
rm -rf "$voices.new"
mkdir -p "$voices.new"
for d in "${voice_dirs[@]}"; do
    if [ -d "$folder/$d" ]; then cp -a "$folder/$d" "$voices.new/"; fi
done
rm -rf "$voices"
mv "$voices.new" "$voices"

# The city is chosen at the first start: the build's city clip is not the sysop's.
rm -f "$folder/citta.wav"
printf '%s\n' "$package" >"$folder/pacchetto-debian"

install -D -m 644 "$here/ventoria.service" "$root/lib/systemd/system/ventoria.service"
doc="$root/usr/share/doc/$package"
install -D -m 644 "$here/debian/copyright" "$doc/copyright"
gzip -9n <"$here/debian/changelog" >"$doc/changelog.gz"
for page in "$source_dir/README.md" "$source_dir"/docs/*.md; do
    name="$(basename "$page")"
    gzip -9n <"$page" >"$doc/$name.gz"
done
install -D -m 644 "$here/debian/lintian-overrides" "$root/usr/share/lintian/overrides/$package"

# Permissions as dpkg expects them; the debugging symbols stay in the build folder.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod go-w {} +
elf=()
while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
        strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
        elf+=("$f")
    fi
done < <(find "$root" -type f -print0)
[ ${#elf[@]} -gt 0 ] || die "no program in the installation"

# Shared libraries: dpkg-shlibdeps reads a control file of its own.
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$work/debian/control"
shlibs="$(cd "$work" && dpkg-shlibdeps -O "${elf[@]/#/-e}" 2>"$work/shlibdeps.log" |
    sed -n 's/^shlibs:Depends=//p')" || { cat "$work/shlibdeps.log" >&2; die "dpkg-shlibdeps failed"; }
[ -n "$shlibs" ] || die "dpkg-shlibdeps found no library"
rm -rf "$work/debian"

mkdir -p "$root/DEBIAN"
size="$(du -sk --apparent-size "$root" | cut -f1)"
cat >"$root/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: Ventoria <ventoria@ventoria.example.org>
Installed-Size: $size
Depends: $shlibs, adduser, ca-certificates, espeak-ng, sox, wget
Recommends: svxlink-server
Section: hamradio
Priority: optional
Homepage: https://www.ventoria.example.org
Description: weather bulletins for an EchoLink link node
 Ventoria downloads the Italian weather forecast of one city, shows the coming
 hour and, on a schedule, keys the node's transmitter and speaks the forecast
 as a chain of recorded Italian voice clips.
 .
 The package installs Ventoria into /opt/ventoria and runs it as the service
 ventoria.service under its own system user; the sysop watches it from a web
 page. The city's name is recorded when the sysop chooses the city at the first
 start. Updates come as new packages: the program's own updater is switched off.
EOF
for s in postinst prerm postrm; do install -m 755 "$here/debian/$s" "$root/DEBIAN/$s"; done
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb="$out/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
