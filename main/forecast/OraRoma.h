#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Clock.h"

namespace ventoria {

// Italian civil time (Europe/Rome), whatever the computer's time zone: UTC+1, and UTC+2 from
// 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October.
// Instants are seconds since 1970-01-01 00:00 UTC.

// True while summer time is in force at that instant.
bool oraLegaleRoma(int64_t istante);
// The Italian wall time of an instant (daylightSaving set as above).
LocalDateTime oraRoma(int64_t istante);
// Seconds since 1970 of a wall time read as UTC (no zone): the "civil seconds" of a date.
int64_t secondiCivili(int year, int month, int day, int hour, int minute, int second = 0);

// The instant of the coming hour at `adesso`: the Italian wall time of the next full hour
// (the current Italian hour + 1, the forecast hour the panel names), as an instant. When that
// wall time occurs twice (the October change) the first one after `adesso`; when it does not
// occur (the March change) the instant at which the clocks jump past it.
int64_t istanteOraVentura(int64_t adesso);

// The instant of an Italian wall time "YYYY-MM-DDTHH:MM" with an optional "+HH:MM" or
// "-HH:MM" offset that tells which of a repeated hour is meant. Without an offset a repeated
// hour is its first occurrence, a skipped one the instant after the jump. Nothing when the
// text is not of that form or the offset does not belong to that wall time in Italy.
std::optional<int64_t> istanteDaTestoRoma(std::string_view testo);

// The instant of a time text "YYYY-MM-DDTHH:MM" (seconds ignored when ":SS" follows) written
// with the given UTC offset in seconds; nothing when the text is not a valid date and time.
std::optional<int64_t> istanteDaTestoIso(std::string_view testo, int64_t offsetSecondi);

}  // namespace ventoria
