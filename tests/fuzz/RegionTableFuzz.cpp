// The region table "mappareg.wav": the region of the installation's city code and the name of
// its map, which becomes a file name in the program folder and part of a download address.
//
// Input: the city code, a NUL byte, then the table (no NUL: the whole input is the table and
// the code is "1005").
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "main/maps/MapNames.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ventoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::bytes(data, size);
    const size_t nul = input.find('\0');
    const std::string codice(nul == std::string_view::npos ? std::string_view("1005") : input.substr(0, nul));
    std::istringstream table(std::string(nul == std::string_view::npos ? input : input.substr(nul + 1)));

    const RegioneTrovata r = cercaRegione(table, codice);
    // A region names a map "0." + up to three letters + ".png"; no region, no map.
    FUZZ_CHECK(r.nome.empty() == r.mappa.empty());
    FUZZ_CHECK(r.nome.size() <= 65536);
    if (r.mappa.empty()) return 0;
    FUZZ_CHECK(r.mappa.rfind("0.", 0) == 0 && r.mappa.size() >= 7 && r.mappa.size() <= 9);
    FUZZ_CHECK(r.mappa.compare(r.mappa.size() - 4, 4, ".png") == 0);
    FUZZ_CHECK(r.nome.find('\n') == std::string::npos && r.nome.find(';') == std::string::npos);
    // The map cycle takes the name as a file name only when it is plain: then it has no folder part.
    if (nomeFileSemplice(r.mappa)) FUZZ_CHECK(r.mappa.find('/') == std::string::npos);
    return 0;
}
