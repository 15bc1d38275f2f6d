/*
 * Turns an entry's name, path, time stamp and sizes into a TEntryRow: typed keys for sorting and
 * the texts the list shows. The texts come from small helpers. They format the ratio, date and
 * time by a locale, name the file type with its icon, show stored backslashes as slashes, and mark
 * an encrypted name with a trailing character that StripEncryptedMark removes again. File types
 * are looked up in the MIME database once per extension and cached for the life of the process.
 */
#include "EntryRow.h"

#include "DosDateTime.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <cmath>

namespace movrel {

QString StripEncryptedMark(const QString& caption)
{
    // Only the one last character is removed; a caption without the mark comes back unchanged.
    if (caption.endsWith(QChar(EncryptedMark)))
        return caption.left(caption.size() - 1);
    return caption;
}

int64_t RatioPercent(int64_t packed, int64_t size)
{
    // An empty entry has ratio 0, and the division below never sees a zero size.
    if (size == 0)
        return 0;
    // the default rounding mode rounds halves to the even neighbour
    return int64_t(std::nearbyint(100.0 - double(packed) * 100.0 / double(size)));
}

QString RatioText(int64_t packed, int64_t size)
{
    return QString::number(RatioPercent(packed, size)) + '%';
}

QString ShortDateText(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, QLocale::ShortFormat);
}

QString LongTimeText(const QTime& time, const QLocale& locale)
{
    // The long format carries the time zone ("t"), which an entry's time
    // does not have.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    // A format like "HH:mm:ss t" leaves "HH:mm:ss"; trimming drops any space left at an end.
    format.remove(zone);
    return locale.toString(time, format.trimmed());
}

TFileType FileTypeOf(const QString& fileName)
{
    static QHash<QString, TFileType> cache;  // by extension: the lookups are the slow part
    static QMimeDatabase db;

    // An empty name or one ending in a separator is a folder.
    bool folder = fileName.isEmpty() || fileName.endsWith('\\') || fileName.endsWith('/');
    QString suffix = folder ? QString() : QFileInfo(fileName).suffix();
    // The key is "/" for folders, the lower-cased extension with its dot, or the whole name when
    // there is no extension, so "A.TXT" and "b.txt" share one lookup.
    QString cacheKey = folder ? QStringLiteral("/") : (suffix.isEmpty() ? fileName : "." + suffix.toLower());
    if (auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;

    QMimeType mime = folder ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                            : db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    TFileType type;
    if (mime.isValid() && !mime.isDefault()) {
        type.Name = mime.comment();
        type.Icon = QIcon::fromTheme(mime.iconName());
        if (type.Icon.isNull())
            type.Icon = QIcon::fromTheme(mime.genericIconName());
    } else {
        // the upper-cased extension with its dot, then "-Files": a name
        // without an extension gives "-Files"
        type.Name = (suffix.isEmpty() ? QString() : "." + suffix.toUpper()) + "-Files";
    }
    if (type.Icon.isNull()) {
        static QFileIconProvider provider;
        type.Icon = provider.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    // Fallback types are cached too, so an unknown extension is looked up only once.
    cache.insert(cacheKey, type);
    return type;
}

QString ShownPath(QString stored)
{
    return stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

TEntryRow MakeEntryRow(const QString& fileName, const QString& path, const TCalendar& when, int64_t packed,
                       int64_t size, bool encrypted, const QLocale& locale)
{
    TEntryRow row;
    // Out-of-range calendar fields, such as month 0, give an invalid date or time.
    row.DateKey = QDate(when.Year, when.Month, when.Day);
    row.TimeKey = QTime(when.Hour, when.Minute, when.Second);
    row.SizeKey = size;
    row.PackedKey = packed;
    row.RatioKey = RatioPercent(packed, size);

    // An entry with an empty name is typed by its path, so a folder path ending in a separator
    // gets the folder type.
    TFileType type = FileTypeOf(fileName.isEmpty() ? path : fileName);
    row.Icon = type.Icon;
    row.Text[TEntryRow::Filename] = encrypted ? fileName + QChar(EncryptedMark) : fileName;
    row.Text[TEntryRow::Date] = ShortDateText(row.DateKey, locale);
    row.Text[TEntryRow::Time] = LongTimeText(row.TimeKey, locale);
    row.Text[TEntryRow::Type] = type.Name;
    row.Text[TEntryRow::Size] = QString::number(size);
    row.Text[TEntryRow::Packed] = QString::number(packed);
    row.Text[TEntryRow::Path] = ShownPath(path);
    row.Text[TEntryRow::Ratio] = QString::number(row.RatioKey) + '%';
    return row;
}

}  // namespace movrel
