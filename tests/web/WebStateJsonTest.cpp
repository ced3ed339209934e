// The page's state as JSON, whatever the texts of the windows hold: quotes, backslashes,
// control characters, line breaks, bytes that are not UTF-8 (a station name or a forecast
// read from a file in another encoding). The answer must always parse, and valid text must
// come through unchanged.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "platform/sim/VirtualEventLoop.h"

namespace ventoria::test {
namespace {

using nlohmann::json;

const std::string kQuotes = "Previsioni \"meteo\" su 'Bologna' \\ C:\\ventoria\\ </script>";
const std::string kControls = std::string("a capo\r\ne tab\t, nul ") + std::string(1, '\0') + " \x01\x1f\x7f fine";
const std::string kSeparators = "riga\xE2\x80\xA8paragrafo\xE2\x80\xA9 \xF0\x9F\x8C\xA7 pioggia";
// Latin-1 "Città", a cut sequence, an overlong slash and an encoded surrogate.
const std::string kNotUtf8 = "Citt\xE0 \xE2\x82 \xC0\xAF \xED\xA0\x80 ok";

bool validUtf8(const std::string& s) {
    try {
        (void)json(s).dump();  // the strict handler throws on invalid UTF-8
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// The texts of the window and of an open message box, each in a control that carries it.
struct WindowWithTexts {
    VirtualEventLoop loop;
    WebState state;
    WebView view{loop, state};
    Form form{"Prova", 3000, 2000};

    WindowWithTexts() {
        form.setCaption(kQuotes);
        form.add(ControlKind::Label, "Etichetta", 0, 0, 0, 1500, 300).setCaption(kQuotes);
        form.add(ControlKind::Label, "Etichetta", 1, 0, 300, 1500, 300).setCaption(kControls);
        form.add(ControlKind::Label, "Etichetta", 2, 0, 600, 1500, 300).setCaption(kSeparators);
        form.add(ControlKind::TextBox, "Testo", -1, 0, 900, 1500, 300).setText(kNotUtf8);
        Control& tabs = form.add(ControlKind::TabStrip, "Schede", -1, 0, 1200, 1500, 300);
        tabs.setTabCount(1);
        tabs.setTabCaption(0, kNotUtf8);
        form("Etichetta", 0).setToolTip(kControls);
        form.setVisible(true);
        view.addForm(form);
        view.openBox({MsgIcon::Information, MsgButtons::Ok, kNotUtf8, kControls + kNotUtf8});
    }
    ~WindowWithTexts() { view.removeForm(form); }
};

void expectTextsCameThrough(const json& state) {
    ASSERT_TRUE(state.contains("windows")) << state.dump();
    const json& w = state["windows"].at(0);
    EXPECT_EQ(w["caption"], kQuotes);
    std::map<std::string, json> byId;
    for (const json& c : w["controls"]) byId[c["id"]] = c;
    EXPECT_EQ(byId["Etichetta(0)"]["caption"], kQuotes);
    EXPECT_EQ(byId["Etichetta(0)"]["tip"], kControls);
    EXPECT_EQ(byId["Etichetta(1)"]["caption"], kControls);
    EXPECT_EQ(byId["Etichetta(2)"]["caption"], kSeparators);
    // Bytes that are not UTF-8 become U+FFFD; the valid text around them stays.
    for (const std::string& text : {byId["Testo"]["text"].get<std::string>(),
                                    byId["Schede"]["tabs"][0]["caption"].get<std::string>(),
                                    state["boxes"].at(0)["title"].get<std::string>()}) {
        EXPECT_TRUE(validUtf8(text));
        EXPECT_EQ(text.rfind("Citt\xEF\xBF\xBD", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - 3), " ok") << text;
    }
    const std::string box = state["boxes"].at(0)["text"];
    EXPECT_EQ(box.rfind(kControls, 0), 0u);
    EXPECT_TRUE(validUtf8(box));
}

TEST(WebStateJson, TheWholeStateAnswerIsBuiltAsJsonWithItsVersionWhateverTheTextsHold) {
    WindowWithTexts t;
    t.view.publish();
    auto snap = t.state.current();
    json state = json::parse(snap->stateJson);  // throws on anything but valid JSON
    EXPECT_EQ(state["versione"], snap->version);
    expectTextsCameThrough(state);
    // Nothing but the version, the windows and the boxes.
    EXPECT_EQ(state.size(), 3u);

    // A new history is a new version of the same windows: the answer follows it.
    t.state.publishHistory(R"({"bollettini":[]})");
    auto next = t.state.current();
    ASSERT_GT(next->version, snap->version);
    json again = json::parse(next->stateJson);
    EXPECT_EQ(again["versione"], next->version);
    again["versione"] = state["versione"];
    EXPECT_EQ(again, state);
}

TEST(WebStateJson, BeforeAnyWindowTheAnswerHasItsVersionAndNoWindows) {
    WebState state;
    json first = json::parse(state.current()->stateJson);
    EXPECT_EQ(first, (json{{"versione", 0}, {"windows", json::array()}, {"boxes", json::array()}}));
    state.publishHistory("{}");
    EXPECT_EQ(json::parse(state.current()->stateJson),
              (json{{"versione", 1}, {"windows", json::array()}, {"boxes", json::array()}}));
}

TEST(WebStateJson, ThePageGetsValidJsonFromTheServerWhateverTheTextsHold) {
    WebBench b;
    b.form.setCaption(kQuotes);
    b.form("Etichetta").setCaption(kControls + kNotUtf8);
    b.form("Testo").setText(kNotUtf8);
    b.view.openBox({MsgIcon::Information, MsgButtons::Ok, kNotUtf8, kQuotes});
    b.view.publish();
    b.start();
    auto body = b.during([&] {
        auto c = b.client();
        std::string cookie = sessionCookie(c.Get("/"));
        auto r = c.Get("/api/stato?dopo=0", {{"Cookie", cookie}});
        return r && r->status == 200 ? r->body : std::string("(no answer)");
    });
    json state = json::parse(body);
    // The changes above also scheduled a publish on the loop, which may run before or after the
    // request is answered (a slow run answered 4 with 5 current): the answer is one of them.
    EXPECT_GE(state["versione"].get<uint64_t>(), 1u);
    EXPECT_LE(state["versione"].get<uint64_t>(), b.state.current()->version);
    EXPECT_EQ(state["windows"][0]["caption"], kQuotes);
    const std::string label = state["windows"][0]["controls"][0]["caption"];
    EXPECT_EQ(label.rfind(kControls + "Citt\xEF\xBF\xBD", 0), 0u) << label;
    EXPECT_TRUE(validUtf8(state["windows"][0]["controls"][2]["text"]));
    EXPECT_EQ(state["boxes"][0]["text"], kQuotes);
}

}  // namespace
}  // namespace ventoria::test
