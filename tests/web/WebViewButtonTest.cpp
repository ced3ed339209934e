// A command button on the page: published as a button with its caption, and a click on it is
// its Click (none while it is switched off), as in the desktop view.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sim/VirtualEventLoop.h"
#include "platform/web/WebView.h"

namespace ventoria::test {
namespace {

using nlohmann::json;

TEST(WebViewButton, ACommandButtonComesAsAButtonWithItsCaptionAndItsClickReachesTheForm) {
    VirtualEventLoop loop;
    WebState state;
    WebView view(loop, state);
    Form form("Prova", 3000, 2000);
    form.add(ControlKind::CommandButton, "CmdConferma", -1, 1500, 1500, 1300, 420).setCaption("Conferma");
    int clicks = 0;
    form.on(FormEvent::Click, "CmdConferma", [&](int) { ++clicks; });
    form.setVisible(true);
    view.addForm(form);
    view.publish();

    json c = json::parse(state.current()->stateJson)["windows"][0]["controls"][0];
    EXPECT_EQ(c["kind"], "button");
    EXPECT_EQ(c["caption"], "Conferma");
    EXPECT_EQ(c["w"], 87);  // 1300 twips at 96 dpi

    EXPECT_TRUE(view.act({"Prova", "CmdConferma", -1, "click"}));
    EXPECT_EQ(clicks, 1);
    form("CmdConferma").setEnabled(false);
    EXPECT_TRUE(view.act({"Prova", "CmdConferma", -1, "click"}));
    EXPECT_EQ(clicks, 1);
    view.removeForm(form);
}

}  // namespace
}  // namespace ventoria::test
