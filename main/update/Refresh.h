#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/Downloader.h"

namespace ventoria {

// The wind provenance clips the voice refresh fetches, in the order of download and of copying.
inline constexpr std::array<const char*, 16> kFileVociVento = {
    "pe.wav",  "pene.wav", "pese.wav", "pn.wav",   "pne.wav", "pnne.wav", "pnno.wav", "pno.wav",
    "po.wav",  "pono.wav", "poso.wav", "ps.wav",   "pse.wav", "pso.wav",  "psse.wav", "psso.wav"};

// What the two refresh downloads keep besides the main window's counters: the downloads'
// process ids, so that only a download that ended cleanly is put in place.
struct StatoRefresh {
    StatoRefresh(Processes& processes, const std::filesystem::path& programFolder)
        : firmaWget(processes, programFolder) {}

    // The downloader's signature file, fetched beside it.
    DownloaderSupervisor firmaWget;
    // Exit status of the downloader's own download when it was stopped; nothing while unknown.
    std::optional<int32_t> esitoWget;
    // Process id of each clip's download (0: none started).
    std::array<int32_t, kFileVociVento.size()> pidVoci{};
    // 1 while the voice refresh waits for the downloader refresh to end.
    int16_t vociDopoWget = 0;
};

}  // namespace ventoria
