#!/usr/bin/env bash
# Checks Ventoria's two Debian packages, ventoria-servizio (the node service) and ventoria
# (the window).
#
#   packaging/check-deb.sh contents SERVIZIO.deb VENTORIA.deb
#       what each package holds and declares (the service depends on no Qt library, the window on
#       the service of its own version), the hardening of every program (readelf and
#       hardening-check), the manual pages, --help and --version of every program, the
#       maintainer scripts (shellcheck), the unit (systemd-analyze verify against the package's
#       own files), lintian (no error, no warning)
#   packaging/check-deb.sh install SERVIZIO.deb VENTORIA.deb
#       installs, reinstalls, removes and purges them with dpkg in a root folder of the test's
#       own (dpkg --root, the maintainer scripts under DPKG_ROOT), then upgrades a stand-in of
#       the one package of before to the two; shows that nothing of this machine changed. Needs
#       root; exits 77 (skipped) without it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "check-deb: FAIL: $*" >&2; exit 1; }
say() { echo "check-deb: $*"; }

[ $# -eq 3 ] || { echo "uso: $(basename "$0") contents|install SERVIZIO.deb VENTORIA.deb" >&2; exit 2; }
mode="$1"
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
deb_servizio="$(absolute "$2")"
deb_finestra="$(absolute "$3")"
for deb in "$deb_servizio" "$deb_finestra"; do [ -f "$deb" ] || fail "no package $deb"; done
[ "$(dpkg-deb -f "$deb_servizio" Package)" = ventoria-servizio ] || fail "$deb_servizio is not ventoria-servizio"
[ "$(dpkg-deb -f "$deb_finestra" Package)" = ventoria ] || fail "$deb_finestra is not ventoria"
version="$(dpkg-deb -f "$deb_servizio" Version)"
[ "$(dpkg-deb -f "$deb_finestra" Version)" = "$version" ] || fail "the two packages have different versions"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
folder=/opt/ventoria

# has_line FILE LINE: FILE has LINE, whole (letter case aside: the voice set spells clips both ways).
has_line() { grep -qixF -- "$2" "$1"; }
# depends_on FIELD PACKAGE: the relation field names PACKAGE (with or without a version).
depends_on() { grep -qE "(^|, )$2( |,|$)" <<<"$1"; }

contents() {
    local package deb
    for package in ventoria-servizio ventoria; do
        if [ "$package" = ventoria ]; then deb="$deb_finestra"; else deb="$deb_servizio"; fi
        dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' >"$work/$package.files"
        mkdir -p "$work/$package"
        dpkg-deb -x "$deb" "$work/$package"
        dpkg-deb -e "$deb" "$work/$package.control"
    done

    # What each package holds, and what it must leave to the other or to the sysop.
    local f
    for f in $folder/ventoria-headless $folder/wget119 $folder/wget $folder/pacchetto-debian \
        $folder/incorso.gif $folder/mappareg.wav $folder/cartina/confini-regioni.txt \
        $folder/cartina/LICENZA-confini.md $folder/img/avviso.png $folder/temp/T-20.WAV \
        $folder/temp/T50.WAV $folder/vento/psse.wav $folder/share/svxlink/ventoria.tcl \
        /lib/systemd/system/ventoria.service /usr/share/man/man8/ventoria-headless.8.gz \
        /usr/share/doc/ventoria-servizio/copyright /usr/share/doc/ventoria-servizio/changelog.Debian.gz \
        /usr/share/doc/ventoria-servizio/install.md.gz /usr/share/lintian/overrides/ventoria-servizio; do
        has_line "$work/ventoria-servizio.files" "$f" || fail "ventoria-servizio has no $f"
    done
    for f in $folder/Ventoria $folder/aggiorna_brezzolo /usr/share/man/man1/Ventoria.1.gz \
        /usr/share/man/man1/aggiorna_brezzolo.1.gz /usr/share/doc/ventoria/copyright \
        /usr/share/doc/ventoria/changelog.Debian.gz /usr/share/lintian/overrides/ventoria; do
        has_line "$work/ventoria.files" "$f" || fail "ventoria has no $f"
    done
    for f in $folder/citta.wav $folder/installazione.ini $folder/Opzioni.ini $folder/errori.log; do
        for package in ventoria-servizio ventoria; do
            ! has_line "$work/$package.files" "$f" || fail "$package holds $f, the sysop's own"
        done
    done
    [ "$(cat "$work/ventoria-servizio$folder/pacchetto-debian")" = ventoria-servizio ] ||
        fail "the marker file does not name ventoria-servizio"
    # Only folders are shared: dpkg refuses a file that two packages hold.
    local shared
    shared="$(cd "$work" && comm -12 <(sort ventoria-servizio.files) <(sort ventoria.files) |
        while IFS= read -r p; do [ -d "ventoria$p" ] && [ ! -L "ventoria$p" ] || echo "$p"; done)"
    [ -z "$shared" ] || fail "files in both packages: $shared"
    say "contents: ventoria-servizio $(wc -l <"$work/ventoria-servizio.files") paths (the service, the voice set, the unit, the docs), ventoria $(wc -l <"$work/ventoria.files") (the window)"

    # Dependencies: the service without Qt, the window on the service of its own version.
    local depends
    depends="$(dpkg-deb -f "$deb_servizio" Depends)"
    for d in libc6 libsodium23 libsndfile1 passwd wget espeak-ng sox ca-certificates; do
        depends_on "$depends" "$d" || fail "ventoria-servizio's Depends lacks $d: $depends"
    done
    if grep -qi qt <<<"$depends"; then fail "ventoria-servizio depends on Qt: $depends"; fi
    [ "$(dpkg-deb -f "$deb_servizio" Recommends)" = svxlink-server ] || fail "ventoria-servizio's Recommends"
    for field in Breaks Replaces; do
        grep -qE '^ventoria \(<< [^)]+\)$' <<<"$(dpkg-deb -f "$deb_servizio" "$field")" ||
            fail "ventoria-servizio's $field does not take over from the one package of before"
    done
    say "ventoria-servizio Depends: $depends"
    while IFS= read -r -d '' f; do
        if readelf -d "$f" 2>/dev/null | grep -i 'NEEDED.*qt'; then fail "$f (ventoria-servizio) links Qt"; fi
    done < <(find "$work/ventoria-servizio" -type f -print0)
    say "ventoria-servizio: no program links a Qt library"
    depends="$(dpkg-deb -f "$deb_finestra" Depends)"
    grep -qE "(^|, )ventoria-servizio \(= $version\)(,|$)" <<<"$depends" ||
        fail "ventoria does not depend on ventoria-servizio (= $version): $depends"
    for d in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libc6; do
        depends_on "$depends" "$d" || fail "ventoria's Depends lacks $d: $depends"
    done
    say "ventoria Depends: $depends"

    # Every program (every executable file, a script as well): with a manual page in its
    # package, answering --help and --version; a compiled one built with Debian's hardening flags.
    local programs=() elf name page
    for package in ventoria-servizio ventoria; do
        while IFS= read -r -d '' elf; do
            if [ "$(head -c 4 "$elf" | od -An -c | tr -d ' ')" = '177ELF' ]; then check_hardening "$elf"; fi
            name="$(basename "$elf")"
            page="$(ls "$work/$package"/usr/share/man/man[18]/"$name".[18].gz 2>/dev/null || true)"
            [ -n "$page" ] || fail "$name has no manual page in $package"
            programs+=("$name=$elf")
        done < <(find "$work/$package$folder" -type f -perm -u+x -print0)
    done
    [ ${#programs[@]} -ge 3 ] || fail "only ${#programs[@]} programs in the packages"
    if command -v hardening-check >/dev/null; then
        say "hardening: readelf and hardening-check pass for ${programs[*]%%=*}"
    else
        say "hardening: readelf passes for ${programs[*]%%=*} (NOTE: hardening-check, package devscripts, is missing)"
    fi
    bash "$here/check-programs.sh" help-version "${version%-*}" "${programs[@]}"
    bash "$here/check-programs.sh" man "${version%-*}" "$work/ventoria-servizio/usr/share/man" "$work/ventoria/usr/share/man"

    # Maintainer scripts: the service's only.
    for s in postinst prerm postrm; do
        [ -x "$work/ventoria-servizio.control/$s" ] || fail "ventoria-servizio has no executable $s"
        sh -n "$work/ventoria-servizio.control/$s" || fail "$s: syntax"
        shellcheck -s sh "$work/ventoria-servizio.control/$s" || fail "$s: shellcheck"
        [ ! -e "$work/ventoria.control/$s" ] || fail "ventoria has a $s"
    done
    grep -q 'useradd .*--system' "$work/ventoria-servizio.control/postinst" || fail "postinst makes no system user"
    say "maintainer scripts: postinst prerm postrm pass sh -n and shellcheck"

    # The unit against the package's own files, with this machine's units beside it.
    local root="$work/ventoria-servizio" exec
    mkdir -p "$root/lib/systemd/system"
    cp -an /lib/systemd/system/. "$root/lib/systemd/system/"
    exec="$(sed -n 's/^ExecStart=//p' "$root/lib/systemd/system/ventoria.service")"
    [ -x "$root$exec" ] || fail "the unit starts $exec, which the package does not hold"
    # Its man: page in Documentation= is looked up by man(1), among the package's own pages.
    MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" /lib/systemd/system/ventoria.service ||
        fail "systemd-analyze verify"
    say "unit: systemd-analyze verify passes, its manual page included"

    lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb_servizio" "$deb_finestra" >"$work/lintian" 2>&1 || {
        cat "$work/lintian" >&2
        fail "lintian reports errors or warnings"
    }
    say "lintian: no error, no warning ($(grep -c '^[IPN]:' "$work/lintian" || true) lines of information)"
    sed 's/^/    /' "$work/lintian"
}

# check_hardening ELF: position-independent, full RELRO (read-only relocations, bound at once),
# stack protector and fortified functions, as hardening-check sees them.
check_hardening() {
    local elf="$1" name
    name="$(basename "$elf")"
    readelf -h "$elf" | grep -qE 'Type:[[:space:]]+DYN' || fail "$name is not position-independent"
    readelf -d "$elf" | grep -q 'FLAGS_1.*PIE' || fail "$name is not marked PIE"
    readelf -lW "$elf" | grep -q 'GNU_RELRO' || fail "$name has no RELRO segment"
    readelf -d "$elf" | grep -qE '\(FLAGS\).*BIND_NOW|\(BIND_NOW\)|FLAGS_1.*NOW' || fail "$name is not bound at once (BIND_NOW)"
    readelf --dyn-syms -W "$elf" >"$work/symbols"
    grep -q ' __stack_chk_fail' "$work/symbols" || fail "$name has no stack protector"
    grep -qE ' __[a-z_]+_chk(@|$)' "$work/symbols" || fail "$name calls no fortified function"
    if command -v hardening-check >/dev/null; then
        hardening-check "${hardening_options[@]}" "$elf" >"$work/hardening" 2>&1 ||
            { cat "$work/hardening" >&2; fail "hardening-check $name"; }
    fi
}
# hardening-check asks for control-flow protection (-fcf-protection) too, which Debian 12's
# dpkg-buildflags does not give with hardening=+all (later versions do, as the feature "branch"):
# it is asked for when the build's dpkg-buildflags gives it.
hardening_options=()
if ! DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --query-features hardening | grep -qx 'Feature: branch'; then
    hardening_options+=(--nocfprotection)
fi

# The places this machine keeps what the packages would change: none may differ after the test.
machine_state() {
    echo "/opt/ventoria:"
    if [ -e /opt/ventoria ]; then find /opt/ventoria -printf '%p %U:%G %m %s %T@\n' | sort; else echo "(none)"; fi
    for f in /etc/passwd /etc/group /etc/shadow /etc/gshadow; do
        echo "$f:"; grep '^ventoria:' "$f" || true; grep '^svxlink:' "$f" || true
    done
    echo "dpkg:"; dpkg-query -W -f='${Package} ${Version} ${Status}\n' ventoria ventoria-servizio 2>/dev/null || true
    ls /var/lib/dpkg/info/ventoria* 2>/dev/null || true
    dpkg-statoverride --list '/opt/ventoria*' 2>/dev/null || true
    echo "systemd:"
    find /etc/systemd/system /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
        /lib/systemd/system -name 'ventoria*' -printf '%p %l\n' 2>/dev/null | sort || true
}

install_in_own_root() {
    if [ "$(id -u)" -ne 0 ]; then
        say "SKIP: dpkg installs into a root folder of its own as root only"
        exit 77
    fi
    machine_state >"$work/machine-before"

    # The root: dpkg's database with this machine's installed packages (so that the dependencies
    # are met), the user databases of a fresh system with the node software's group, the rules
    # for new system users. Nothing else of this machine is copied.
    local root="$work/root"
    chmod 755 "$work"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/etc"
    # ventoria's packages, were they installed here, are not in the copy: the root starts without them.
    awk -v RS= -v ORS='\n\n' '!/^Package: ventoria(-servizio)?\n/' /var/lib/dpkg/status >"$root/var/lib/dpkg/status"
    touch "$root/var/lib/dpkg/available"
    # Those packages have no file in the root: each an empty list, as dpkg expects one.
    dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${binary:Package}\n' |
        while IFS= read -r p; do : >"$root/var/lib/dpkg/info/$p.list"; done
    printf 'root:x:0:0:root:/root:/bin/bash\n' >"$root/etc/passwd"
    printf 'root:x:0:\nsvxlink:x:995:\n' >"$root/etc/group"
    printf 'root:*:19000:0:99999:7:::\n' >"$root/etc/shadow"
    printf 'root:*::\nsvxlink:!::\n' >"$root/etc/gshadow"
    chmod 640 "$root/etc/shadow" "$root/etc/gshadow"
    cp /etc/login.defs "$root/etc/login.defs"
    local dpkg=(dpkg --root="$root" --force-script-chrootless --log="$work/dpkg.log")
    local f="$root$folder"
    # installed PACKAGE: dpkg has it installed and configured (whatever is selected for it).
    installed() { [ "$(dpkg-query --root="$root" -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }

    "${dpkg[@]}" -i "$deb_servizio" || fail "dpkg -i ventoria-servizio"
    installed ventoria-servizio || fail "ventoria-servizio is not installed"
    local entry uid gid
    entry="$(grep '^ventoria:' "$root/etc/passwd")" || fail "no user ventoria in the root"
    [ "$(cut -d: -f6,7 <<<"$entry")" = "$folder:/usr/sbin/nologin" ] || fail "user ventoria: $entry"
    uid="$(cut -d: -f3 <<<"$entry")"
    gid="$(grep '^ventoria:' "$root/etc/group" | cut -d: -f3)"
    if [ "$uid" -ge 1000 ] || [ "$gid" -ge 1000 ]; then fail "ventoria is not a system user and group: $uid:$gid"; fi
    [ "$(cut -d: -f4 <<<"$entry")" = "$gid" ] || fail "user ventoria is not in the group ventoria"
    grep -qE '^svxlink:x:995:(.*,)?ventoria(,|$)' "$root/etc/group" || fail "ventoria is not in the group svxlink"
    for d in "$f" "$f/img"; do
        [ "$(stat -c '%u:%g %a' "$d")" = "0:$gid 1775" ] || fail "$d is $(stat -c '%u:%g %a' "$d")"
        dpkg-statoverride --root="$root" --list "${d#"$root"}" >/dev/null || fail "no statoverride for $d"
    done
    [ "$(readlink "$root/etc/systemd/system/multi-user.target.wants/ventoria.service")" = \
        /lib/systemd/system/ventoria.service ] || fail "the service is not enabled"
    [ -f "$f/pacchetto-debian" ] || fail "no marker file"
    [ ! -e "$f/citta.wav" ] || fail "a citta.wav came with the package"
    say "installed ventoria-servizio: system user ventoria ($uid:$gid, also in svxlink), $folder and img/ root:ventoria 1775, service enabled"

    # The service writes its own files, and cannot replace the package's.
    as_ventoria() { setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }
    as_ventoria sh -c "echo prova > $f/errori.log && echo x > $f/Opzioni.ini.tmp &&
        mv $f/Opzioni.ini.tmp $f/Opzioni.ini && echo icona > $f/img/icona-scaricata.gif" ||
        fail "the service user cannot write its files"
    for p in "$f/ventoria-headless" "$f/incorso.gif" "$f/img/avviso.png" "$f/temp/T0.WAV"; do
        if as_ventoria mv "$p" "$p.spostato" 2>/dev/null; then fail "the service user could move $p"; fi
        if as_ventoria rm -f "$p" 2>/dev/null && [ ! -e "$p" ]; then fail "the service user could delete $p"; fi
        if as_ventoria sh -c "echo x > '$p'" 2>/dev/null; then fail "the service user could write $p"; fi
    done
    say "the service user writes its own files and cannot touch the package's"

    # The window, on the service.
    "${dpkg[@]}" -i "$deb_finestra" || fail "dpkg -i ventoria"
    installed ventoria || fail "ventoria is not installed"
    for p in Ventoria aggiorna_brezzolo; do [ -x "$f/$p" ] || fail "the window's $p is missing"; done
    if "${dpkg[@]}" -r ventoria-servizio >"$work/refused" 2>&1; then fail "ventoria-servizio went while ventoria needs it"; fi
    grep -q 'dependency problems' "$work/refused" || { cat "$work/refused" >&2; fail "the refusal was not for the dependency"; }
    installed ventoria-servizio ||
        fail "the refused removal left ventoria-servizio $(dpkg-query --root="$root" -W -f='${Status}' ventoria-servizio)"
    say "installed ventoria: $folder/Ventoria; ventoria-servizio cannot be removed under it"

    # Installed again, as an upgrade of the same version would: the scripts find what they made.
    "${dpkg[@]}" -i "$deb_servizio" || fail "dpkg -i ventoria-servizio again"
    [ "$(grep -c '^ventoria:' "$root/etc/passwd")" = 1 ] || fail "a second user ventoria"
    [ "$(grep -c '/opt/ventoria$' "$root/var/lib/dpkg/statoverride")" = 1 ] || fail "a second statoverride"
    [ "$(stat -c '%u:%g %a' "$f")" = "0:$gid 1775" ] || fail "$f after reinstalling: $(stat -c '%u:%g %a' "$f")"
    [ -f "$f/Opzioni.ini" ] || fail "the sysop's options went with the reinstallation"
    say "reinstalled ventoria-servizio: one user, one statoverride, the sysop's files kept"

    "${dpkg[@]}" -r ventoria || fail "dpkg -r ventoria"
    [ ! -e "$f/Ventoria" ] || fail "$folder/Ventoria left after removing ventoria"
    [ -x "$f/ventoria-headless" ] || fail "removing ventoria took the service's program"
    "${dpkg[@]}" -r ventoria-servizio || fail "dpkg -r ventoria-servizio"
    [ ! -e "$f/ventoria-headless" ] || fail "$folder/ventoria-headless left after removal"
    [ -f "$f/Opzioni.ini" ] || fail "the sysop's options went with the removal"
    [ "$(readlink "$root/etc/systemd/system/ventoria.service")" = /dev/null ] || fail "the service is not masked after removal"
    say "removed: the programs are gone, the sysop's files stay, the service is masked"

    "${dpkg[@]}" -P ventoria-servizio || fail "dpkg -P ventoria-servizio"
    [ ! -e "$f" ] || fail "$folder left after purge"
    if dpkg-statoverride --root="$root" --list "$folder" >/dev/null; then fail "statoverride left after purge"; fi
    [ ! -e "$root/etc/systemd/system/ventoria.service" ] || fail "the mask is left after purge"
    [ ! -e "$root/etc/systemd/system/multi-user.target.wants/ventoria.service" ] || fail "the enable link is left after purge"
    grep -q '^ventoria:' "$root/etc/passwd" || fail "the system user went with the purge"
    say "purged: nothing of the packages is left but the system user"

    # From the one package of before (a stand-in holding the same kinds of file) to the two.
    local old="$work/vecchio"
    mkdir -p "$old/DEBIAN" "$old$folder/temp" "$old/lib/systemd/system"
    for p in Ventoria aggiorna_brezzolo ventoria-headless; do printf '#!/bin/sh\n' >"$old$folder/$p"; chmod 755 "$old$folder/$p"; done
    echo ventoria >"$old$folder/pacchetto-debian"
    echo vecchio >"$old$folder/temp/T0.WAV"
    dpkg-deb --fsys-tarfile "$deb_servizio" | tar -xO ./lib/systemd/system/ventoria.service \
        >"$old/lib/systemd/system/ventoria.service"
    printf 'Package: ventoria\nVersion: 1.0.2024\nArchitecture: %s\nMaintainer: Ventoria <ventoria@ventoria.example.org>\nDescription: the one package of before\n stand-in\n' \
        "$(dpkg --print-architecture)" >"$old/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$old" "$work/ventoria_1.0.2024.deb" >/dev/null
    "${dpkg[@]}" -i "$work/ventoria_1.0.2024.deb" || fail "dpkg -i the stand-in of the one package"
    "${dpkg[@]}" --auto-deconfigure -i "$deb_servizio" "$deb_finestra" || fail "dpkg -i over the one package of before"
    for p in ventoria-servizio ventoria; do installed "$p" || fail "the upgrade left $p not installed"; done
    [ "$(dpkg-query --root="$root" -W -f='${Version}' ventoria)" = "$version" ] || fail "ventoria was not upgraded"
    for p in ventoria-headless:ventoria-servizio temp/T0.WAV:ventoria-servizio Ventoria:ventoria aggiorna_brezzolo:ventoria; do
        [ "$(dpkg-query --root="$root" -S "$folder/${p%%:*}" | cut -d: -f1)" = "${p#*:}" ] ||
            fail "$folder/${p%%:*} does not belong to ${p#*:} after the upgrade"
    done
    if echo vecchio | cmp -s - "$f/temp/T0.WAV"; then fail "the upgrade kept the old clip"; fi
    "${dpkg[@]}" -P ventoria ventoria-servizio || fail "dpkg -P after the upgrade"
    [ ! -e "$f" ] || fail "$folder left after the last purge"
    say "upgraded from the one package of before: ventoria-servizio took over its files, ventoria kept the window's"

    # Nothing of this machine changed.
    machine_state >"$work/machine-after"
    diff -u "$work/machine-before" "$work/machine-after" || fail "the test changed this machine"
    if [ -e /opt/ventoria ]; then
        say "this machine: /opt/ventoria, users, dpkg's database, statoverrides and units as before (its /opt/ventoria unchanged)"
    else
        say "this machine: /opt/ventoria does not exist; users, dpkg's database, statoverrides and units as before"
    fi
}

case "$mode" in
    contents) contents ;;
    install) install_in_own_root ;;
    *) fail "unknown check $mode" ;;
esac
