#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ventoria::forecastservice {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A small RGBA drawing surface for the service's pictures. Shapes are filled without
// anti-aliasing, so a picture holds few distinct colours; drawing outside the surface is clipped.
class Canvas {
public:
    Canvas(int width, int height, Rgba fill);
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }  // RGBA rows, top first

    void fillRect(double x, double y, double w, double h, Rgba c);
    void fillCircle(double cx, double cy, double r, Rgba c);
    // Even-odd fill of a closed polygon.
    void fillPolygon(const std::vector<std::pair<double, double>>& points, Rgba c);
    // Printable ASCII text in a simple block font; scale is the size of one font unit in pixels.
    void drawText(double x, double y, std::string_view text, double scale, Rgba c);
    // Width in pixels that drawText gives the text at the scale.
    static double textWidth(std::string_view text, double scale);

private:
    void put(int x, int y, Rgba c);
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
};

// PNG file bytes of the canvas, with its alpha channel or as opaque RGB.
std::string encodePng(const Canvas& canvas, bool withAlpha);
// GIF89a file bytes of the canvas; pixels with alpha 0 become the transparent colour.
// Throws std::runtime_error when the canvas holds more than 255 opaque colours.
std::string encodeGif(const Canvas& canvas);

}  // namespace ventoria::forecastservice
