// The waiting animation of a picture control: it plays only while the control is visible, and
// its frames are read from the file once (the animation goes on after the file is gone).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "QtTestSupport.h"
#include "main/maps/ImageLoader.h"
#include "platform/qt/QtControlWidgets.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

// Handles Qt's events until done() holds or ten seconds have passed; false on the latter.
bool handleEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(PictureAnimation, PlaysOnlyWhileShownAndReadsItsFileOnce) {
    qttest::qtApp();
    std::mt19937_64 rng(std::random_device{}());
    const fs::path folder = fs::temp_directory_path() / ("ventoria-gif-" + std::to_string(rng()));
    fs::create_directories(folder);
    const fs::path gif = folder / "incorso.gif";
    fs::copy_file(fs::path(VENTORIA_SOURCE_DIR) / "resources" / "incorso.gif", gif);

    QWidget window;
    auto* picture = new qt::PictureWidget(&window);
    picture->setPicture(std::make_shared<RgbImage>(loadPicture(gif, kButtonFace)), gif.string(), false);
    ASSERT_TRUE(picture->animated());
    EXPECT_FALSE(picture->animating());  // the window is not shown yet

    window.show();
    EXPECT_TRUE(picture->animating());
    // One whole turn, so that every frame has been read; then the file goes away.
    int highest = 0;
    bool wrapped = false;
    ASSERT_TRUE(handleEventsUntil([&] {
        const int f = picture->currentFrame();
        if (f < highest) wrapped = true;
        highest = std::max(highest, f);
        return wrapped && f > 0;
    }));
    fs::remove_all(folder);
    // Two more turns from the frames kept in memory.
    int turns = 0, last = picture->currentFrame();
    ASSERT_TRUE(handleEventsUntil([&] {
        const int f = picture->currentFrame();
        if (f < last) ++turns;
        last = f;
        return turns >= 2;
    }));
    EXPECT_TRUE(picture->animating());

    window.hide();
    EXPECT_FALSE(picture->animating());
    window.show();
    EXPECT_TRUE(picture->animating());
}

}  // namespace
}  // namespace ventoria
