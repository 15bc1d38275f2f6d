/*
 * Cuts the data into 45-byte slices and has EncodeLine write each one between the begin line and
 * the closing backquote and end lines. UUChar turns each 6-bit group into a printable character,
 * and UUEncodedName builds the output path from the archive's own path.
 */
#include "UUEncode.h"

#include <QFileInfo>

namespace movrel {

namespace {

// A 6-bit value as its character; zero as the backquote, not the space
// that mail gateways strip from line ends.
char UUChar(unsigned v)
{
    // Only the low six bits count, so 1..63 map to '!'..'_'; a full line's length of 45 becomes
    // 'M'.
    v &= 63;
    return v == 0 ? '`' : char(32 + v);
}

void EncodeLine(const unsigned char* p, int n, QByteArray& out)
{
    out += UUChar(unsigned(n));
    for (int i = 0; i < n; i += 3) {
        const int left = n - i;
        const unsigned b0 = p[i], b1 = left > 1 ? p[i + 1] : 0, b2 = left > 2 ? p[i + 2] : 0;
        out += UUChar(b0 >> 2);
        out += UUChar(((b0 & 3) << 4) | (b1 >> 4));
        // A short last group writes only the characters its bytes need: one byte gives two
        // characters, two bytes give three, and missing bytes count as zero.
        if (left > 1)
            out += UUChar(((b1 & 15) << 2) | (b2 >> 6));
        if (left > 2)
            out += UUChar(b2);
    }
    out += "\r\n";
}

}  // namespace

QByteArray UUEncode(const QByteArray& data, const QString& name)
{
    constexpr int kLine = 45;
    QByteArray out;
    // Each full line takes 63 bytes: the length character, 60 characters and CR LF.
    out.reserve(data.size() / kLine * 63 + 80 + name.size());
    out += "begin 0644 " + name.toUtf8() + "\r\n";
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    for (qsizetype at = 0; at < data.size(); at += kLine)
        EncodeLine(p + at, int(std::min<qsizetype>(kLine, data.size() - at)), out);
    out += "`\r\nend\r\n";
    return out;
}

QString UUEncodedName(const QString& archive)
{
    const QFileInfo info(archive);
    QString folder = info.path();
    // QFileInfo::path gives "/" for a file in the root and "." for a bare name, so backup.zip
    // becomes ./backup.uue and /x.zip becomes /x.uue without a doubled slash.
    if (!folder.endsWith('/'))
        folder += '/';
    const QString name = info.fileName();
    const qsizetype dot = name.indexOf('.');
    return folder + (dot < 0 ? QString() : name.left(dot + 1)) + QStringLiteral("uue");
}

}  // namespace movrel
