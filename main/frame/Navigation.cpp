// Main window presentation: the title that types itself.
#include "main/frame/FrmTemp.h"

namespace ventoria {

namespace {
// Length of the prefix of s that holds n characters (UTF-8).
size_t prefixBytes(const std::string& s, size_t n) {
    size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --n;
    }
    return i;
}
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

void TitleScroll(Form& form, EventLoop& loop) {
    const std::string title = form.caption();
    form.setCaption("");
    form.setVisible(true);
    const size_t n = characters(title);
    for (size_t i = 0; i <= n; ++i) {
        if (i == 0) {
            loop.wait(100, true);
        } else {
            form.setCaption(title.substr(0, prefixBytes(title, i)));
            loop.wait(50, true);
        }
    }
}

}  // namespace ventoria
