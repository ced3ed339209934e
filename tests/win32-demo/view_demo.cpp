// Shows the sample form in the Win32 view and writes a picture of it:
//   view_demo.exe [FILE.png] [--stay]
// Without --stay it exits once the picture is written; with it, it stays until the window
// is closed, and a click on "Aggiorna" moves the progress bar.
#include <cstring>
#include <iostream>
#include <string>

#include "tests/win32-demo/ViewDemoForm.h"
#include "platform/sim/VirtualEventLoop.h"
#include "platform/win32/view/Win32FormView.h"
#include "platform/win32/view/Win32GifAnimation.h"

using namespace ventoria;

namespace {
std::string g_shot = "view-demo.png";
Win32FormView* g_view = nullptr;

void CALLBACK takeShot(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    bool ok = g_view->saveScreenshot(g_shot);
    std::cout << "font: " << win32::fromWide(win32::uiFaceName()) << std::endl;
    std::cout << (ok ? "wrote " : "could not write ") << g_shot << std::endl;
    PostQuitMessage(ok ? 0 : 1);
}

// The first frame of the GIF over the form's colour: the still picture the program would show.
std::shared_ptr<const RgbImage> stillOf(const win32::GifAnimation& gif, Rgb back) {
    auto image = std::make_shared<RgbImage>();
    image->width = gif.width();
    image->height = gif.height();
    const auto& px = gif.frame(0).bgra;
    for (size_t i = 0; i < px.size(); i += 4) {
        int a = px[i + 3];
        image->rgb.push_back(uint8_t(px[i + 2] + back.r * (255 - a) / 255));
        image->rgb.push_back(uint8_t(px[i + 1] + back.g * (255 - a) / 255));
        image->rgb.push_back(uint8_t(px[i] + back.b * (255 - a) / 255));
    }
    return image;
}
}  // namespace

int main(int argc, char** argv) {
    bool stay = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stay") == 0)
            stay = true;
        else
            g_shot = argv[i];
    }
    std::string gifPath = VENTORIA_DEMO_GIF;
    if (!gifPath.empty() && gifPath[0] == '/') gifPath = "Z:" + gifPath;  // wine's drive for the build machine
    auto gif = win32::GifAnimation::load(gifPath);
    auto form = demo::makeForm(gif ? stillOf(*gif, oleToRgb(kButtonFace)) : nullptr, gifPath);
    VirtualEventLoop loop;
    Win32FormView view(*form, loop);
    g_view = &view;
    view.setCloseHandler([] { PostQuitMessage(0); });
    form->on(FormEvent::Click, "CmdOk", [&](int) {
        Control& bar = (*form)("Barra");
        bar.setValue((bar.value() + 10) % 110);
    });
    form->setVisible(true);
    if (!stay) SetTimer(nullptr, 0, 700, takeShot);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return int(m.wParam);
}
