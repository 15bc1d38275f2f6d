/*
 * Shows one QImage scaled by a zoom factor: SetPicture and SetZoom each store their value, resize
 * the widget to ZoomedSize and schedule a repaint, and paintEvent stretches the whole image over
 * the widget.
 */
#include "PicBox.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace movrel {

TPicBox::TPicBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PicBox1"));
}

void TPicBox::SetPicture(const QImage& image)
{
    image_ = image;
    resize(ZoomedSize());
    update();
}

void TPicBox::SetZoom(double zoom)
{
    zoom_ = zoom;
    resize(ZoomedSize());
    update();
}

QSize TPicBox::ZoomedSize() const
{
    if (image_.isNull())
        return {0, 0};
    // Each side is rounded and kept at one pixel or more: 100 px at zoom 0.333 gives 33, and at
    // 0.001 or a negative zoom it gives 1.
    auto side = [this](int n) { return std::max(1, int(std::lround(std::max(0.0, n * zoom_)))); };
    return {side(image_.width()), side(image_.height())};
}

void TPicBox::paintEvent(QPaintEvent* e)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(e->rect());
    // Smoothing is used only when the picture is shrunk.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0);
    painter.drawImage(rect(), image_);
}

}  // namespace movrel
