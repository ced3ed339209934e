// The version file of the maker's site: its first line names the site's version, which is
// compared with the program's own. Any bytes may arrive (an error page, a truncated file).
//
// Input: the file's bytes; its second line, when there is one, serves as a second own version.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "main/update/VersionFile.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace ventoria;

namespace {

// The two comparisons of a pair never both say "newer", and a version is never newer than itself.
void checkOrder(std::string_view a, std::string_view b) {
    FUZZ_CHECK(!versioneNuova(a, a));
    FUZZ_CHECK(!(versioneNuova(a, b) && versioneNuova(b, a)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view contenuto = fuzz::bytes(data, size);
    const std::string remota = primaRigaVersione(contenuto);
    FUZZ_CHECK(contenuto.substr(0, remota.size()) == remota);
    FUZZ_CHECK(remota.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(remota.size() == contenuto.size() || contenuto[remota.size()] == '\r' ||
               contenuto[remota.size()] == '\n');

    // The leading digits as a number, held at INT32_MAX (from_chars would also take a minus sign).
    int64_t atteso = 0;
    if (!remota.empty() && remota[0] != '-') {
        const auto [fine, ec] = std::from_chars(remota.data(), remota.data() + remota.size(), atteso);
        if (ec == std::errc::result_out_of_range || atteso > std::numeric_limits<int32_t>::max())
            atteso = std::numeric_limits<int32_t>::max();
    }
    FUZZ_CHECK(numeroIniziale(remota) == atteso);

    checkOrder(remota, "v1.0.2024");
    if (remota.size() < contenuto.size())
        checkOrder(remota, primaRigaVersione(contenuto.substr(remota.size() + 1)));
    return 0;
}
