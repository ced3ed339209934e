// "installazione.ini": the installation's values as "Chiave=valore" lines. A file is either
// read or refused with an Italian message; what is read writes out and reads back the same.
//
// Input: the file's text.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/InstallationSettings.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ventoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallationSettings settings;
    try {
        settings = InstallationSettings::parse(std::string(fuzz::bytes(data, size)));
    } catch (const std::invalid_argument& e) {
        FUZZ_CHECK(std::string(e.what()).rfind("installazione.ini", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(checkCodiceCitta(settings.CodiceCitta).empty());
    const std::string text = settings.toText();
    const InstallationSettings again = InstallationSettings::parse(text);
    FUZZ_CHECK(again.toText() == text);
    return 0;
}
