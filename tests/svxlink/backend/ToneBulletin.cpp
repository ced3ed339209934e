#include "ToneBulletin.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace ventoria::svxtest {

using namespace std::chrono_literals;

std::vector<ToneClip> writeToneClips(const std::filesystem::path& folder,
                                     const std::vector<std::pair<double, int>>& tones) {
    std::filesystem::create_directories(folder);
    std::vector<ToneClip> out;
    int n = 0;
    for (auto [frequency, ms] : tones) {
        ToneClip c{(folder / ("tono" + std::to_string(++n) + ".wav")).string(), frequency, ms};
        writeClip(c.file, tone(frequency, ms, 8000));
        out.push_back(c);
    }
    return out;
}

BulletinMeasure sendToneBulletin(VentoriaNode& node, EchoLinkSession& session,
                                 const std::vector<ToneClip>& clips, int pauseMs) {
    SvxLinkNode& svx = node.svx();
    svx.waitForPtt(false, 5s);
    svx.clearTxAudio();
    const size_t changes = svx.pttLog().size();
    session.setPTTControl(true);
    for (size_t i = 0; i < clips.size(); ++i) {
        session.playAudioFile(clips[i].file, true);
        if (i + 1 < clips.size()) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    session.setPTTControl(false);
    svx.waitForPttChanges(changes + 2, 10s);

    BulletinMeasure m;
    const auto ptt = svx.pttLog();
    if (ptt.size() >= changes + 2)
        m.keyedMs = std::chrono::duration<double, std::milli>(ptt[changes + 1].at - ptt[changes].at).count();
    for (const ToneClip& c : clips) m.spokenMs += c.ms;
    m.pausesMs = double(pauseMs) * double(clips.size() - 1);
    const Samples tx = svx.txAudio();
    auto stretches = soundStretches(tx, SvxLinkNode::kRate, 300, 30);
    // The stretches are found in 10 ms blocks: take their edges to the sample, the first and the
    // last sample above the level near each edge (a tone's half period, under a millisecond here).
    const long edge = SvxLinkNode::kRate / 100;
    auto loud = [&](long i) { return i >= 0 && i < long(tx.size()) && std::abs(int(tx[size_t(i)])) > 300; };
    for (Stretch& st : stretches) {
        long b = long(st.begin) - edge, e = long(st.end) + edge;
        while (b < long(st.begin) + edge && !loud(b)) ++b;
        while (e > long(st.end) - edge && !loud(e - 1)) --e;
        st.begin = size_t(std::max(0L, b));
        st.end = size_t(std::max(0L, e));
    }
    m.clipsHeard = stretches.size();
    for (size_t i = 1; i < stretches.size(); ++i)
        m.gapsBeyondPauseMs.push_back(
            double(stretches[i].begin - stretches[i - 1].end) * 1000.0 / SvxLinkNode::kRate - pauseMs);
    // A stretch is a little longer than its clip (the node's filters ring on after it): the
    // first clip's loss is its shortfall against the median of the others'.
    if (stretches.size() == clips.size() && clips.size() > 1) {
        auto shortfall = [&](size_t i) {
            return clips[i].ms - double(stretches[i].end - stretches[i].begin) * 1000.0 / SvxLinkNode::kRate;
        };
        std::vector<double> others;
        for (size_t i = 1; i < clips.size(); ++i) others.push_back(shortfall(i));
        std::sort(others.begin(), others.end());
        m.firstClipLossMs = shortfall(0) - others[others.size() / 2];
    }
    return m;
}

}  // namespace ventoria::svxtest
