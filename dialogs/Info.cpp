/*
 * A read-only report on an archive. The constructor builds eight caption and value rows from one
 * table, and Fill writes the totals through the static text helpers and then sizes the window to
 * the file name. SetMethods adds the method list, which the caller assembles with MethodText.
 */
#include "Info.h"

#include "DialogLook.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace movrel {

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("ZIP Information"));

    auto* group = new QGroupBox(QStringLiteral(" Zip Information "), this);
    auto* grid = new QGridLayout(group);
    // Each row names its caption, the value label's object name and the member pointer that
    // receives the label, so adding a row here also needs its member.
    const struct {
        const char* Caption;
        const char* Name;
        QLabel** Value;
    } rows[] = {
        {"Filename:", "FilenameValue", &FilenameValue},
        {"Compressed Size:", "CompressedValue", &CompressedValue},
        {"Uncompressed Size:", "UncompressedValue", &UncompressedValue},
        {"Ratio:", "RatioValue", &RatioValue},
        {"Files:", "FilesValue", &FilesValue},
        {"Compression Level:", "LevelValue", &LevelValue},
        {"Encrypted:", "EncryptedValue", &EncryptedValue},
        {"Methods:", "MethodsValue", &MethodsValue},
    };
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(BoldLabel(QString::fromLatin1(row.Caption), group), r, 0);
        auto* value = new QLabel(group);
        value->setObjectName(QString::fromLatin1(row.Name));
        value->setTextFormat(Qt::PlainText);
        // Values are plain text, so a file name with markup characters shows as typed, and
        // selectable, so it can be copied.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, r, 1);
        *row.Value = value;
        ++r;
    }
    grid->setColumnStretch(1, 1);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    FixDialogSize(this, 356, 181);
}

QString TInfoForm::SizeText(int64_t bytes)
{
    // Example: 1234 bytes gives 1234 / 1024 = 1.205..., printed by %8.2f as four spaces and 1.21;
    // trimmed() removes only outer spaces, so that inner padding stays.
    QString text = QString::asprintf("%lld Bytes --> %8.2f KB", static_cast<long long>(bytes), double(bytes) / 1024.0);
    // The only dot in the text is the KB value's decimal point, so replacing it gives the locale's
    // separator.
    text.replace('.', QLocale().decimalPoint());
    return text.trimmed();
}

QString TInfoForm::RatioText(int64_t packed, int64_t size)
{
    if (size == 0)
        return QStringLiteral("0 %");
    // in floating point: the products of large totals do not fit 32 bits
    double ratio = std::nearbyint(100.0 - double(packed) * 100.0 / double(size));
    return QString::number(qint64(ratio)) + QStringLiteral(" %");
}

QString TInfoForm::MethodText(uint16_t method, const QString& encryption)
{
    QString name;
    switch (method) {
    case 0: name = QStringLiteral("Stored"); break;
    case 1: name = QStringLiteral("Shrunk"); break;
    // Methods 2 to 5 are numbered one above their factor: method 3 reads "Reduced (factor 2)".
    case 2: case 3: case 4: case 5: name = QStringLiteral("Reduced (factor %1)").arg(method - 1); break;
    case 6: name = QStringLiteral("Imploded"); break;
    case 8: name = QStringLiteral("Deflated"); break;
    case 9: name = QStringLiteral("Deflate64"); break;
    case 12: name = QStringLiteral("BZip2"); break;
    case 14: name = QStringLiteral("LZMA"); break;
    case 93: name = QStringLiteral("Zstandard"); break;
    case 95: name = QStringLiteral("XZ"); break;
    // Codes not listed above, such as 7 or 10, show by number.
    default: name = QStringLiteral("Method %1").arg(method); break;
    }
    return encryption.isEmpty() ? name : encryption + QStringLiteral(", ") + name;
}

void TInfoForm::SetMethods(const QStringList& methods)
{
    MethodsValue->setText(methods.join(QStringLiteral("; ")));
}

void TInfoForm::Fill(const QString& path, int64_t packed, int64_t size, int files, int level, bool encrypted)
{
    FilenameValue->setText(path);
    CompressedValue->setText(SizeText(packed));
    UncompressedValue->setText(SizeText(size));
    RatioValue->setText(RatioText(packed, size));
    FilesValue->setText(QString::number(files));
    LevelValue->setText(QString::number(level));
    EncryptedValue->setText(encrypted ? QStringLiteral("True") : QStringLiteral("False"));
    // the window widens to show the whole name, up to the screen's width;
    // the tooltip has it in any case
    FilenameValue->setToolTip(path);
    FilenameValue->parentWidget()->updateGeometry();  // the group's new size, also while hidden
    // The size limits are lifted so adjustSize and sizeHint may grow the window for a long name;
    // setFixedSize then pins the result.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    // Example: a hint of 600x160 becomes 600x181, and on a screen whose available area is 500 wide
    // it becomes 500x181.
    QSize fit = sizeHint().expandedTo(QSize(356, 181));
    if (QScreen* s = screen())
        fit = fit.boundedTo(s->availableGeometry().size());
    setFixedSize(fit);
}

}  // namespace movrel
