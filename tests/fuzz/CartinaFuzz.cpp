// The readers of the drawn regional map's answers: the one answer for several places and the
// place look-up with its region. Whatever the bytes, no exception; a place read has a
// temperature the voice set speaks and a sky of the icons' table; a region is plain text.
//
// Input: one byte choosing how many places were asked (1 to 16), then the answer, read both
// as the places' answer and as a look-up.
#include <cstdint>
#include <string>
#include <string_view>

#include "main/forecast/OpenMeteoIndirizzi.h"
#include "main/forecast/OpenMeteoLettura.h"
#include "main/forecast/OpenMeteoTabelle.h"
#include "main/forecast/OraRoma.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ventoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t luoghi = size_t(data[0] % 16) + 1;
    const std::string_view risposta(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto lette = leggiOpenMeteoLuoghi(risposta, luoghi, istanteOraVentura(secondiCivili(2026, 12, 12, 9, 30)));
    FUZZ_CHECK(lette.size() == luoghi);
    for (const auto& l : lette) {
        if (!l) continue;
        size_t usati = 0;
        const int t = std::stoi(l->temperatura, &usati);
        FUZZ_CHECK(usati == l->temperatura.size());
        FUZZ_CHECK(t >= openmeteo::kTemperaturaMinima && t <= openmeteo::kTemperaturaMassima);
        FUZZ_CHECK(!l->cielo || *l->cielo < openmeteo::kCieli.size());
    }
    if (const auto luogo = openmeteo::leggiLuogoRegione(risposta)) {
        FUZZ_CHECK(luogo->latitudine >= -90 && luogo->latitudine <= 90);
        FUZZ_CHECK(luogo->longitudine >= -180 && luogo->longitudine <= 180);
        FUZZ_CHECK(luogo->regione.size() <= 100);
        for (unsigned char c : luogo->regione) FUZZ_CHECK(c >= ' ');
    }
    return 0;
}
