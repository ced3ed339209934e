#!/usr/bin/env bash
# Records Ventoria's voice set into a program folder with espeak-ng's Italian voice and sox:
# every clip the bulletin player can ask for, named as the player composes the names, each
# 8 kHz mono 16-bit PCM WAV with its edges' silence trimmed and its peak normalised to -1 dBFS.
#
#   make-voice-set.sh [--city NAME] [--jobs N] [--quick] [--vocabulary FILE] [--list FILE] FOLDER
#
#   --city NAME        the city as the forecast service spells it ("reggio+di+calabria");
#                      default: NomeCitta of FOLDER/installazione.ini
#   --jobs N           clips recorded in parallel (default 2)
#   --quick            only the few clips that the tests listen to
#   --vocabulary FILE  the words of the forecast service (default: its vocabulary.json)
#   --list FILE        write "name<TAB>spoken text" of every clip to FILE ("-": standard
#                      output) and record nothing
#
# Clips that exist and are newer than this script and the vocabulary are kept, so a second run
# is quick; "citta.wav" is recorded on every run, since the city may have changed.
set -euo pipefail

script_path="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
vocabulary="$(dirname "$script_path")/../forecast-service/vocabulary.json"
city=""
jobs=2
quick=0
list=""
folder=""

usage() {
    echo "usage: $(basename "$0") [--city NAME] [--jobs N] [--quick] [--vocabulary FILE] [--list FILE] FOLDER" >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --city) [ $# -ge 2 ] || usage; city="$2"; shift 2 ;;
        --jobs) [ $# -ge 2 ] || usage; jobs="$2"; shift 2 ;;
        --quick) quick=1; shift ;;
        --vocabulary) [ $# -ge 2 ] || usage; vocabulary="$2"; shift 2 ;;
        --list) [ $# -ge 2 ] || usage; list="$2"; shift 2 ;;
        -h|--help) usage ;;
        -*) echo "unknown option: $1" >&2; usage ;;
        *) [ -z "$folder" ] || usage; folder="$1"; shift ;;
    esac
done
[ -n "$folder" ] || [ -n "$list" ] || usage
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "--jobs needs a positive number" >&2; exit 2; }

need() { command -v "$1" >/dev/null || { echo "$1 is missing: run scripts/install-deps" >&2; exit 3; }; }
need jq
[ -r "$vocabulary" ] || { echo "cannot read the vocabulary $vocabulary" >&2; exit 3; }

if [ -z "$city" ] && [ -n "$folder" ] && [ -f "$folder/installazione.ini" ]; then
    city="$(sed -n 's/^[[:space:]]*NomeCitta[[:space:]]*=[[:space:]]*//p' "$folder/installazione.ini" |
        tr -d '\r' | sed 's/[[:space:]]*$//' | head -n 1)"
fi
if [ -z "$city" ] && [ -z "$list" ]; then
    echo "no city name: give --city or an installazione.ini with NomeCitta in $folder" >&2
    exit 2
fi

# The words of both sources: the pages' first, then those only Open-Meteo gives.
mapfile -t sky < <(jq -r '(.sky + ((.open_meteo.sky // []) - .sky))[]' "$vocabulary")
mapfile -t sea < <(jq -r '(.sea + ((.open_meteo.sea // []) - .sea))[]' "$vocabulary")
mapfile -t intensity < <(jq -r '(.wind_intensity + ((.open_meteo.wind_intensity // []) - .wind_intensity))[]' "$vocabulary")
mapfile -t directions < <(jq -r '.wind_directions[]' "$vocabulary")
speed_max="$(jq -r '[.wind_speed_max, (.open_meteo.wind_speed_max // 0)] | max' "$vocabulary")"
[[ "$speed_max" =~ ^[0-9]+$ ]] || { echo "wind_speed_max is not a number in $vocabulary" >&2; exit 3; }
temp_min="$(jq -r '[-20, (.open_meteo.temperature_min // -20)] | min' "$vocabulary")"
temp_max="$(jq -r '[50, (.open_meteo.temperature_max // 50)] | max' "$vocabulary")"
[[ "$temp_min" =~ ^-?[0-9]+$ && "$temp_max" =~ ^-?[0-9]+$ ]] ||
    { echo "temperature_min or temperature_max is not a number in $vocabulary" >&2; exit 3; }

# The set, as pairs of lines: the name below the program folder, then the spoken text.
clips=()
add() { clips+=("$1" "$2"); }

# The initials of the direction words as the program writes them (W is Ovest: O).
code_of() { local c="$1"; echo "${c//W/O}"; }
words_of() {
    local code="$1" out="" i
    for ((i = 0; i < ${#code}; i++)); do
        case "${code:i:1}" in
            N) out+=" nord" ;; S) out+=" sud" ;; E) out+=" est" ;; O) out+=" ovest" ;;
        esac
    done
    echo "${out# }"
}

add_city() { add "citta.wav" "${city//+/ }"; }
add_hour() {
    local h=$1
    add "$(printf 'prev/prev_%02d.wav' "$h")" "previsioni per le ore $([ "$h" -eq 1 ] && echo una || echo "$h")"
}
add_temperature() {
    local t=$1 a=${1#-} text="temperatura"
    [ "$t" -lt 0 ] && text+=" meno"
    case "$a" in
        0) text+=" zero gradi" ;; 1) text+=" un grado" ;; *) text+=" $a gradi" ;;
    esac
    add "temp/T$t.WAV" "$text"
}
add_humidity() {
    local u=$1
    add "$(printf 'umidita/U_%02d.WAV' $((u % 100)))" "umidità relativa $u per cento"
}
add_sky() {
    local s="$1" l="${1,,}"
    case "$l" in
        sereno|*nuvoloso|coperto) add "cielo/c_${s// /}.WAV" "cielo $l" ;;
        *) add "cielo/c_${s// /}.WAV" "$l" ;;
    esac
}
add_sea() { add "mare/m_${1// /}.WAV" "mare ${1,,}"; }
add_intensity() {
    local l="${1,,}"
    case "$l" in
        burrasca|tempesta) add "vento/v_$1.WAV" "vento di $l" ;;
        *) add "vento/v_$1.WAV" "vento $l" ;;
    esac
}
add_speed() {
    local k=$1
    case "$k" in
        1) add "vento/vv1.WAV" "velocità un chilometro orario" ;;
        *) add "vento/vv$k.WAV" "velocità $k chilometri orari" ;;
    esac
}
add_direction() {
    local code words
    code="$(code_of "$1")"
    words="$(words_of "$code")"
    add "vento/d$code.WAV" "direzione $words"
    add "vento/p$code.WAV" "proveniente da $words"
}

if [ "$quick" -eq 1 ]; then
    add_city
    add_hour 11
    add_temperature -3
    add_temperature 12
    add_humidity 65
    add_sky "${sky[0]}"
    add_sea "${sea[0]}"
    add_intensity "${intensity[0]}"
    add_speed 15
    add_direction NW
    add "vento/pSSE.WAV" "proveniente da $(words_of SSE)"
else
    add_city
    for ((h = 1; h <= 24; h++)); do add_hour $h; done
    for ((t = temp_min; t <= temp_max; t++)); do add_temperature $t; done
    for ((u = 1; u <= 100; u++)); do add_humidity $u; done
    for s in "${sky[@]}"; do add_sky "$s"; done
    for s in "${sea[@]}"; do add_sea "$s"; done
    for w in "${intensity[@]}"; do add_intensity "$w"; done
    for ((k = 0; k <= speed_max; k++)); do add_speed $k; done
    for d in "${directions[@]}"; do add_direction "$d"; done
fi

if [ -n "$list" ]; then
    if [ "$list" = "-" ]; then exec 3>&1; else exec 3>"$list"; fi
    for ((i = 0; i < ${#clips[@]}; i += 2)); do printf '%s\t%s\n' "${clips[i]}" "${clips[i + 1]}" >&3; done
    exit 0
fi

need espeak-ng
need sox
mkdir -p "$folder"/{prev,temp,umidita,cielo,mare,vento}
# Leftovers of an interrupted run.
find "$folder" -maxdepth 2 -name '.voce.*' -type f -delete

# One clip: speech at 22 kHz from espeak-ng, then silence trimmed at both ends, 8 kHz, -1 dBFS.
# Written under a temporary name and renamed, so that an interrupted run leaves no half clip.
record_clip() {
    local out="$VOICE_SET_FOLDER/$1" text="$2" raw wav
    raw="$(mktemp -p "$(dirname "$out")" .voce.XXXXXX)"
    wav="$(mktemp -p "$(dirname "$out")" .voce.XXXXXX)"
    if espeak-ng -v it -s 150 -b 1 -w "$raw" -- "$text" &&
        sox -V1 "$raw" -t wav -r 8000 -c 1 -b 16 -e signed-integer "$wav" \
            silence 1 0.01 0.1% reverse silence 1 0.01 0.1% reverse rate 8000 norm -1 &&
        chmod "$(printf '%o' $((0666 & ~0$(umask))))" "$wav" && mv -f "$wav" "$out"; then
        rm -f "$raw"
    else
        rm -f "$raw" "$wav"
        echo "could not record $1 (\"$text\")" >&2
        return 1
    fi
}
export -f record_clip
export VOICE_SET_FOLDER="$folder"

start=$SECONDS
todo=()
kept=0
for ((i = 0; i < ${#clips[@]}; i += 2)); do
    f="$folder/${clips[i]}"
    if [ "${clips[i]}" != "citta.wav" ] && [ -s "$f" ] && [ "$f" -nt "$script_path" ] && [ "$f" -nt "$vocabulary" ]; then
        kept=$((kept + 1))
    else
        todo+=("${clips[i]}" "${clips[i + 1]}")
    fi
done

if [ ${#todo[@]} -gt 0 ]; then
    # shellcheck disable=SC2016 # the clip's name and text reach record_clip as $1 and $2
    printf '%s\n' "${todo[@]}" |
        xargs -d '\n' -n 2 -P "$jobs" bash -c 'record_clip "$1" "$2"' record_clip ||
        { echo "voice set incomplete in $folder" >&2; exit 1; }
fi
echo "voice set in $folder: $(( ${#todo[@]} / 2 )) clips recorded, $kept up to date, $((SECONDS - start)) s"
