#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "platform/Image.h"

namespace ventoria::qttest {

// The one QApplication of the test program, on the offscreen platform, made on first use.
inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// After a loop has quit, Qt refuses nested event loops until exec() has run once more.
inline void resetQtQuit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// A picture of one colour, with the top left pixel in another.
inline std::shared_ptr<RgbImage> testPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto image = std::make_shared<RgbImage>();
    image->width = w;
    image->height = h;
    image->rgb.resize(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < image->rgb.size(); i += 3) {
        image->rgb[i] = r;
        image->rgb[i + 1] = g;
        image->rgb[i + 2] = b;
    }
    image->rgb[0] = 255;
    image->rgb[1] = 255;
    image->rgb[2] = 255;
    return image;
}

}  // namespace ventoria::qttest
