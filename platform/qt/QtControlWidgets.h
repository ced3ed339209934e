#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/Form.h"

class QMovie;
class QTabBar;

namespace ventoria::qt {

// A picture control: the image at its natural size in the top left corner, or scaled to
// the whole control when stretched. No background of its own. When the picture came from
// an animated GIF and is that file's image as it is, the animation plays while the control
// is visible; its frames are decoded once and kept, so the file is read only once.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent);
    ~PictureWidget() override;
    void setPicture(const std::shared_ptr<const RgbImage>& image, const std::string& path, bool stretch);
    bool animated() const { return m_movie != nullptr; }
    // True while the animation runs (only while the control is visible).
    bool animating() const;
    // The animation's frame on show; -1 without an animation.
    int currentFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startMovie(const QSize& pictureSize);
    std::shared_ptr<const RgbImage> m_source;
    std::string m_path;
    QImage m_image;
    bool m_stretch = false;
    std::unique_ptr<QMovie> m_movie;
};

// A shape control: rectangle, rounded rectangle or oval with a border drawn inside its
// bounds, filled or transparent. Mouse events pass through it, as through a drawn shape.
class ShapeWidget : public QWidget {
public:
    explicit ShapeWidget(QWidget* parent);
    void setShape(ShapeStyle style, const QColor& border, int borderWidth, const QColor& fill, bool filled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShapeStyle m_style = ShapeStyle::Rectangle;
    QColor m_border, m_fill;
    int m_borderWidth = 1;
    bool m_filled = false;
};

// A tab strip: a row of tabs over a framed body in the control's back colour. The
// controls of its pages are siblings laid over it, not children.
class TabStripWidget : public QWidget {
public:
    explicit TabStripWidget(QWidget* parent);
    QTabBar* bar() const { return m_bar; }
    void setBodyColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int barHeight() const;
    void layoutBar();
    QTabBar* m_bar;
    QColor m_body;
};

}  // namespace ventoria::qt
