#!/usr/bin/env bash
# Checks Ventoria's Debian package.
#
#   packaging/check-deb.sh contents DEB [--headless-missing-ok]
#       what the package holds and declares, its maintainer scripts (shellcheck), its unit
#       (systemd-analyze verify against the package's own files), lintian (no error)
#   packaging/check-deb.sh install DEB
#       installs, removes and purges it with dpkg in a throwaway root: an overlay of this
#       machine's root folder in a mount namespace of its own, so that nothing of the
#       machine changes. Needs root; exits 77 (skipped) without it.
#
# --headless-missing-ok: the tree does not build the headless program yet; the unit's
# ExecStart is then checked against a stand-in file (said on the output).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "check-deb: FAIL: $*" >&2; exit 1; }
say() { echo "check-deb: $*"; }

[ $# -ge 2 ] || { echo "uso: $(basename "$0") contents|install DEB [--headless-missing-ok]" >&2; exit 2; }
mode="$1"
deb="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
headless_missing_ok=0
[ "${3:-}" = "--headless-missing-ok" ] && headless_missing_ok=1
[ -f "$deb" ] || fail "no package $deb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

contents() {
    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' >"$work/files"
    for f in /opt/ventoria/Ventoria /opt/ventoria/aggiorna_brezzolo /opt/ventoria/wget119 /opt/ventoria/wget \
        /opt/ventoria/pacchetto-debian /opt/ventoria/incorso.gif /opt/ventoria/mappareg.wav \
        /opt/ventoria/cartina/confini-regioni.txt /opt/ventoria/cartina/LICENZA-confini.md \
        /opt/ventoria/img/avviso.png /opt/ventoria/temp/T-20.WAV /opt/ventoria/temp/T50.WAV \
        /opt/ventoria/vento/psse.wav /lib/systemd/system/ventoria.service \
        /usr/share/doc/ventoria/copyright /usr/share/doc/ventoria/changelog.gz \
        /usr/share/doc/ventoria/install.md.gz /usr/share/lintian/overrides/ventoria; do
        grep -qixF "$f" "$work/files" || fail "the package has no $f"
    done
    ! grep -qxF /opt/ventoria/citta.wav "$work/files" || fail "the package holds the build's citta.wav"
    for f in installazione.ini Opzioni.ini errori.log; do
        ! grep -qxF "/opt/ventoria/$f" "$work/files" || fail "the package holds the sysop's $f"
    done
    say "contents: $(wc -l <"$work/files") paths, the program, the voice set, the unit, the docs"

    local depends recommends
    depends="$(dpkg-deb -f "$deb" Depends)"
    recommends="$(dpkg-deb -f "$deb" Recommends)"
    for d in libc6 libsodium23 libsndfile1 adduser wget espeak-ng sox; do
        grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
    done
    grep -qx svxlink-server <<<"$recommends" || fail "Recommends is \"$recommends\""
    say "Depends: $depends"

    mkdir -p "$work/control" "$work/root"
    dpkg-deb -e "$deb" "$work/control"
    for s in postinst prerm postrm; do
        [ -x "$work/control/$s" ] || fail "no executable $s"
        sh -n "$work/control/$s" || fail "$s: syntax"
        shellcheck -s sh "$work/control/$s" || fail "$s: shellcheck"
    done
    grep -q 'adduser --system' "$work/control/postinst" || fail "postinst makes no system user"
    say "maintainer scripts: postinst prerm postrm pass sh -n and shellcheck"

    # The unit against the package's own files, with this machine's units beside it.
    dpkg-deb -x "$deb" "$work/root"
    mkdir -p "$work/root/lib/systemd/system"
    cp -an /lib/systemd/system/. "$work/root/lib/systemd/system/"
    local exec
    exec="$(sed -n 's/^ExecStart=//p' "$work/root/lib/systemd/system/ventoria.service")"
    if [ ! -x "$work/root$exec" ]; then
        [ $headless_missing_ok -eq 1 ] || fail "the unit starts $exec, which the package does not hold"
        say "NOTE: $exec is not built in this tree yet: verified against a stand-in file"
        printf '#!/bin/sh\n' >"$work/root$exec"
        chmod 755 "$work/root$exec"
    fi
    systemd-analyze verify --root="$work/root" /lib/systemd/system/ventoria.service ||
        fail "systemd-analyze verify"
    say "unit: systemd-analyze verify passes"

    lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || {
        cat "$work/lintian" >&2
        fail "lintian reports errors"
    }
    say "lintian: no error ($(grep -c '^W:' "$work/lintian" || true) warnings)"
    sed 's/^/    /' "$work/lintian"
}

install_in_throwaway_root() {
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
        say "SKIP: installing in a throwaway root needs root and unshare"
        exit 77
    fi
    mkdir -p "$work/upper" "$work/overlay" "$work/merged"
    cp "$deb" "$work/ventoria.deb"
    cp "$here/check-installed.sh" "$work/check-installed.sh"
    # shellcheck disable=SC2016 # the inner script takes the folder as $1
    unshare --mount --propagation private bash -euo pipefail -c '
        w="$1"
        mount -t overlay overlay -o "lowerdir=/,upperdir=$w/upper,workdir=$w/overlay" "$w/merged"
        mount --rbind /dev "$w/merged/dev"
        mount -t proc proc "$w/merged/proc"
        mount -t tmpfs tmpfs "$w/merged/tmp"
        mount -t tmpfs tmpfs "$w/merged/run"
        cp "$w/ventoria.deb" "$w/check-installed.sh" "$w/merged/tmp/"
        chroot "$w/merged" bash /tmp/check-installed.sh /tmp/ventoria.deb
    ' check-deb "$work"
}

case "$mode" in
    contents) contents ;;
    install) install_in_throwaway_root ;;
    *) fail "unknown check $mode" ;;
esac
