/*
 * Small stateless converters between the program's values and Qt's: twips, line ends, colours,
 * fonts and pictures.
 */
#include "platform/qt/QtSupport.h"

#include "platform/FormViewActions.h"

namespace ventoria::qt {

int px(int twips) {
    return formview::px(twips);
}

QString withLineBreaks(const std::string& utf8) {
    QString s = toQt(utf8);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after the "\r\n" pass, so only lone "\r" remain; the other order would turn each "\r\n"
    // into two breaks.
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

std::string withCrLf(const QString& s) {
    return formview::withCrLf(fromQt(s));
}

QColor toQColor(uint32_t ole) {
    Rgb c = oleToRgb(ole);
    return QColor(c.r, c.g, c.b);
}

QFont uiFont(double points, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    // The layouts were drawn for a narrow face: the condensed cut keeps captions on their lines.
    f.setStretch(QFont::SemiCondensed);
    // Zero or a negative size keeps the font's default point size.
    if (points > 0) f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QImage toQImage(const RgbImage& image) {
    // A buffer shorter than width × height × 3 bytes gives a null image instead of reading past
    // it; a 2×2 picture needs 12 bytes.
    if (image.empty() || image.rgb.size() < size_t(image.width) * size_t(image.height) * 3) return {};
    QImage view(image.rgb.data(), image.width, image.height, image.width * 3, QImage::Format_RGB888);
    // The QImage only wraps the buffer, so copy() gives an image that owns its pixels and outlives
    // the RgbImage.
    return view.copy();
}

}  // namespace ventoria::qt
