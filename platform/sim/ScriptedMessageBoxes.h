#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"

namespace ventoria {

class Timeline;
class EventLoop;

// Message boxes answered from a script, each one recorded. With no scripted answer
// left, OK boxes answer Ok and Yes/No boxes answer the default answer (No).
class ScriptedMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        int64_t timeMs;
        MessageBoxRequest box;
        MsgAnswer answer;
    };
    explicit ScriptedMessageBoxes(const EventLoop* loop = nullptr, Timeline* timeline = nullptr)
        : m_loop(loop), m_timeline(timeline) {}

    MsgAnswer show(const MessageBoxRequest& box) override;
    void queueAnswer(MsgAnswer a) { m_answers.push_back(a); }
    void setDefaultYesNo(MsgAnswer a) { m_defaultYesNo = a; }
    const std::vector<Shown>& shown() const { return m_shown; }

private:
    const EventLoop* m_loop;
    Timeline* m_timeline;
    std::deque<MsgAnswer> m_answers;
    MsgAnswer m_defaultYesNo = MsgAnswer::No;
    std::vector<Shown> m_shown;
};

const char* toString(MsgIcon icon);
const char* toString(MsgAnswer answer);
MsgAnswer answerFromString(const std::string& text);  // "Ok", "Yes", "No"; throws on others

}  // namespace ventoria
