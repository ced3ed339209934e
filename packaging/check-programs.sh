#!/usr/bin/env bash
# Checks what every installed program owes its user, outside the program itself:
#
#   packaging/check-programs.sh help-version VERSION NAME=PATH...
#       each program answers --help with its usage on standard output and --version with
#       "NAME (Ventoria) VERSION" ("Ventoria VERSION" for Ventoria), exit status 0, nothing on
#       standard error, with no display and from any folder; an unknown option gives the usage on
#       standard error and exit status 2, nothing on standard output.
#   packaging/check-programs.sh man VERSION DIR|PAGE...
#       each manual page (NAME.SECTION, or NAME.SECTION.gz) is read by man and groff with every
#       warning on and gives none; its title and NAME line name the file's program and section,
#       and its title the project's VERSION.
set -euo pipefail

fail() { echo "check-programs: FAIL: $*" >&2; exit 1; }
say() { echo "check-programs: $*"; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run PATH ARGS...: the program with no display, from the root folder; sets $status.
run() {
    status=0
    (cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$@") \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
}

help_version() {
    local version="$1"
    shift
    [ $# -gt 0 ] || fail "no program given"
    local entry name path expected
    for entry in "$@"; do
        name="${entry%%=*}"
        path="${entry#*=}"
        [ -x "$path" ] || fail "$name: no program $path"

        run "$path" --help
        [ "$status" -eq 0 ] || fail "$name --help: exit status $status: $(cat "$work/err")"
        [ ! -s "$work/err" ] || fail "$name --help wrote on standard error: $(cat "$work/err")"
        grep -q "^uso: $name " "$work/out" || fail "$name --help: no usage line \"uso: $name ...\" on standard output"
        grep -qF -- "--version" "$work/out" || fail "$name --help does not mention --version"

        run "$path" --version
        [ "$status" -eq 0 ] || fail "$name --version: exit status $status: $(cat "$work/err")"
        [ ! -s "$work/err" ] || fail "$name --version wrote on standard error: $(cat "$work/err")"
        if [ "$name" = Ventoria ]; then expected="Ventoria $version"; else expected="$name (Ventoria) $version"; fi
        [ "$(cat "$work/out")" = "$expected" ] ||
            fail "$name --version printed \"$(cat "$work/out")\", not \"$expected\""

        run "$path" --opzione-che-non-esiste
        [ "$status" -eq 2 ] || fail "$name with an unknown option: exit status $status, not 2"
        [ ! -s "$work/out" ] || fail "$name with an unknown option wrote on standard output"
        grep -q "^uso: $name " "$work/err" || fail "$name with an unknown option: no usage on standard error"
        say "$name: --help, --version (\"$expected\") and an unknown option as they should"
    done
}

man_pages() {
    local version="$1" pages=() arg
    shift
    for arg in "$@"; do
        if [ -d "$arg" ]; then
            while IFS= read -r -d '' p; do pages+=("$p"); done < <(find "$arg" -type f -name '*.[1-8]*' -print0 | sort -z)
        else
            pages+=("$arg")
        fi
    done
    [ ${#pages[@]} -gt 0 ] || fail "no manual page in $*"
    local page file name section title
    for page in "${pages[@]}"; do
        file="$(basename "$page" .gz)"
        name="${file%.*}"
        section="${file##*.}"
        if [[ "$page" == *.gz ]]; then zcat "$page" >"$work/page"; else cp "$page" "$work/page"; fi
        # man(1) as a reader would run it, then groff with all its warnings.
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$work/page" >"$work/out" 2>"$work/err" ||
            fail "$file: man -l failed: $(cat "$work/err")"
        [ ! -s "$work/err" ] || fail "$file: man warns: $(cat "$work/err")"
        [ -s "$work/out" ] || fail "$file: man shows nothing"
        LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$work/page" 2>"$work/err" || fail "$file: groff failed: $(cat "$work/err")"
        [ ! -s "$work/err" ] || fail "$file: groff warns: $(cat "$work/err")"
        # The title line and the NAME section name this program in this section.
        title="$(sed -n 's/^\.TH \([^ ]*\) \([^ ]*\) .*/\1 \2/p' "$work/page" | sed 's/\\-/-/g')"
        [ "$title" = "${name^^} $section" ] || fail "$file: .TH says \"$title\", not \"${name^^} $section\""
        grep -q "^\.TH [^ ]* [^ ]* \"[^\"]*\" \"Ventoria $version\" " "$work/page" ||
            fail "$file: .TH is not for Ventoria $version: $(grep '^\.TH' "$work/page")"
        grep -q "^${name//-/\\\\-} \\\\- " "$work/page" || fail "$file: the NAME line does not begin with $name"
        for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "SEE ALSO"; do
            grep -qx "\.SH \"*$heading\"*" "$work/page" || fail "$file: no section $heading"
        done
        grep -qF -- '\-\-help' "$work/page" || fail "$file: --help is not described"
        grep -qF -- '\-\-version' "$work/page" || fail "$file: --version is not described"
        say "$file: man and groff give no warning; $name($section)"
    done
}

[ $# -ge 1 ] || { echo "uso: $(basename "$0") help-version VERSION NAME=PATH... | man VERSION DIR|PAGE..." >&2; exit 2; }
mode="$1"
shift
case "$mode" in
    help-version) [ $# -ge 2 ] || fail "help-version needs VERSION and a program"; help_version "$@" ;;
    man) [ $# -ge 2 ] || fail "man needs VERSION and a page"; man_pages "$@" ;;
    *) fail "unknown check $mode" ;;
esac
