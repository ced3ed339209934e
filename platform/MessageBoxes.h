#pragma once
#include <string>

namespace ventoria {

enum class MsgIcon { None, Error, Exclamation, Question, Information };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

struct MessageBoxRequest {
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    std::string title;  // empty: the program's default title
    std::string text;   // lines may be joined by "\r" or "\r\n"
};

// Modal message boxes. show() returns when the user has answered.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual MsgAnswer show(const MessageBoxRequest& box) = 0;
};

inline constexpr const char* kDefaultTitle = "Ventoria";

}  // namespace ventoria
