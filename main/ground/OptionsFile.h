#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Error.h"

namespace ventoria {

// The system's button-face colour, &H8000000F: the panel colour of a new options file.
inline constexpr double kColoreBottoni = -2147483633.0;

// Indices of the settings tab's check boxes CheckImp(0..9).
namespace chk {
inline constexpr int SoloSenzaTraffico = 0;
inline constexpr int AncheEchoLink = 1;
inline constexpr int VoceCielo = 2;
inline constexpr int VoceTemperatura = 3;
inline constexpr int VoceVento = 4;
inline constexpr int VoceMare = 5;
inline constexpr int VoceCitta = 6;
inline constexpr int VoceUmidita = 7;
inline constexpr int VoceVelocita = 8;
inline constexpr int RiduciIcona = 9;
}  // namespace chk

// What reading and writing Opzioni.ini touch: the options kept as numbers and the settings
// tab's controls that hold the others (check boxes 0/1, option buttons, the minutes box).
struct OptionsState {
    int16_t MinInviaTemp = 0;
    int16_t PausaVoci = 0;
    int16_t SoloAlle45 = 0;
    int16_t DirezioneVento = 0;
    double ColorePannello = 0;
    int16_t CheckImp[10] = {};
    bool OpzMin[2] = {false, false};    // (0) every MinInviaTemp minutes, (1) only at xx:45
    bool OpzDirez[2] = {false, false};  // (0) "<<direzione>>", (1) "<<proveniente da>>"
    bool TextMin0Enabled = true;        // the minutes box TextMin(0)
};

// The fifteen lines of a new options file, each ended by CR LF.
extern const char* const kDefaultOptionsText;

// True when the options file does not exist or is empty; an empty file is deleted. Never throws.
bool optionsFileMissing(const std::filesystem::path& file);

// Writes the default file and gives the options and controls their default values (the values
// are set even when the write fails). Throws Error when the file cannot be written; an older
// file then stays as it was.
void writeDefaultOptionsFile(const std::filesystem::path& file, OptionsState& state);

// Reads the options at start-up, line by line with the tests and replacements of each line.
// Every failing operation (a missing line 2 or 3: Error 62; a colour that is no number: Error
// 13; a file that cannot be opened) is passed to failedRead and the reading goes on with the
// next operation. Lines 2 and 3 that cannot be read leave the working text holding the last
// line read, and that text is tested in their place. A file that ends before line 4 sets
// VoceCielo to 1. Lines end with CR LF; a lone CR or LF also ends a line.
void readOptionsFile(const std::filesystem::path& file, OptionsState& state,
                     const std::function<void(const Error&)>& failedRead);

// The splash's reading of the panel colour alone. A missing or empty file (the empty one is
// deleted) gives kColoreBottoni. Otherwise line 10, blank meaning &H8000000F; failures are
// skipped as the splash ignores them: a file shorter than ten lines converts the last line it
// has, and a text that is no number (or a file that cannot be read) gives `previous`.
double readPanelColourOnly(const std::filesystem::path& file, double previous = kColoreBottoni);

// The text writeOptionsFile writes: fifteen decimal numbers without leading blank, CR LF each.
std::string optionsFileText(const OptionsState& state);

// Saves the current values (settings save, exit button), replacing the file atomically.
// Throws Error when it cannot be written; the old file then stays as it was.
void writeOptionsFile(const std::filesystem::path& file, const OptionsState& state);

}  // namespace ventoria
