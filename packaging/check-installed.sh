#!/usr/bin/env bash
# Run by check-deb.sh inside a throwaway root: installs Ventoria's package with dpkg, checks
# what its maintainer scripts did, then removes and purges it and checks again.
set -euo pipefail

deb="$1"
folder=/opt/ventoria
fail() { echo "check-installed: FAIL: $*" >&2; exit 1; }
say() { echo "check-installed: $*"; }
as_ventoria() { setpriv --reuid=ventoria --regid=ventoria --init-groups -- "$@"; }

dpkg -i "$deb" || fail "dpkg -i"
dpkg-query -W -f='${Status}\n' ventoria | grep -qx "install ok installed" || fail "not installed"

getent passwd ventoria >/dev/null || fail "no user ventoria"
[ "$(getent passwd ventoria | cut -d: -f6,7)" = "$folder:/usr/sbin/nologin" ] ||
    fail "user ventoria: $(getent passwd ventoria)"
[ "$(id -u ventoria)" -lt 1000 ] || fail "ventoria is not a system user"
for d in "$folder" "$folder/img"; do
    [ "$(stat -c '%U:%G %a' "$d")" = "root:ventoria 1775" ] || fail "$d is $(stat -c '%U:%G %a' "$d")"
    dpkg-statoverride --list "$d" >/dev/null || fail "no statoverride for $d"
done
[ "$(readlink /etc/systemd/system/multi-user.target.wants/ventoria.service)" = \
    /lib/systemd/system/ventoria.service ] || fail "the service is not enabled"
[ -f "$folder/pacchetto-debian" ] || fail "no marker file"
[ ! -e "$folder/citta.wav" ] || fail "a citta.wav came with the package"
say "installed: user ventoria, $folder and img/ root:ventoria 1775, service enabled"

# The service writes its own files, and cannot replace the package's.
as_ventoria sh -c "echo prova > $folder/errori.log && echo x > $folder/Opzioni.ini.tmp &&
    mv $folder/Opzioni.ini.tmp $folder/Opzioni.ini && echo icona > $folder/img/icona-scaricata.gif" ||
    fail "the service user cannot write its files"
for f in "$folder/Ventoria" "$folder/incorso.gif" "$folder/img/avviso.png" "$folder/temp/T0.WAV"; do
    if as_ventoria mv "$f" "$f.spostato" 2>/dev/null; then fail "the service user could move $f"; fi
    if as_ventoria rm -f "$f" 2>/dev/null && [ ! -e "$f" ]; then fail "the service user could delete $f"; fi
    if as_ventoria sh -c "echo x > '$f'" 2>/dev/null; then fail "the service user could write $f"; fi
done
say "the service user writes its own files and cannot touch the package's"

dpkg -r ventoria || fail "dpkg -r"
[ ! -e "$folder/Ventoria" ] || fail "$folder/Ventoria left after removal"
[ -f "$folder/Opzioni.ini" ] || fail "the sysop's options went with the removal"
[ "$(readlink /etc/systemd/system/ventoria.service)" = /dev/null ] || fail "the service is not masked after removal"
say "removed: the program is gone, the sysop's files stay, the service is masked"

dpkg -P ventoria || fail "dpkg -P"
[ ! -e "$folder" ] || fail "$folder left after purge"
if dpkg-statoverride --list "$folder" >/dev/null; then fail "statoverride left after purge"; fi
[ ! -e /etc/systemd/system/ventoria.service ] || fail "the mask is left after purge"
[ ! -e /etc/systemd/system/multi-user.target.wants/ventoria.service ] || fail "the enable link is left after purge"
say "purged: nothing of the package is left but the system user"
