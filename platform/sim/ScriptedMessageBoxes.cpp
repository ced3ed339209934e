/*
 * Answers message boxes from a queue of scripted answers, falling back to Ok or to the Yes/No
 * default. Each box is recorded with its loop time and the answer given, both in memory and, when
 * one is set, in the timeline. The toString helpers give the names written to the timeline, and
 * answerFromString reads those names back.
 */
#include "platform/sim/ScriptedMessageBoxes.h"

#include <stdexcept>

#include "platform/EventLoop.h"
#include "platform/Timeline.h"

namespace ventoria {

MsgAnswer ScriptedMessageBoxes::show(const MessageBoxRequest& box) {
    MsgAnswer answer = box.buttons == MsgButtons::Ok ? MsgAnswer::Ok : m_defaultYesNo;
    if (!m_answers.empty()) {
        MsgAnswer scripted = m_answers.front();
        m_answers.pop_front();
        // A scripted answer is used up even when it does not fit the box: a queued Yes meeting an
        // OK box is dropped and the box answers Ok, so each box takes exactly one queued answer.
        bool fits = box.buttons == MsgButtons::Ok ? scripted == MsgAnswer::Ok : scripted != MsgAnswer::Ok;
        if (fits) answer = scripted;
    }
    // Without an event loop every box is stamped at time 0.
    int64_t t = m_loop ? m_loop->nowMs() : 0;
    m_shown.push_back({t, box, answer});
    if (m_timeline) {
        m_timeline->record("message-box", {{"icon", toString(box.icon)},
                                           {"buttons", box.buttons == MsgButtons::Ok ? "Ok" : "YesNo"},
                                           {"title", box.title.empty() ? kDefaultTitle : box.title},
                                           {"text", box.text},
                                           {"answer", toString(answer)}});
    }
    return answer;
}

const char* toString(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Error: return "error";
        case MsgIcon::Exclamation: return "exclamation";
        case MsgIcon::Question: return "question";
        case MsgIcon::Information: return "information";
        default: return "none";
    }
}

// Any answer other than Yes or No reads as "Ok".
const char* toString(MsgAnswer answer) {
    switch (answer) {
        case MsgAnswer::Yes: return "Yes";
        case MsgAnswer::No: return "No";
        default: return "Ok";
    }
}

MsgAnswer answerFromString(const std::string& text) {
    // "OK" is accepted as well, though toString writes "Ok".
    if (text == "Ok" || text == "OK") return MsgAnswer::Ok;
    if (text == "Yes") return MsgAnswer::Yes;
    if (text == "No") return MsgAnswer::No;
    throw std::invalid_argument("unknown message box answer: " + text);
}

}  // namespace ventoria
