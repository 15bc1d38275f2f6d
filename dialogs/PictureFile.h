// Reads a picture file of any of the seven formats the image viewer shows:
// JPEG, GIF, BMP, PNG and TIFF through Qt's readers, PCX and Targa through
// our own (imageformats/), chosen by the name's extension (either case),
// so that callers do not care which one decodes.
#pragma once

#include <QImage>
#include <QString>

namespace movrel {

// A null image when the file cannot be read; *error then says why.
QImage ReadPicture(const QString& path, QString* error = nullptr);

}  // namespace movrel
