/*
 * Shows five read-only facts about one path in a form: Values derives the texts, and the
 * constructor puts each in a plain-text label, shortening the two path labels to a fixed width
 * with the full text as a tooltip.
 */
#include "textinfo.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

namespace {

// Pixel width of the two path labels, also the width elidedText fits their text to.
constexpr int kPathWidth = 180;
constexpr int kMaxShown = 255;

}  // namespace

QStringList TInfoTextFrm::Values(const QString& path)
{
    QFileInfo info(path);
    // Only '/' splits the path: for /home/u/a.tar.gz slash is 7, the folder is /home/u/ and the
    // name a.tar.gz, whose last dot gives " .gz". With no slash, slash is -1, so the name is the
    // whole path and the folder is empty.
    int slash = path.lastIndexOf('/');
    QString name = path.mid(slash + 1);
    int dot = name.lastIndexOf('.');
    QString date;
    QString size;
    // A path that does not exist still gets its three name texts; date and size stay empty.
    if (info.exists()) {
        date = QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        size = QString::number(info.size()) + QStringLiteral(" bytes");
    }
    return {path, path.left(slash + 1), " " + (dot >= 0 ? name.mid(dot) : QString()), date, size};
}

TInfoTextFrm::TInfoTextFrm(const QString& path, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InfoTextFrm"));
    setWindowTitle(QStringLiteral("File Info"));
    const QStringList values = Values(path);

    auto label = [this](const char* name, const QString& text, bool shorten) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        if (shorten) {
            l->setFixedWidth(kPathWidth);
            // the middle gives way, so the file's own name stays in view
            QString shown = l->fontMetrics().elidedText(text, Qt::ElideMiddle, kPathWidth);
            // A cap on characters after elision: a longer text keeps its first 127 and last 126
            // characters around the ellipsis, 254 in all.
            if (shown.size() > kMaxShown)
                shown = shown.left(kMaxShown / 2) + QChar(0x2026) + shown.right(kMaxShown / 2 - 1);
            l->setText(shown);
            l->setToolTip(text);
        } else {
            l->setText(text);
        }
        return l;
    };
    FilenameValue = label("FilenameValue", values[0], true);
    PathValue = label("PathValue", values[1], true);
    ExtensionValue = label("ExtensionValue", values[2], false);
    DateValue = label("DateValue", values[3], false);
    SizeValue = label("SizeValue", values[4], false);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Filename:"), FilenameValue);
    form->addRow(QStringLiteral("File Path:"), PathValue);
    form->addRow(QStringLiteral("File Extension:"), ExtensionValue);
    form->addRow(QStringLiteral("File Date:"), DateValue);
    form->addRow(QStringLiteral("File Size:"), SizeValue);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

}  // namespace movrel
