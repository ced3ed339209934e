// ventoria-icon-set FOLDER: writes Ventoria's icons for the Open-Meteo source (om_*.png) into
// FOLDER, the program folder's img/ in the sources being resources/img.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/forecast-service/Pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ventoria-icon-set FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int written = 0;
    for (const auto& [name, bytes] : ventoria::forecastservice::buildOpenMeteoIcons()) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) {
            std::cerr << "ventoria-icon-set: cannot write " << (folder / name).string() << "\n";
            return 1;
        }
        ++written;
    }
    std::cout << written << " icons in " << folder.string() << "\n";
    return 0;
}
