// The image viewer: the fit and zoom rules, copying, the file deleted on
// closing, and every picture format decoded to the same pixels as
// ImageMagick's PNG of the same file. ImageMagick writes most variants;
// the PCX kinds it does not write (16 colours in bit planes or packed) and
// the Targa footer are made here, and ImageMagick only reads them.
#include "AppTestSupport.h"
#include "IView.h"
#include "PcxReader.h"
#include "PicBox.h"
#include "PictureFile.h"
#include "TestSupport.h"
#include "TgaReader.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>

using namespace movrel;
using namespace movrel::test;

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

int Shell(const QString& command)
{
    return RunCommand(command.toStdString() + " 2>&1", nullptr);
}

QString Q(const QString& s)
{
    return QString::fromStdString(ShellQuote(s.toStdString()));
}

void Put16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8 & 0xFF);
}

// A picture with every pixel its own colour, some of them repeated in runs.
QImage Source(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x < 3 ? qRgb(200, 40, 10) : qRgb(x * 37 % 256, y * 59 % 256, (x * y * 13) % 256));
    return image;
}

// Sixteen colours, index (x + 2y) mod 16.
const QRgb kPalette16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
                             0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
int Index16(int x, int y)
{
    return (x + 2 * y + x / 5) % 16;
}

QByteArray PcxRle(const QByteArray& line)
{
    QByteArray out;
    for (int i = 0; i < line.size();) {
        int n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 63)
            ++n;
        if (n > 1 || (uchar(line[i]) & 0xC0) == 0xC0)
            out += char(0xC0 | n);
        out += line[i];
        i += n;
    }
    return out;
}

// A 16-colour PCX: four bit planes of one bit, or one plane of four bits.
QByteArray Pcx16(int w, int h, bool planar)
{
    QByteArray header(128, '\0');
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = char(planar ? 1 : 4);
    Put16(header, 8, w - 1);
    Put16(header, 10, h - 1);
    for (int i = 0; i < 16; ++i) {
        header[16 + 3 * i] = char(qRed(kPalette16[i]));
        header[17 + 3 * i] = char(qGreen(kPalette16[i]));
        header[18 + 3 * i] = char(qBlue(kPalette16[i]));
    }
    int bpl = planar ? (w + 7) / 8 : (w * 4 + 7) / 8;
    bpl += bpl % 2;
    header[65] = char(planar ? 4 : 1);
    Put16(header, 66, bpl);
    header[68] = 1;
    QByteArray data;
    for (int y = 0; y < h; ++y) {
        QByteArray line(planar ? 4 * bpl : bpl, '\0');
        for (int x = 0; x < w; ++x) {
            int index = Index16(x, y);
            if (planar) {
                for (int k = 0; k < 4; ++k)
                    if (index >> k & 1)
                        line[k * bpl + x / 8] = char(uchar(line[k * bpl + x / 8]) | 0x80 >> (x % 8));
            } else {
                line[x / 2] = char(uchar(line[x / 2]) | (x % 2 ? index : index << 4));
            }
        }
        data += PcxRle(line);
    }
    return header + data;
}

// The TGA 2.0 footer, with an extension area whose attributes type is
// attributes (or none when attributes < 0).
QByteArray WithFooter(QByteArray tga, int attributes)
{
    quint32 ext = 0;
    if (attributes >= 0) {
        ext = quint32(tga.size());
        QByteArray area(495, '\0');
        Put16(area, 0, 495);
        area[494] = char(attributes);
        tga += area;
    }
    QByteArray footer(8, '\0');
    for (int i = 0; i < 4; ++i)
        footer[i] = char(ext >> (8 * i));
    return tga + footer + QByteArray("TRUEVISION-XFILE.\0", 18);
}

// Pixels premultiplied by their alpha (an invisible pixel has no colour),
// opaque when the picture has no alpha.
QImage Normal(const QImage& image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of one channel between two pictures of one size.
int Difference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

}  // namespace

class ImageViewTest : public QObject {
    Q_OBJECT
private slots:
    void FitZoomTable();
    void ZoomFitAndClose();
    void CopiesThePicture();
    void FormatsDecodeLikeImageMagick();
    void FooterCanDenyAlpha();
    void HugeOrShortHeadersAreRefused();
};

void ImageViewTest::FitZoomTable()
{
    const struct {
        QSize picture;
        double zoom;
    } rows[] = {
        {{1076, 634}, 0.42},
        {{2000, 500}, double(538.0f / 2000.0f) - 0.08},  // 0.189
        {{100, 100}, double(317.0f / 100.0f) - 0.08},    // 3.09: enlarged, 0.08 still taken off
        {{538, 317}, 0.92},
        {{20000, 100}, double(538.0f / 20000.0f) / 2},   // a tiny ratio is halved, never made negative
    };
    for (const auto& r : rows)
        QVERIFY2(std::abs(TImgView::FitZoom({538, 317}, r.picture) - r.zoom) < 1e-6,
                 qPrintable(QString::number(TImgView::FitZoom({538, 317}, r.picture))));
    QCOMPARE(TImgView::FitZoom({538, 317}, {2000, 500}) > 0.188, true);
    QCOMPARE(TImgView::FitZoom({538, 317}, {2000, 500}) < 0.190, true);
}

void ImageViewTest::ZoomFitAndClose()
{
    TAppEnv env;
    QString path = env.Path("p.png");
    QVERIFY(Source(1076, 634).save(path));
    TImgView view(path);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.windowTitle(), "Movrel ImageViewer - [" + path + "]");
    QCOMPARE(view.Zoom(), 1.0);
    QCOMPARE(view.PicBox1->size(), QSize(1076, 634));

    view.FittoWindow1->trigger();
    QVERIFY(view.FitMark());
    QCOMPARE(view.Zoom(), TImgView::FitZoom(view.AreaSize(), {1076, 634}));
    QVERIFY(view.PicBox1->width() < view.AreaSize().width());
    // a percent item leaves the mark as it is
    QAction* p400 = view.findChild<QAction*>("N400");
    QVERIFY(p400);
    p400->trigger();
    QCOMPARE(view.Zoom(), 4.0);
    QVERIFY(view.FitMark());
    QCOMPARE(view.PicBox1->size(), QSize(4304, 2536));
    // fitting again switches it off and gives the natural size, not 400 %
    view.FittoWindow1->trigger();
    QVERIFY(!view.FitMark());
    QCOMPARE(view.Zoom(), 1.0);
    QStringList percents;
    for (QAction* a : view.PercentItems)
        percents << a->text();
    QCOMPARE(percents, (QStringList{"200%", "300%", "400%", "600%", "800%", "75%", "67%", "50%", "33%", "25%", "10%"}));
    view.findChild<QAction*>("N67")->trigger();
    QCOMPARE(view.Zoom(), 0.67);
    view.findChild<QAction*>("P33")->trigger();  // the pop-up menu's own items
    QCOMPARE(view.Zoom(), 0.33);
    view.ActualView1->trigger();
    QCOMPARE(view.Zoom(), 1.0);

    view.FittoWindow1->trigger();
    view.Close1->trigger();
    QVERIFY(!view.isVisible());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(view.Zoom(), 1.0);
    QVERIFY(!view.FitMark());
}

void ImageViewTest::CopiesThePicture()
{
    TAppEnv env;
    QString path = env.Path("c.bmp");
    QImage source = Source(9, 4);
    QVERIFY(source.save(path));
    {
        TImgView view(path);
        QVERIFY(view.LoadPicture());
        view.Copy1->trigger();
        QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(Normal(copied), Normal(source));
    }
    QVERIFY(!QFile::exists(path));  // gone also when never shown
}

void ImageViewTest::FormatsDecodeLikeImageMagick()
{
    if (!HaveTool("convert"))
        QSKIP("ImageMagick is not installed");
    TAppEnv env;
    QString src = env.Path("src.png");
    QVERIFY(Source(13, 7).save(src));
    QString alphaSrc = env.Path("alpha.png");
    QImage alpha = Source(13, 7).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 13; ++x)
        alpha.setPixel(x, 2, qRgba(x * 19, 90, 200, x * 18));
    QVERIFY(alpha.save(alphaSrc));
    QString mono = env.Path("mono.bmp");
    QCOMPARE(Shell("convert " + Q(src) + " -monochrome " + Q(mono)), 0);

    struct Variant {
        QString name;     // file name written
        QString command;  // convert's arguments after the source ("" when written here)
        QString source;
        int tolerance;
    };
    const QList<Variant> variants = {
        {"a.jpg", "-quality 90", src, 2},
        {"a.gif", "", src, 0},
        {"a.bmp", "", src, 0},
        {"a.png", "", src, 0},
        {"a.tif", "-compress lzw", src, 0},
        {"a.tiff", "-compress none", alphaSrc, 1},
        {"mono.pcx", "", mono, 0},
        {"pal8.pcx", "-colors 50 -type palette", src, 0},
        {"rgb24.pcx", "-type truecolor", src, 0},
        {"rgba32.pcx", "-type truecolormatte", alphaSrc, 0},
        {"true24.tga", "-type truecolor -compress none", src, 0},
        {"true24rle.TGA", "-type truecolor -compress RLE", src, 0},
        {"true32.tga", "-type truecolormatte -compress none", alphaSrc, 0},
        {"true32rle.tga", "-type truecolormatte -compress RLE", alphaSrc, 0},
        // 5-bit channels: ImageMagick truncates c * 255 / 31, we round it
        {"true16.tga", "-depth 5 -type truecolor -compress none", src, 1},
        {"mapped.tga", "-type palette -compress none", src, 0},
        {"mappedrle.tga", "-type palette -compress RLE", src, 0},
        {"grey.tga", "-type grayscale -compress none", src, 0},
        {"greyrle.tga", "-type grayscale -compress RLE", src, 0},
        {"topleft.tga", "-orient TopLeft -type truecolor -compress RLE", src, 0},
        {"topleftmap.tga", "-orient TopLeft -type palette -compress none", src, 0},
        {"planar16.pcx", "", src, 0},
        {"packed16.pcx", "", src, 0},
        {"footer.tga", "", src, 0},
    };
    for (const Variant& v : variants) {
        QString file = env.Path(v.name);
        if (v.name == "planar16.pcx" || v.name == "packed16.pcx") {
            WriteBytes(file, Pcx16(13, 7, v.name.startsWith("planar")));
        } else if (v.name == "footer.tga") {
            QCOMPARE(Shell("convert " + Q(src) + " -type truecolor -compress RLE " + Q(env.Path("nofooter.tga"))), 0);
            WriteBytes(file, WithFooter(ReadBytes(env.Path("nofooter.tga")), -1));
        } else {
            QCOMPARE(Shell("convert " + Q(v.source) + " " + v.command + " " + Q(file)), 0);
        }
        QString reference = env.Path(v.name + ".ref.png");
        // ImageMagick keeps a Targa's origin as a note beside rows in file
        // order; -auto-orient puts the first row at the top as we do
        QCOMPARE(Shell("convert " + Q(file) + " -auto-orient -depth 8 " + Q(reference)), 0);
        QString error;
        QImage ours = ReadPicture(file, &error);
        QVERIFY2(!ours.isNull(), qPrintable(v.name + ": " + error));
        QImage theirs(reference);
        QVERIFY2(!theirs.isNull(), qPrintable(v.name));
        // ImageMagick takes a set bit of a 1-bit PCX as black, whatever the
        // header's palette says (and writes its files so); we follow the
        // palette, black for 0 and white for 1 here
        if (v.name == "mono.pcx")
            theirs.invertPixels();
        QCOMPARE(ours.size(), theirs.size());
        int diff = Difference(Normal(ours), Normal(theirs));
        QVERIFY2(diff <= v.tolerance, qPrintable(v.name + ": differs by " + QString::number(diff)));
    }
}

void ImageViewTest::FooterCanDenyAlpha()
{
    // 2 x 1 pixels of 32 bits whose alpha bytes are 0
    QByteArray tga(18, '\0');
    tga[2] = 2;
    Put16(tga, 12, 2);
    Put16(tga, 14, 1);
    tga[16] = 32;
    tga[17] = 8;
    tga += QByteArray("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
    struct Case {
        int attributes;
        bool transparent;
    } cases[] = {{-2, true}, {-1, true}, {3, true}, {0, false}, {2, false}};
    for (const Case& c : cases) {
        QByteArray bytes = c.attributes == -2 ? tga : WithFooter(tga, c.attributes);
        TPicture pic;
        QCOMPARE(QString::fromStdString(ReadTga(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), pic)),
                 QString());
        QCOMPARE(pic.Width, 2u);
        QCOMPARE(pic.Pixels[0] & 0xFFFFFF, 0x302010u);
        QCOMPARE(pic.Pixels[0] >> 24, c.transparent ? 0u : 255u);
    }
}

void ImageViewTest::HugeOrShortHeadersAreRefused()
{
    QByteArray tga(18 + 3000, '\x11');
    for (int i = 0; i < 18; ++i)
        tga[i] = 0;
    tga[2] = 10;  // RLE true-colour
    Put16(tga, 12, 60000);
    Put16(tga, 14, 60000);
    tga[16] = 24;
    TPicture pic;
    auto tgaResult = [&] {
        return QString::fromStdString(ReadTga(reinterpret_cast<const uint8_t*>(tga.constData()), size_t(tga.size()), pic));
    };
    QVERIFY(tgaResult().contains("too large"));
    QVERIFY(pic.Pixels.empty());
    Put16(tga, 12, 3000);  // 9 million pixels from 3000 bytes cannot be
    Put16(tga, 14, 3000);
    QVERIFY(tgaResult().contains("too short"));
    QVERIFY(pic.Pixels.empty());
    Put16(tga, 12, 100);  // possible: decoded as far as the data goes
    Put16(tga, 14, 100);
    QCOMPARE(tgaResult(), QString());
    QCOMPARE(pic.Pixels.size(), size_t(10000));
    // found by fuzzing: an image ID longer than the whole file once allocated
    // 6193 x 8089 pixels for an 18-byte file
    const QByteArray idPastTheEnd = QByteArray::fromBase64("IAAKAA8PAQAAMRiZMRiZHxiZ");
    QVERIFY(QString::fromStdString(ReadTga(reinterpret_cast<const uint8_t*>(idPastTheEnd.constData()),
                                           size_t(idPastTheEnd.size()), pic))
                .contains("too short"));
    QVERIFY(pic.Pixels.empty());

    QByteArray pcx = Pcx16(8, 8, true);
    auto pcxResult = [&] {
        return QString::fromStdString(ReadPcx(reinterpret_cast<const uint8_t*>(pcx.constData()), size_t(pcx.size()), pic));
    };
    QCOMPARE(pcxResult(), QString());
    Put16(pcx, 8, 59999);
    Put16(pcx, 10, 59999);
    QVERIFY(pcxResult().contains("too large"));
    Put16(pcx, 8, 4000);
    Put16(pcx, 10, 4000);
    QVERIFY(!pcxResult().isEmpty());  // its line length no longer fits, or the data is too short
    QVERIFY(pic.Pixels.empty());

    // cut short anywhere: no crash, a picture or a reason
    QByteArray whole = Pcx16(13, 7, false);
    for (int n = 0; n < whole.size(); n += 7)
        ReadPcx(reinterpret_cast<const uint8_t*>(whole.constData()), size_t(n), pic);
}

QTEST_MAIN(ImageViewTest)
#include "ImageViewTest.moc"
