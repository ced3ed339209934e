#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Processes.h"

namespace ventoria {

// The programs that record a voice clip: espeak-ng's Italian voice and sox, as the voice set
// is recorded (tools/voice-set/make-voice-set.sh; the two keep the same recipe).
struct ProgrammiVoce {
    std::filesystem::path espeak;
    std::filesystem::path sox;
    // The folder that holds espeak-ng's "espeak-ng-data" (given to espeak-ng as --path=);
    // empty: espeak-ng's own, the system's installation.
    std::filesystem::path datiEspeak;
    // The city's name reaches espeak-ng in a UTF-8 file (-f) rather than as an argument: on
    // Windows a program's arguments come in the system's ANSI code page, where "forlì" is not
    // UTF-8 (and a name may have letters the code page lacks).
    bool testoInFile = false;
    // Looked up in the folders of PATH ("/usr/local/bin:/usr/bin:/bin" when it is not set);
    // a program that is not found keeps its bare name, which then fails to start (error 53).
    static ProgrammiVoce dalPath();
    // The program folder's own: espeak-ng.exe, sox.exe and espeak-ng-data beside Ventoria.exe
    // (the Windows installation, which has no system programs to find).
    static ProgrammiVoce dallaCartella(const std::filesystem::path& cartellaProgramma);
    // Where this system's installation has them: the program folder on Windows, PATH elsewhere.
    static ProgrammiVoce diSistema(const std::filesystem::path& cartellaProgramma);
};

// The city clip "citta.wav": the city's name spoken, recorded when the installation's city
// is known and the clip is not there (a packaged installation learns its city at the first
// start; the first-run form drops a clip of another city).
inline constexpr const char* kFileCitta = "citta.wav";

// Records folder/citta.wav for nomeCitta as the forecast service spells it ("reggio+di+calabria"
// is spoken "reggio di calabria"): espeak-ng writes the speech, sox trims its silences, makes it
// 8 kHz mono 16-bit and normalises it to -1 dBFS. Both start through the process layer from
// argument vectors (the name after "--", so it is never read as an option, or in the file
// .citta-testo.txt with ProgrammiVoce::testoInFile); attendi(ms) waits
// while they run, at most kAttesaMassimaMs each, then the program is terminated. The clip is
// written under a temporary name and renamed into place. Returns an empty text when the clip
// is in place, else what failed, in Italian. Never throws.
std::string registraNomeCitta(Processes& processes, const std::function<void(int ms)>& attendi,
                              const std::filesystem::path& folder, const std::string& nomeCitta,
                              const ProgrammiVoce& programmi);
// The same with the system's programs for the program folder "folder" (ProgrammiVoce::diSistema).
std::string registraNomeCitta(Processes& processes, const std::function<void(int ms)>& attendi,
                              const std::filesystem::path& folder, const std::string& nomeCitta);

inline constexpr int kAttesaMassimaMs = 60000;

}  // namespace ventoria
