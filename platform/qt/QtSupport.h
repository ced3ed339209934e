#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/Form.h"

namespace ventoria::qt {

// Twips to pixels at 96 dpi (15 twips a pixel), rounded.
int px(int twips);

inline QString toQt(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
inline std::string fromQt(const QString& s) {
    return s.toStdString();
}

// The program joins lines with "\r\n" or a lone "\r"; Qt breaks lines at "\n".
QString withLineBreaks(const std::string& utf8);
// Back to the program's line ends: every line break becomes "\r\n".
std::string withCrLf(const QString& s);

QColor toQColor(uint32_t ole);

// The font of every window: a sans face that has the Italian accented letters.
QFont uiFont(double points, bool bold);

// A copy of the picture as a Qt image (null for an empty picture).
QImage toQImage(const RgbImage& image);

}  // namespace ventoria::qt
