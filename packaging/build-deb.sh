#!/usr/bin/env bash
# Builds Ventoria's two Debian packages from a configured and built tree:
#
#   packaging/build-deb.sh BUILD_DIR OUT_DIR
#
#   ventoria-servizio  the node service, without Qt: what `cmake --install` lays out in
#                      /opt/ventoria for the install component "servizio" (ventoria-headless, the
#                      pictures, the voice set, the downloader's links, the node software's files),
#                      the systemd unit, the maintainer scripts that make the system user and
#                      enable the service, the docs and ventoria-headless(8).
#   ventoria           the window: the component "finestra" (the Qt programs Ventoria and
#                      aggiorna_brezzolo) and their manual pages; it depends on ventoria-servizio
#                      of the same version. Not built when the tree has no Qt programs.
#
# The city's clip is left out: a packaged installation learns its city at the first start and
# records citta.wav then. The marker file pacchetto-debian tells the programs that a package
# installed the folder; it names ventoria-servizio, which holds the folder's files. The
# dependencies are the shared libraries found by dpkg-shlibdeps for each package, and the
# programs Ventoria starts. The build folder must have been configured with Debian's hardening
# flags (cmake/DebianBuildFlags.cmake). The voice set recorded for the package is kept in
# BUILD_DIR/pacchetto-voci, so that the next package is built in seconds. Prints the path of
# each .deb on a line of its own, last.
set -euo pipefail

[ $# -eq 2 ] || { echo "uso: $(basename "$0") BUILD_DIR OUT_DIR" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
prefix=/opt/ventoria
servizio=ventoria-servizio
finestra=ventoria
# The first version of the two packages: before it one package, ventoria, held every file.
divisione=1.0.2024-1~

die() { echo "build-deb: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

[ -f "$build/CMakeCache.txt" ] || die "$build is not a configured build folder"
[ "$(cache_value CMAKE_INSTALL_PREFIX)" = "$prefix" ] ||
    die "CMAKE_INSTALL_PREFIX is $(cache_value CMAKE_INSTALL_PREFIX): the package installs into $prefix"
[ -n "$(cache_value VENTORIA_HARDENING_FLAGS)" ] ||
    die "$build was configured without Debian's hardening flags: VENTORIA_HARDENING=ON, dpkg-dev installed, no sanitizer"
upstream="$(cache_value CMAKE_PROJECT_VERSION)"
[ -n "$upstream" ] || die "no project version in $build/CMakeCache.txt"
# The package's version is the changelog's: the project's version, and a revision of the packaging.
version="$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$here/debian/changelog")"
[ "${version%-*}" = "$upstream" ] ||
    die "packaging/debian/changelog is for $version, the tree is $upstream: add an entry"
arch="$(dpkg --print-architecture)"
# A version with a revision is not native: Debian calls the packaging's changelog changelog.Debian.
changelog_name=changelog.gz
if [ "$version" != "${version%-*}" ]; then changelog_name=changelog.Debian.gz; fi

work="$(mktemp -d "$build/pacchetto.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# lay_out PACKAGE COMPONENT: the component's installation in the package's root folder.
lay_out() {
    DESTDIR="$work/$1" cmake --install "$build" --component "$2" >"$work/install-$2.log" 2>&1 ||
        { cat "$work/install-$2.log" >&2; die "cmake --install --component $2 failed"; }
}

# The service. The voice set of the last package, with its times: the recorder keeps the clips
# that are still up to date.
root="$work/$servizio"
folder="$root$prefix"
mkdir -p "$folder"
voices="$build/pacchetto-voci"
voice_dirs=(prev temp umidita cielo mare vento)
if [ -d "$voices" ]; then cp -a "$voices/." "$folder/"; fi
lay_out "$servizio" servizio
[ -x "$folder/ventoria-headless" ] || die "the installation has no ventoria-headless"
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
printf '%s\n' "$servizio" >"$folder/pacchetto-debian"
install -D -m 644 "$here/ventoria.service" "$root/lib/systemd/system/ventoria.service"

# The window, when the tree builds it.
packages=("$servizio")
mkdir -p "$work/$finestra"
lay_out "$finestra" finestra
if [ -x "$work/$finestra$prefix/Ventoria" ]; then
    packages+=("$finestra")
else
    echo "build-deb: NOTE: no Ventoria in the installation (a tree without Qt): only $servizio is built" >&2
fi

for package in "${packages[@]}"; do
    root="$work/$package"
    # Manual pages: cmake --install puts them into the program folder; the package gives them
    # to man(1), compressed.
    if [ -d "$root$prefix/share/man" ]; then
        mkdir -p "$root/usr/share"
        mv "$root$prefix/share/man" "$root/usr/share/man"
        rmdir --ignore-fail-on-non-empty "$root$prefix/share"
        find "$root/usr/share/man" -type f -exec gzip -9n {} +
    fi
    doc="$root/usr/share/doc/$package"
    install -D -m 644 "$here/debian/copyright" "$doc/copyright"
    gzip -9n <"$here/debian/changelog" >"$doc/$changelog_name"
    install -D -m 644 "$here/debian/$package.lintian-overrides" "$root/usr/share/lintian/overrides/$package"
done
for page in "$source_dir/README.md" "$source_dir"/docs/*.md; do
    compressed="$work/$servizio/usr/share/doc/$servizio/$(basename "$page").gz"
    gzip -9n <"$page" >"$compressed"
done

# Permissions as dpkg expects them; the debugging symbols stay in the build folder.
declare -A elf_files
for package in "${packages[@]}"; do
    root="$work/$package"
    find "$root" -type d -exec chmod 755 {} +
    find "$root" -type f -exec chmod go-w {} +
    elf=()
    while IFS= read -r -d '' f; do
        if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then
            strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
            elf+=("$f")
        fi
    done < <(find "$root" -type f -print0)
    [ ${#elf[@]} -gt 0 ] || die "no program in $package"
    elf_files[$package]="$(printf '%s\n' "${elf[@]}")"
done

# Shared libraries: dpkg-shlibdeps reads a control file of its own, naming both packages.
mkdir -p "$work/debian"
{
    printf 'Source: %s\n' "$finestra"
    for package in "${packages[@]}"; do printf '\nPackage: %s\nArchitecture: any\n' "$package"; done
} >"$work/debian/control"
declare -A shlibs
for package in "${packages[@]}"; do
    mapfile -t elf <<<"${elf_files[$package]}"
    shlibs[$package]="$(cd "$work" && dpkg-shlibdeps -O "${elf[@]/#/-e}" 2>"$work/shlibdeps.log" |
        sed -n 's/^shlibs:Depends=//p')" || { cat "$work/shlibdeps.log" >&2; die "dpkg-shlibdeps failed for $package"; }
    [ -n "${shlibs[$package]}" ] || die "dpkg-shlibdeps found no library for $package"
done
rm -rf "$work/debian"

# control ROOT PACKAGE FIELDS...: the package's control file, with its size and the common fields.
control() {
    local root="$1" package="$2"
    shift 2
    local size
    size="$(du -sk --apparent-size "$root" | cut -f1)"
    mkdir -p "$root/DEBIAN"
    {
        printf 'Package: %s\nVersion: %s\nArchitecture: %s\n' "$package" "$version" "$arch"
        printf 'Maintainer: Ventoria <ventoria@ventoria.example.org>\n'
        printf 'Installed-Size: %s\n' "$size"
        printf '%s\n' "$@"
        printf 'Section: hamradio\nPriority: optional\nHomepage: https://www.ventoria.example.org\n'
    } >"$root/DEBIAN/control"
}

root="$work/$servizio"
control "$root" "$servizio" \
    "Depends: ${shlibs[$servizio]}, passwd, ca-certificates, espeak-ng, sox, wget" \
    "Recommends: svxlink-server" \
    "Suggests: $finestra" \
    "Breaks: $finestra (<< $divisione)" \
    "Replaces: $finestra (<< $divisione)"
cat >>"$root/DEBIAN/control" <<EOF
Description: weather bulletins for an EchoLink link node (service)
 Ventoria downloads the Italian weather forecast of one city, keeps the coming
 hour and, on a schedule, keys the node's transmitter and speaks the forecast
 as a chain of recorded Italian voice clips.
 .
 This package is what a node without a screen installs: the program
 ventoria-headless in /opt/ventoria with the voice set and the pictures, run as
 the service ventoria.service under its own system user; the sysop watches it
 from a web page. The city's name is recorded when the sysop chooses the city
 at the first start. Updates come as new packages: the program's own updater is
 switched off. The window (package ventoria) is not needed.
EOF
for s in postinst prerm postrm; do install -m 755 "$here/debian/$servizio.$s" "$root/DEBIAN/$s"; done

if [ ${#packages[@]} -gt 1 ]; then
    root="$work/$finestra"
    control "$root" "$finestra" \
        "Depends: $servizio (= $version), ${shlibs[$finestra]}, qt6-qpa-plugins"
    cat >>"$root/DEBIAN/control" <<EOF
Description: weather bulletins for an EchoLink link node (window)
 Ventoria downloads the Italian weather forecast of one city, keeps the coming
 hour and, on a schedule, keys the node's transmitter and speaks the forecast
 as a chain of recorded Italian voice clips.
 .
 This package holds the desktop program Ventoria, which shows the forecast, the
 regional map and the settings in its own window, and its updater. It uses the
 program folder, the voice set and the service of the package ventoria-servizio.
EOF
fi

for package in "${packages[@]}"; do
    root="$work/$package"
    (cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
        xargs -0 md5sum >DEBIAN/md5sums)
    chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out/${package}_${version}_${arch}.deb" >/dev/null
done
for package in "${packages[@]}"; do echo "$out/${package}_${version}_${arch}.deb"; done
