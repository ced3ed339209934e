/*
 * Records the spoken city-name clip by running two external programs in turn and checking their
 * output before it takes the clip's name. ProgrammiVoce's factories choose where the programs come
 * from. registraNomeCitta builds each argument vector and hands it to esegui, which starts the
 * program through Processes and polls its exit status every kPassoMs through the caller's wait
 * function until it ends or kAttesaMassimaMs runs out. The working files are deleted before the
 * run and again by fine on every return, so a failed run leaves at most the clip that was already
 * there.
 */
#include "main/frame/NomeCitta.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <system_error>
#include <vector>

#include "common/Files.h"
#include "common/WavCheck.h"
#include "platform/ProgramFile.h"
#include "platform/Utf8Path.h"

namespace ventoria {

namespace fs = std::filesystem;

namespace {

// Poll interval: with kAttesaMassimaMs at 60000, esegui checks a running program at most 600
// times.
constexpr int kPassoMs = 100;

// Tries the PATH entries in order and returns the first regular file with the others-execute bit
// set; e.g. with PATH "/usr/local/bin::/usr/bin" it tries /usr/local/bin/sox, skips the empty
// entry, then tries /usr/bin/sox.
fs::path cercaNelPath(const std::string& nome) {
    const char* path = std::getenv("PATH");
    // An empty PATH is treated like an unset one.
    std::istringstream cartelle(path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string cartella;
    while (std::getline(cartelle, cartella, ':')) {
        if (cartella.empty()) continue;
        const fs::path candidato = fs::path(cartella) / nome;
        std::error_code ec;
        // The error_code form keeps a missing or unreadable entry from throwing; such an entry is
        // skipped.
        const fs::file_status st = fs::status(candidato, ec);
        if (!ec && fs::is_regular_file(st) && (st.permissions() & fs::perms::others_exec) != fs::perms::none)
            return candidato;
    }
    // The bare name leaves the failure to esegui, whose start error becomes the returned text.
    return nome;
}

// Runs one program to its end; an empty text when it ended with status 0.
std::string esegui(Processes& processes, const std::function<void(int)>& attendi,
                   const ProcessLaunch& launch) {
    // The program's name without ".exe", as the messages name it on every system.
    const std::string nome = utf8Name(launch.program.stem());
    int32_t pid = 0;
    try {
        // A start that throws becomes the failure text; nothing is running, so nothing is
        // terminated.
        pid = processes.start(launch);
    } catch (const std::exception& e) {
        return nome + " non può essere avviato (" + e.what() + ")";
    }
    // Any status other than kStillActive is the exit code; between polls attendi lets the caller's
    // loop run.
    for (int atteso = 0; atteso < kAttesaMassimaMs; atteso += kPassoMs) {
        const std::optional<int32_t> stato = processes.exitStatus(pid);
        if (!stato) return nome + " è terminato senza esito";
        if (*stato != kStillActive)
            return *stato == 0 ? std::string()
                               : nome + " è terminato con il codice " + std::to_string(*stato);
        attendi(kPassoMs);
    }
    // Time ran out: the program is terminated with code 1 before fine deletes the files it may
    // still be writing.
    processes.terminate(pid, 1);
    // Integer division gives whole seconds: 60000 reads as 60.
    return nome + " non è terminato entro " + std::to_string(kAttesaMassimaMs / 1000) + " secondi";
}

}  // namespace

ProgrammiVoce ProgrammiVoce::dalPath() {
    // No espeak data folder, and the name is passed as an argument.
    return {cercaNelPath("espeak-ng"), cercaNelPath("sox"), {}, false};
}

ProgrammiVoce ProgrammiVoce::dallaCartella(const fs::path& cartellaProgramma) {
    // The paths are built without checking that the files exist; a missing one shows up as a start
    // failure in esegui.
    return {cartellaProgramma / programFile("espeak-ng"), cartellaProgramma / programFile("sox"),
            cartellaProgramma, true};
}

ProgrammiVoce ProgrammiVoce::diSistema(const fs::path& cartellaProgramma) {
#ifdef _WIN32
    return dallaCartella(cartellaProgramma);
#else
    (void)cartellaProgramma;
    return dalPath();
#endif
}

std::string registraNomeCitta(Processes& processes, const std::function<void(int)>& attendi,
                              const fs::path& folder, const std::string& nomeCitta) {
    // Picks the programs for this system, then delegates to the full overload.
    return registraNomeCitta(processes, attendi, folder, nomeCitta, ProgrammiVoce::diSistema(folder));
}

std::string registraNomeCitta(Processes& processes, const std::function<void(int)>& attendi,
                              const fs::path& folder, const std::string& nomeCitta,
                              const ProgrammiVoce& programmi) {
    std::string testo = nomeCitta;
    // A '+' stands for a space, so "++" becomes "  " and fails the blank-name test before any file
    // is touched.
    for (char& c : testo)
        if (c == '+') c = ' ';
    if (testo.find_first_not_of(' ') == std::string::npos) return "il nome della città è vuoto";

    // The working names start with a dot and differ from the clip's, so only the rename at the end
    // changes citta.wav.
    const fs::path parlato = folder / ".citta-parlato.wav";
    const fs::path provvisorio = folder / ".citta-nuovo.wav";
    const fs::path clip = folder / kFileCitta;
    const fs::path scritto = folder / ".citta-testo.txt";
    // Leftovers from an interrupted run go first, so a stale speech file cannot pass for this
    // run's output.
    EliminaFile(parlato);
    EliminaFile(provvisorio);
    EliminaFile(scritto);
    // Every return goes through fine, which deletes the three working files whatever the outcome;
    // the clip itself is never deleted here.
    auto fine = [&](std::string esito) {
        EliminaFile(parlato);
        EliminaFile(provvisorio);
        EliminaFile(scritto);
        return esito;
    };

    // File names as UTF-8 (the process layer's text), exact on Windows too.
    std::vector<std::string> argomenti;
    if (!programmi.datiEspeak.empty()) argomenti.push_back("--path=" + utf8Name(programmi.datiEspeak));
    for (const char* a : {"-v", "it", "-s", "150", "-b", "1", "-w"}) argomenti.push_back(a);
    argomenti.push_back(utf8Name(parlato));
    if (programmi.testoInFile) {
        std::FILE* f = openFile(scritto, "wb");
        // A short write and a failed close both give the same message, and the file is closed
        // before either return.
        const bool scritta = f != nullptr && std::fwrite(testo.data(), 1, testo.size(), f) == testo.size();
        if (f != nullptr && std::fclose(f) != 0) return fine("impossibile scrivere " + utf8Name(scritto));
        if (!scritta) return fine("impossibile scrivere " + utf8Name(scritto));
        argomenti.push_back("-f");
        argomenti.push_back(utf8Name(scritto));
    } else {
        argomenti.push_back("--");
        argomenti.push_back(testo);
    }
    ProcessLaunch espeak{programmi.espeak, std::move(argomenti), folder};
    // espeak-ng must end with status 0 before sox runs.
    if (std::string e = esegui(processes, attendi, espeak); !e.empty()) return fine(e);
    ProcessLaunch sox{programmi.sox,
                      {"-V1",
                       utf8Name(parlato),
                       "-t",
                       "wav",
                       "-r",
                       "8000",
                       "-c",
                       "1",
                       "-b",
                       "16",
                       "-e",
                       "signed-integer",
                       utf8Name(provvisorio),
                       "silence",
                       "1",
                       "0.01",
                       "0.1%",
                       "reverse",
                       "silence",
                       "1",
                       "0.01",
                       "0.1%",
                       "reverse",
                       "rate",
                       "8000",
                       "norm",
                       "-1"},
                      folder};
    if (std::string e = esegui(processes, attendi, sox); !e.empty()) return fine(e);
    // Status 0 from sox is not enough: the converted file must also pass wavVocaleValido before it
    // replaces the clip.
    if (!wavVocaleValido(provvisorio)) return fine("la registrazione non è un file WAV a 8 kHz mono");
    std::error_code ec;
    // std::filesystem::rename replaces an existing clip; on failure the old clip stays.
    fs::rename(provvisorio, clip, ec);
    if (ec) return fine("impossibile scrivere " + clip.string() + ": " + ec.message());
    // After the rename provvisorio is gone; fine still removes the speech and text files.
    return fine({});
}

}  // namespace ventoria
