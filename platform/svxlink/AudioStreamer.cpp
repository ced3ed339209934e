/*
 * Streams mono audio to SvxLink as UDP packets and drives its squelch by writing single characters
 * to a PTY. Callers on any thread append to a mutex-guarded queue: squelch opens and closes,
 * silence, and ticketed clips. A background thread sends one packet every kPacketMs and makes
 * squelch changes only between packets, in queue order. A clip's ticket counts as done only after
 * the packet carrying its last samples went out. Send and squelch failures are kept as text for
 * fault() rather than thrown.
 */
#include "platform/svxlink/AudioStreamer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/Error.h"

namespace ventoria {

AudioStreamer::AudioStreamer(Target target) : m_target(std::move(target)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(m_target.port));
    if (inet_pton(AF_INET, m_target.host.c_str(), &a.sin_addr) != 1)
        throw Error(err::EchoLinkNotWorking,
                    "Indirizzo del ricevitore di Ventoria non valido: " + m_target.host);
    m_address.assign(reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&a) + sizeof a);
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        throw Error(err::EchoLinkNotWorking, "Impossibile aprire la connessione audio verso SvxLink");
    // Before the first packet: SvxLink takes the change with the audio that follows.
    if (!writeSquelch('Z'))
        m_squelchFault = "Impossibile scrivere lo squelch di SvxLink su " + m_target.squelchPty.string();
    // The thread starts last, once the socket, address and initial squelch write exist, because
    // run() uses them.
    m_thread = std::thread([this] { run(); });
}

AudioStreamer::~AudioStreamer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // With the thread joined nothing else writes the PTY, so an open squelch is closed here before
    // the socket goes.
    if (m_squelch) writeSquelch('Z');
    ::close(m_socket);
}

void AudioStreamer::openSquelch() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back({Item::Open, {}, 0, 0});
    // The lead-in is sampleRate * leadInMs / 1000 samples of silence, e.g. 2400 at 8000 Hz and 300
    // ms. Ticket 0 means no caller waits for it.
    m_queue.push_back({Item::Audio,
                       std::vector<int16_t>(size_t(int64_t(m_target.sampleRate) * m_target.leadInMs / 1000)),
                       0, 0});
}

void AudioStreamer::closeSquelchNow() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // At the front, the close goes ahead of every queued item, including a clip partly sent, and
    // runs at the start of the next packet.
    m_queue.push_front({Item::Close, {}, 0, 0});
}

void AudioStreamer::closeSquelch(int tailMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(
        {Item::Audio, std::vector<int16_t>(size_t(int64_t(m_target.sampleRate) * tailMs / 1000)), 0, 0});
    m_queue.push_back({Item::Close, {}, 0, 0});
}

uint64_t AudioStreamer::queue(std::vector<int16_t> samples) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t ticket = m_nextTicket++;
    m_queue.push_back({Item::Audio, std::move(samples), 0, ticket});
    return ticket;
}

void AudioStreamer::dropAudio() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::deque<Item> kept;
    for (Item& item : m_queue) {
        // Squelch changes stay queued. Each dropped clip's ticket counts as done, so callers
        // blocked in waitSent return at once instead of timing out.
        if (item.kind != Item::Audio)
            kept.push_back(std::move(item));
        else if (item.ticket)
            m_doneTicket = std::max(m_doneTicket, item.ticket);
    }
    m_queue.swap(kept);
    m_changed.notify_all();
}

bool AudioStreamer::sent(uint64_t ticket) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tickets rise in queue order and clips finish in that order, so the one highest done number
    // answers for every earlier ticket.
    return m_doneTicket >= ticket;
}

bool AudioStreamer::waitSent(uint64_t ticket, int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        // Waking on stop ends the wait early, but the result is true only when the ticket was
        // really sent.
        return m_doneTicket >= ticket || m_stop;
    }) && m_doneTicket >= ticket;
}

bool AudioStreamer::idle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.empty();
}

bool AudioStreamer::squelchOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_squelch;
}

std::string AudioStreamer::fault() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_squelchFault.empty() ? m_sendFault : m_squelchFault;
}

bool AudioStreamer::writeSquelch(char c) {
    // SvxLink makes the PTY and links PTY_PATH to it; each write is one squelch change.
    int fd = ::open(m_target.squelchPty.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool ok = fd >= 0 && ::write(fd, &c, 1) == 1;
    if (fd >= 0) ::close(fd);
    return ok;
}

void AudioStreamer::run() {
    using Clock = std::chrono::steady_clock;
    // E.g. 8000 Hz and 20 ms packets give 160 frames per packet.
    const size_t frames = size_t(m_target.sampleRate) * kPacketMs / 1000;
    const int channels = m_target.channels;
    std::vector<int16_t> mono(frames);
    std::vector<int16_t> packet(frames * size_t(channels));
    auto next = Clock::now();
    uint64_t finishing = 0;  // a clip whose last sample went out in the previous packet
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (finishing) {
            m_doneTicket = finishing;
            finishing = 0;
            m_changed.notify_all();
        }
        // Fill one packet: squelch changes happen between packets, in queue order.
        size_t filled = 0;
        while (filled < frames && !m_queue.empty()) {
            Item& item = m_queue.front();
            if (item.kind != Item::Audio) {
                if (filled > 0) break;  // the change goes with the next packet
                const bool open = item.kind == Item::Open;
                m_queue.pop_front();
                lock.unlock();
                // The item is popped before the lock is released, so the file write holds up no
                // caller and no other pass sees the item again.
                const bool ok = writeSquelch(open ? 'O' : 'Z');
                lock.lock();
                if (ok) {
                    m_squelch = open;
                    m_squelchFault.clear();
                } else {
                    m_squelchFault =
                        "Impossibile scrivere lo squelch di SvxLink su " + m_target.squelchPty.string();
                }
                continue;
            }
            const size_t n = std::min(frames - filled, item.samples.size() - item.pos);
            std::memcpy(mono.data() + filled, item.samples.data() + item.pos, n * sizeof(int16_t));
            filled += n;
            item.pos += n;
            if (item.pos >= item.samples.size()) {
                if (item.ticket) finishing = item.ticket;
                m_queue.pop_front();
            }
        }
        // A short or empty queue is padded with silence, so a packet still goes out every period
        // while idle.
        std::fill(mono.begin() + long(filled), mono.end(), int16_t(0));
        lock.unlock();
        std::fill(packet.begin(), packet.end(), int16_t(0));
        // Only the target channel carries audio: with 2 channels and channel 1 the samples land at
        // odd indices and the rest stay zero.
        for (size_t i = 0; i < frames; ++i) packet[i * size_t(channels) + size_t(m_target.channel)] = mono[i];
        // Raw little-endian samples (this machine's order on x86 and ARM).
        const ssize_t sentBytes =
            ::sendto(m_socket, packet.data(), packet.size() * sizeof(int16_t), 0,
                     reinterpret_cast<const sockaddr*>(m_address.data()), socklen_t(m_address.size()));
        next += std::chrono::milliseconds(kPacketMs);
        const auto now = Clock::now();
        // More than 100 ms behind, the schedule restarts from now instead of sending the missed
        // packets back to back.
        if (now > next + std::chrono::milliseconds(100)) next = now;  // after a stall, no burst
        lock.lock();
        if (sentBytes < 0)
            m_sendFault = "Invio dell'audio a SvxLink non riuscito";
        else
            m_sendFault.clear();
        m_changed.wait_until(lock, next, [&] { return m_stop; });
    }
    // A clip whose last packet went out just before stop still counts as sent.
    if (finishing) m_doneTicket = finishing;
    m_changed.notify_all();
}

}  // namespace ventoria
