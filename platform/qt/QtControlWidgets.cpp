/*
 * Three custom Qt controls, each painting only from state held in its own fields. PictureWidget
 * turns the shared RgbImage into a QImage whenever the image or path changes. When the path ends
 * in ".gif", it also tries to build a QMovie whose current frame then replaces the still image in
 * paintEvent, while show and hide events start, resume or pause it. ShapeWidget stores a style,
 * colours and a border width and draws the shape inset by half the border. TabStripWidget keeps
 * its QTabBar child across the top at barHeight() and paints a style frame beneath it, filled with
 * the body colour.
 */
#include "platform/qt/QtControlWidgets.h"

#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>

#include "platform/qt/QtSupport.h"

namespace ventoria::qt {

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent) {}

PictureWidget::~PictureWidget() = default;

void PictureWidget::setPicture(const std::shared_ptr<const RgbImage>& image, const std::string& path,
                               bool stretch) {
    // Images are compared by pointer, not by pixels: a new shared_ptr with equal content still
    // rebuilds the QImage and the movie. A change of stretch alone only repaints.
    bool same = image == m_source && path == m_path;
    if (same && stretch == m_stretch) return;
    m_stretch = stretch;
    if (!same) {
        m_source = image;
        m_path = path;
        // A null image leaves a null QImage, so no movie is tried and paintEvent draws nothing.
        m_image = image ? toQImage(*image) : QImage();
        // The old movie is dropped before any new one is tried, so a picture from another file
        // never shows the previous file's frames.
        m_movie.reset();
        // The extension is matched without regard to case, so "A.GIF" qualifies. startMovie still
        // rejects files that are invalid or have a single frame.
        if (!m_image.isNull() &&
            QString::fromStdString(path).endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive))
            startMovie(m_image.size());
    }
    update();
}

void PictureWidget::startMovie(const QSize& pictureSize) {
    auto movie = std::make_unique<QMovie>(QString::fromStdString(m_path));
    // Every frame decoded once and kept: each turn of the animation would read the file again.
    // (Set before the first frame is read: set later, the animation stops at its last frame.)
    movie->setCacheMode(QMovie::CacheAll);
    // jumpToFrame(0) loads the first frame so that its size can be compared below. On any early
    // return m_movie stays null, the still image is painted, and the unique_ptr deletes the
    // candidate.
    if (!movie->isValid() || movie->frameCount() == 1 || !movie->jumpToFrame(0)) return;
    // Only the file's own image animates; a picture derived from it (scaled, composed) stays still.
    if (movie->currentImage().size() != pictureSize) return;
    QObject::connect(movie.get(), &QMovie::frameChanged, this, [this] { update(); });
    m_movie = std::move(movie);
    // A widget that is still hidden gets its movie started by showEvent instead.
    if (isVisible()) m_movie->start();
}

bool PictureWidget::animating() const {
    return m_movie && m_movie->state() == QMovie::Running;
}

int PictureWidget::currentFrame() const {
    return m_movie ? m_movie->currentFrameNumber() : -1;
}

void PictureWidget::showEvent(QShowEvent*) {
    if (!m_movie) return;
    // NotRunning means the movie was created while hidden and never started; otherwise hideEvent
    // paused it.
    if (m_movie->state() == QMovie::NotRunning)
        m_movie->start();
    else
        m_movie->setPaused(false);
}

void PictureWidget::hideEvent(QHideEvent*) {
    // A hidden animation does not wake the program.
    if (m_movie && m_movie->state() == QMovie::Running) m_movie->setPaused(true);
}

void PictureWidget::paintEvent(QPaintEvent*) {
    // The frame has the still image's size, as startMovie checked, so stretching and placement are
    // the same for both.
    QImage frame = m_movie ? m_movie->currentImage() : m_image;
    if (frame.isNull()) return;
    QPainter p(this);
    if (m_stretch) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), frame);
    } else {
        p.drawImage(0, 0, frame);
    }
}

ShapeWidget::ShapeWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::setShape(ShapeStyle style, const QColor& border, int borderWidth, const QColor& fill,
                           bool filled) {
    m_style = style;
    m_border = border;
    // A negative width becomes 0, which means no outline and no inset.
    m_borderWidth = std::max(0, borderWidth);
    m_fill = fill;
    m_filled = filled;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Straight rectangle edges stay crisp; only curves are antialiased.
    p.setRenderHint(QPainter::Antialiasing, m_style != ShapeStyle::Rectangle);
    // A pen is centred on its path, so insetting by half its width keeps the stroke inside the
    // widget. For example, width 4 on a 100x50 widget gives the path (2,2)-(98,48), and the stroke
    // covers 0..100 by 0..50.
    double inset = m_borderWidth / 2.0;
    QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_borderWidth > 0) {
        QPen pen(m_border, m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(m_filled ? QBrush(m_fill) : Qt::NoBrush);
    switch (m_style) {
        case ShapeStyle::Rectangle:
            p.drawRect(r);
            break;
        case ShapeStyle::RoundedRectangle: {
            // For example, a 96x48 rectangle gets a corner radius of 8.
            double radius = std::min(r.width(), r.height()) / 6.0;
            p.drawRoundedRect(r, radius, radius);
            break;
        }
        case ShapeStyle::Oval:
            p.drawEllipse(r);
            break;
    }
}

TabStripWidget::TabStripWidget(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
    // The tabs share the full width, with no base line and no scroll buttons; long captions are
    // cut at the right.
    m_bar->setExpanding(true);
    m_bar->setDrawBase(false);
    m_bar->setUsesScrollButtons(false);
    m_bar->setElideMode(Qt::ElideRight);
}

void TabStripWidget::setBodyColor(const QColor& color) {
    if (color == m_body) return;
    m_body = color;
    update();
}

int TabStripWidget::barHeight() const {
    // Blank captions still make a tab row of the font's height.
    return std::max(m_bar->sizeHint().height(), fontMetrics().height() + 8);
}

void TabStripWidget::layoutBar() {
    m_bar->setGeometry(0, 0, width(), barHeight());
}

void TabStripWidget::resizeEvent(QResizeEvent*) {
    layoutBar();
}

void TabStripWidget::changeEvent(QEvent* event) {
    // The bar's height follows the font, so a font change moves the body as well.
    if (event->type() == QEvent::FontChange) layoutBar();
    QWidget::changeEvent(event);
}

void TabStripWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The body starts one pixel above the bar's bottom edge, so the frame's top line lies under
    // the tabs.
    QRect body = rect().adjusted(0, barHeight() - 1, 0, 0);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = body;
    frame.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
    // The style's own fill gives way to the program's colour inside the frame.
    if (m_body.isValid()) p.fillRect(body.adjusted(1, 1, -1, -1), m_body);
}

}  // namespace ventoria::qt
