// TPicBox: draws one picture at a floating-point zoom factor, keeping its
// aspect ratio. It sizes itself to the zoomed picture; the scroll area it
// sits in centres it and scrolls it.
#pragma once

#include <QImage>
#include <QWidget>

namespace movrel {

class TPicBox : public QWidget {
    Q_OBJECT
public:
    explicit TPicBox(QWidget* parent = nullptr);

    const QImage& Picture() const { return image_; }
    void SetPicture(const QImage& image);
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // The picture's size at the zoom factor, at least one pixel each way.
    QSize ZoomedSize() const;

    QSize sizeHint() const override { return ZoomedSize(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage image_;
    double zoom_ = 1.0;
};

}  // namespace movrel
