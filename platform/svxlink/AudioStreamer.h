#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ventoria {

// Streams Ventoria's audio into SvxLink's voice receiver in real time: raw signed 16-bit
// little-endian samples over UDP in 5 ms packets, silence whenever there is nothing to say,
// and the receiver's squelch ('O' open, 'Z' closed) written to its PTY in step with the audio.
// Its own thread paces the packets on the monotonic clock, so that nothing the caller does
// between clips adds dead air beyond one packet.
class AudioStreamer {
public:
    struct Target {
        std::string host = "127.0.0.1";
        int port = 0;
        int sampleRate = 16000;
        int channels = 1;
        int channel = 0;  // the receiver's AUDIO_CHANNEL
        std::filesystem::path squelchPty;
        // Silence sent after the squelch opens, before the first clip: SvxLink opens the squelch
        // with the audio that follows the change, and speech in that audio loses its start.
        int leadInMs = kLeadInMs;
    };
    static constexpr int kPacketMs = 5;
    static constexpr int kLeadInMs = 200;

    // Throws Error(err::EchoLinkNotWorking) when the socket cannot be made. The first thing it
    // sends is a closed squelch: a receiver left open by a Ventoria that crashed while keyed
    // closes before this one streams anything into it.
    explicit AudioStreamer(Target target);
    // Closes the squelch (when open) before it stops: the transmitter is never left keyed.
    ~AudioStreamer();
    AudioStreamer(const AudioStreamer&) = delete;
    AudioStreamer& operator=(const AudioStreamer&) = delete;

    // Queued in order with the audio, followed by the lead-in silence.
    void openSquelch();
    // Closes the squelch first of all, before anything queued (a new node process).
    void closeSquelchNow();
    // Closes the squelch after tailMs of silence beyond what is queued.
    void closeSquelch(int tailMs);
    // Queues mono samples at the target rate; returns a ticket for sent().
    uint64_t queue(std::vector<int16_t> samples);
    // True once the packet after the clip's last sample has gone out.
    bool sent(uint64_t ticket) const;
    // Waits up to ms for sent(ticket).
    bool waitSent(uint64_t ticket, int ms);
    // Drops the audio still queued (squelch changes stay): the node is gone.
    void dropAudio();
    // True when nothing is queued any more.
    bool idle() const;
    bool squelchOpen() const;
    // The last failure to write the squelch PTY or to send; empty while all is well. A later
    // write or send that succeeds clears it: a restarted node is reached again.
    std::string fault() const;

private:
    struct Item {
        enum Kind { Audio, Open, Close } kind = Audio;
        std::vector<int16_t> samples;
        size_t pos = 0;
        uint64_t ticket = 0;
    };
    void run();
    bool writeSquelch(char c);

    Target m_target;
    int m_socket = -1;
    std::vector<uint8_t> m_address;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    uint64_t m_nextTicket = 1;
    uint64_t m_doneTicket = 0;
    bool m_squelch = false;
    bool m_stop = false;
    std::string m_squelchFault;
    std::string m_sendFault;
    std::thread m_thread;
};

}  // namespace ventoria
