/*
 * Turns a picture file into a QImage, picking the decoder from the lower-cased extension. PCX and
 * the Targa family go through ReadOwn, which reads the whole file, lets ReadPcx or ReadTga fill a
 * TPicture and copies its pixels row by row into a 32-bit QImage. Every other extension goes to
 * QImageReader. Every failure gives a null image and, when error is given, a reason.
 */
#include "PictureFile.h"

#include "PcxReader.h"
#include "Picture.h"
#include "TgaReader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace movrel {

namespace {

// Our readers get the whole file: they refuse a header that claims more
// pixels than the data could describe, so memory stays bounded by the
// file's size and kMaxPicturePixels.
QImage ReadOwn(const QString& path, bool pcx, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QByteArray bytes = file.readAll();
    TPicture pic;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    std::string why = pcx ? ReadPcx(data, size_t(bytes.size()), pic) : ReadTga(data, size_t(bytes.size()), pic);
    if (!why.empty()) {
        if (error)
            *error = QString::fromStdString(why);
        return {};
    }
    // The alpha format is chosen only when the decoder reports alpha; a QImage that cannot be made
    // comes back null and is reported as lack of memory.
    QImage image(int(pic.Width), int(pic.Height), pic.HasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("not enough memory for the picture");
        return {};
    }
    // Row y starts y * Width elements into Pixels and is Width * 4 bytes long, copied into that
    // row's scan line.
    for (uint32_t y = 0; y < pic.Height; ++y)
        memcpy(image.scanLine(int(y)), pic.Pixels.data() + size_t(y) * pic.Width, size_t(pic.Width) * 4);
    return image;
}

}  // namespace

QImage ReadPicture(const QString& path, QString* error)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pcx"))
        return ReadOwn(path, true, error);
    // These four extensions all go to the Targa reader.
    if (ext == QLatin1String("tga") || ext == QLatin1String("vda") || ext == QLatin1String("icb") ||
        ext == QLatin1String("vst"))
        return ReadOwn(path, false, error);
    QImageReader reader(path);
    // Qt then applies any orientation that the image's own metadata records.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

}  // namespace movrel
