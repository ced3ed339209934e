// Icon references from the forecast pages ("ico/3.png"): the map cycle keeps the icon under
// the program folder's "img" with the text after the first "/" as its name, and asks the
// service for the whole reference. An accepted reference never names a file outside "img".
//
// Input: an icon reference.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "main/maps/MapNames.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;
using namespace ventoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string riferimento(fuzz::bytes(data, size));
    const std::string nome = nomeFileIcona(riferimento);
    FUZZ_CHECK(nome.size() <= riferimento.size());
    if (!riferimentoIconaValido(riferimento) || riferimento.empty()) return 0;

    FUZZ_CHECK(nomeFileSemplice(nome));
    const fs::path img = fs::path("/programma") / "img";
    const fs::path file = (img / nome).lexically_normal();
    FUZZ_CHECK(file.parent_path() == img && file.filename() == nome);
    // The reference is at most one plain folder and a plain name: nothing that climbs or roots.
    FUZZ_CHECK(std::count(riferimento.begin(), riferimento.end(), '/') <= 1);
    FUZZ_CHECK(riferimento.find("..") == std::string::npos && riferimento.find('\\') == std::string::npos);
    for (unsigned char c : riferimento) FUZZ_CHECK(c > 0x20 && c < 0x7F);
    return 0;
}
