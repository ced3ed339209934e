// "Opzioni.ini" as the program reads it at start-up and as the splash reads the panel colour.
// What the reading leaves is what the settings tab saves, and a saved file reads back the same.
//
// Input: the file's bytes.
#include <cstdint>
#include <string>
#include <system_error>

#include "main/ground/OptionsFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;
using namespace ventoria;

namespace {

OptionsState readState(const fs::path& file) {
    OptionsState state;
    readOptionsFile(file, state, [](const Error& e) {
        // A missing line (62), a colour that is no number (13), a value out of range (6).
        FUZZ_CHECK(e.number() == err::InputPastEnd || e.number() == err::TypeMismatch ||
                   e.number() == err::Overflow);
    });
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path file = fuzz::scratchFolder() / "Opzioni.ini";
    fuzz::writeFile(file, fuzz::bytes(data, size));

    const OptionsState state = readState(file);
    FUZZ_CHECK(state.MinInviaTemp >= 15 && state.MinInviaTemp <= 99);
    FUZZ_CHECK(state.PausaVoci >= 0 && state.PausaVoci <= 2000);
    for (int16_t box : state.CheckImp) FUZZ_CHECK(box == 0 || box == 1);

    // What is saved reads back as the same options, and saving them again writes the same text.
    const std::string saved = optionsFileText(state);
    fuzz::writeFile(file, saved);
    const OptionsState again = readState(file);
    FUZZ_CHECK(optionsFileText(again) == saved);
    FUZZ_CHECK(again.MinInviaTemp == state.MinInviaTemp && again.PausaVoci == state.PausaVoci);
    for (int i = 0; i < 10; ++i) FUZZ_CHECK(again.CheckImp[i] == state.CheckImp[i]);

    fuzz::writeFile(file, fuzz::bytes(data, size));
    (void)readPanelColourOnly(file, 0x123456);

    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
