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
    m_image = image;
    resize(ZoomedSize());
    update();
}

void TPicBox::SetZoom(double zoom)
{
    m_zoom = zoom;
    resize(ZoomedSize());
    update();
}

QSize TPicBox::ZoomedSize() const
{
    if (m_image.isNull())
        return {0, 0};
    auto side = [this](int n) { return std::max(1, int(std::lround(std::max(0.0, n * m_zoom)))); };
    return {side(m_image.width()), side(m_image.height())};
}

void TPicBox::paintEvent(QPaintEvent* e)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(e->rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1.0);
    painter.drawImage(rect(), m_image);
}

}  // namespace movrel
