// One bulletin through Ventoria's SvxLink backend and a real svxlink on loopback, for a person
// to listen to: the transmitter's audio as a WAV file beside the PTT log.
//   svxlink-demo OUTPUT_FOLDER PAUSE_MS CLIP...
#include <fstream>
#include <iostream>
#include <thread>

#include "backend/VentoriaBackendSupport.h"

using namespace ventoria::svxtest;
using ventoria::EchoLinkSession;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    // The program needs an output folder, a pause and at least one voice file.
    if (argc < 4) {
        std::cerr << "uso: svxlink-demo CARTELLA PAUSA_MS FILE_VOCALE...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // atoi gives 0 for text that is not a number, so such a pause means clips play back to back.
    const int pauseMs = std::atoi(argv[2]);
    try {
        std::filesystem::create_directories(out);
        VentoriaNode node;
        node.svx().start();
        auto session = node.connector().createSession();
        // Taken just before keying, so the times in ptt.log count from the moment before the
        // transmitter was turned on.
        const auto t0 = Clock::now();
        session->setPTTControl(true);
        for (int i = 3; i < argc; ++i) {
            session->playAudioFile(argv[i], true);
            // The pause goes between clips only, never after the last one.
            if (i + 1 < argc) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        session->setPTTControl(false);
        // Waits for two PTT changes, the keying and the release, then for PTT off, before the
        // transmitter audio and the log are written.
        node.svx().waitForPttChanges(2, 10s);
        node.svx().waitForPtt(false, 5s);
        node.svx().writeTxWav(out / "trasmettitore.wav");
        std::ofstream log(out / "ptt.log");
        // Each line holds the milliseconds since t0, a tab, and T for keyed or R for released.
        for (const PttChange& c : node.svx().pttLog())
            log << std::chrono::duration_cast<std::chrono::milliseconds>(c.at - t0).count() << " ms\t"
                << (c.keyed ? "T (trasmettitore acceso)" : "R (trasmettitore spento)") << "\n";
        std::ofstream(out / "svxlink.log") << node.svx().log();
        std::cout << "svxlink-demo: " << (argc - 3) << " file vocali trasmessi; audio in "
                  << (out / "trasmettitore.wav").string() << ", PTT in " << (out / "ptt.log").string()
                  << "\n";
    } catch (const std::exception& e) {
        std::cerr << "svxlink-demo: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
