#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/EventLoop.h"
#include "platform/Form.h"
#include "platform/MessageBoxes.h"
#include "platform/web/WebState.h"

namespace ventoria {

// A user's action on the page, as the server received it.
struct WebAction {
    std::string form, control;
    int index = -1;
    std::string event;  // "click", "dblclick", "change", "mousemove"
    std::string text;   // change: the text box's new text
    int value = -1;     // click on a tab strip: the page chosen
};

// Renders forms as the web page's state and applies the page's actions to them: the web
// counterpart of the Qt view, on the event loop's thread. Every change of a watched form
// or control publishes a new snapshot (changes within one handler are published together,
// once the loop is free). Actions go through form.fire() inside loop.dispatch(), as the Qt
// view sends them: edits store the text, then Change; check box, option button and tab
// clicks store the value, then Click; clicks, double clicks and mouse moves as they are.
// Pictures are served from memory by id: PNG, or the GIF file the picture came from.
class WebView : public Form::Observer {
public:
    WebView(EventLoop& loop, WebState& state);
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Shows the form on the page until removed; the form must outlive that.
    void addForm(Form& form);
    void removeForm(Form& form);

    // Applies a page action. Returns false (nothing done) for an unknown form or control.
    bool act(const WebAction& action);

    // Message boxes waiting for their answer on the page.
    int openBox(const MessageBoxRequest& box);
    // Records the answer of an open box; false for an unknown box or an answer its buttons lack.
    bool answer(int boxId, MsgAnswer answer);
    std::optional<MsgAnswer> answerOf(int boxId) const;
    void closeBox(int boxId);

    // Publishes now (normally a posted flush does it).
    void publish();

    void controlChanged(const Control& control) override;
    void formChanged(const Form& form) override;

private:
    struct Box {
        int id;
        MessageBoxRequest request;
        std::optional<MsgAnswer> answer;
    };
    struct PictureEntry {
        std::weak_ptr<const RgbImage> image;
        std::string path;
        std::string id;
        WebSnapshot::Picture picture;
    };
    void schedule();
    Form* findForm(const std::string& name) const;
    nlohmann::json controlJson(const Control& c, WebSnapshot& snapshot);
    std::string pictureId(const Control& c, WebSnapshot& snapshot);

    EventLoop& m_loop;
    WebState& m_state;
    std::vector<Form*> m_forms;
    std::vector<Box> m_boxes;
    int m_nextBox = 1;
    int m_nextPicture = 1;
    std::map<const RgbImage*, PictureEntry> m_pictures;
    bool m_pending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// "#rrggbb" of an OLE colour.
std::string cssColor(uint32_t ole);
// PNG bytes of a picture (empty for an empty picture).
std::string encodePng(const RgbImage& image);

}  // namespace ventoria
