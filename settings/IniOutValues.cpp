/*
 * Converts property values to and from the persisted texts laid out in IniOutValues.h. KindOf
 * sorts a property into one kind by its meta type. PropertyText reads the property and formats it
 * by kind; ApplyPropertyText parses by kind and writes only when the text converts. Colours,
 * cursors and font styles go through name tables, with colours as $00BBGGRR numbers. A font packs
 * seven "|"-separated fields together with the widget's text colour.
 */
#include "IniOutValues.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QLocale>
#include <QMetaEnum>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace movrel {

namespace {

// Unknown covers every type KindOf does not list; such properties are written empty and ignored on
// reading.
enum class TKind { Integer, Color, Cursor, Char, Bool, Enum, Set, Float, String, StringList, Font, Object, Unknown };

TKind KindOf(const QMetaProperty& p)
{
    // Checked before the meta type, so an enum property is Enum, or Set when declared as flags,
    // whatever its underlying integer type.
    if (p.isEnumType())
        return p.isFlagType() ? TKind::Set : TKind::Enum;
    QMetaType t = p.metaType();
    switch (t.id()) {
    case QMetaType::Bool: return TKind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return TKind::Integer;
    case QMetaType::QChar:
    case QMetaType::Char: return TKind::Char;
    case QMetaType::Double:
    case QMetaType::Float: return TKind::Float;
    case QMetaType::QString:
    // A QByteArray property is handled as a string: formatted through toString and written back
    // from the text.
    case QMetaType::QByteArray: return TKind::String;
    case QMetaType::QStringList: return TKind::StringList;
    case QMetaType::QFont: return TKind::Font;
    case QMetaType::QColor: return TKind::Color;
    case QMetaType::QCursor: return TKind::Cursor;
    default: break;
    }
    // A pointer to any QObject subclass is the Object kind, persisted by the pointed-to object's
    // objectName.
    if (t.flags() & QMetaType::PointerToQObject)
        return TKind::Object;
    return TKind::Unknown;
}

// A name-number pair for the fixed colours; Value is the $00BBGGRR number that ColorText compares
// against.
struct TNamed {
    const char* Name;
    qint64 Value;
};

// Colour constants, $00BBGGRR.
const TNamed kColors[] = {
    {"clBlack", 0x000000},   {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},    {"clPurple", 0x800080}, {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},  {"clRed", 0x0000FF},    {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
};

// System colours: the desktop palette's role stands in for each.
struct TSystemColor {
    const char* Name;
    qint64 Value;
    QPalette::ColorRole Role;
};
// Looked up only when reading, by name or by Value. ColorText never writes these names; only
// FontText writes clWindowText.
const TSystemColor kSystemColors[] = {
    {"clWindowText", 0x80000008, QPalette::Text},
    {"clWindow", 0x80000005, QPalette::Base},
    {"clBtnFace", 0x8000000F, QPalette::Button},
    {"clBtnText", 0x80000012, QPalette::ButtonText},
    {"clHighlight", 0x8000000D, QPalette::Highlight},
    {"clHighlightText", 0x8000000E, QPalette::HighlightedText},
    {"clMenu", 0x80000004, QPalette::Window},
    {"clMenuText", 0x80000007, QPalette::WindowText},
    {"clInfoBk", 0x80000018, QPalette::ToolTipBase},
    {"clInfoText", 0x80000017, QPalette::ToolTipText},
    {"clBtnShadow", 0x80000010, QPalette::Dark},
    {"clBtnHighlight", 0x80000014, QPalette::Light},
};

// Cursor identifiers and their numbers; the first row of a shape is the
// one written.
struct TCursorName {
    const char* Name;
    int Value;
    Qt::CursorShape Shape;
};
// ArrowCursor is written as crDefault and ForbiddenCursor as crNoDrop, yet reading "crArrow" or
// "-2" still yields ArrowCursor.
const TCursorName kCursors[] = {
    {"crDefault", 0, Qt::ArrowCursor},          {"crNone", -1, Qt::BlankCursor},
    {"crArrow", -2, Qt::ArrowCursor},           {"crCross", -3, Qt::CrossCursor},
    {"crIBeam", -4, Qt::IBeamCursor},           {"crSizeNESW", -6, Qt::SizeBDiagCursor},
    {"crSizeNS", -7, Qt::SizeVerCursor},        {"crSizeNWSE", -8, Qt::SizeFDiagCursor},
    {"crSizeWE", -9, Qt::SizeHorCursor},        {"crUpArrow", -10, Qt::UpArrowCursor},
    {"crHourGlass", -11, Qt::WaitCursor},       {"crDrag", -12, Qt::DragMoveCursor},
    {"crNoDrop", -13, Qt::ForbiddenCursor},     {"crHSplit", -14, Qt::SplitHCursor},
    {"crVSplit", -15, Qt::SplitVCursor},        {"crMultiDrag", -16, Qt::DragCopyCursor},
    {"crNo", -18, Qt::ForbiddenCursor},         {"crAppStart", -19, Qt::BusyCursor},
    {"crHelp", -20, Qt::WhatsThisCursor},       {"crHandPoint", -21, Qt::PointingHandCursor},
    {"crSizeAll", -22, Qt::SizeAllCursor},
};

// FontText and ApplyFontText index this array by position, in the order bold, italic, underline,
// strike-out.
const char* const kFontStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

qint64 ToBgr(const QColor& c)
{
    // Red goes to the low byte and blue to the third: QColor(0x12, 0x34, 0x56) gives 0x563412.
    return (qint64(c.blue()) << 16) | (c.green() << 8) | c.red();
}

QColor FromBgr(qint64 v)
{
    // Inverse of ToBgr: bits above the third byte are dropped, and the colour is always opaque.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QPalette AppPalette()
{
    // qobject_cast gives null when there is no application or it is only a QCoreApplication, and a
    // default-constructed palette is used then.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::palette() : QPalette();
}

std::optional<qint64> ToInteger(const QString& text)
{
    bool ok = false;
    // Surrounding white space is ignored; an empty text, a fraction or any other non-digit gives
    // nullopt.
    qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// First character 1, T, Y, t or y.
bool TextIsTrue(const QString& text)
{
    // Reads index 0 without a length check, so callers pass only non-empty text.
    QChar c = text[0];
    return c == '1' || c == 'T' || c == 'Y' || c == 't' || c == 'y';
}

// The single-bit keys of a flags enumeration, in ascending order.
QList<std::pair<QString, int>> SetElements(const QMetaEnum& e)
{
    QList<std::pair<QString, int>> out;
    for (int i = 0; i < e.keyCount(); ++i) {
        int v = e.value(i);
        // v & (v - 1) clears the lowest set bit, so it is zero only for single-bit values: 4 is
        // kept, while 0 and 6 (a combination) are left out.
        if (v != 0 && (v & (v - 1)) == 0)
            out.append({QString::fromLatin1(e.key(i)), v});
    }
    // Compared as unsigned so a key using the top bit sorts last; stable_sort keeps declaration
    // order among keys of equal value.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return unsigned(a.second) < unsigned(b.second); });
    return out;
}

QString SetText(const QStringList& names)
{
    return "[" + names.join(',') + "]";
}

QString EnumText(const QMetaEnum& e, int value)
{
    // Out-of-range values fall back to the key with the lowest value: with keys A=0, B=1, the
    // value 5 gives "A". An enumeration without keys gives an empty text.
    if (const char* key = e.valueToKey(value))
        return QString::fromLatin1(key);
    if (e.keyCount() == 0)
        return {};
    int lowest = 0;
    for (int i = 1; i < e.keyCount(); ++i)
        if (e.value(i) < e.value(lowest))
            lowest = i;
    return QString::fromLatin1(e.key(lowest));
}

std::optional<int> EnumValue(const QMetaEnum& e, const QString& text)
{
    // The first key equal to the text without regard to case decides.
    for (int i = 0; i < e.keyCount(); ++i)
        if (text.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
            return e.value(i);
    return std::nullopt;
}

QString CursorText(const QCursor& cursor)
{
    // A shape missing from the table is written as Qt's shape number, which reading then compares
    // with the table's own numbers, not Qt's.
    for (const TCursorName& c : kCursors)
        if (c.Shape == cursor.shape())
            return QString::fromLatin1(c.Name);
    return QString::number(int(cursor.shape()));
}

std::optional<Qt::CursorShape> CursorFromText(const QString& text)
{
    // Names are tried first, then the text as a number against the Value column: "crIBeam" and
    // "-4" both give IBeamCursor.
    for (const TCursorName& c : kCursors)
        if (text.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0)
            return c.Shape;
    std::optional<qint64> n = ToInteger(text);
    if (!n)
        return std::nullopt;
    for (const TCursorName& c : kCursors)
        if (c.Value == *n)
            return c.Shape;
    return std::nullopt;
}

QString StringListText(const QStringList& lines)
{
    // the lines' text, every line break made "|", the final "|" removed
    QString text;
    // Each line gets a "|" and the last one is chopped, so ["a","b"] gives "a|b" and an empty list
    // gives "".
    for (const QString& line : lines)
        text += line + '|';
    text.chop(1);
    return text;
}

QStringList StringListFromText(const QString& text)
{
    // Without this, "" would split into one empty line.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split('|');
    // "a|b|" gives ["a","b"], while a lone "|" gives one empty line because the list must keep at
    // least one entry.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();  // a final line break ends the last line
    return lines;
}

// The text colour that a widget's font is drawn in.
QColor WidgetTextColor(const QObject* obj)
{
    // Uses the widget's own palette, else the application's, so non-widget objects share the
    // application text colour.
    if (auto* w = qobject_cast<const QWidget*>(obj))
        return w->palette().color(QPalette::Text);
    return AppPalette().color(QPalette::Text);
}

}  // namespace

QMetaProperty FindProperty(const QObject* obj, const QString& name)
{
    // Inherited properties are included. Sorting by exact name means that when two names differ
    // only in case, the one first in byte order wins: "Font" before "font".
    const QMetaObject* mo = obj->metaObject();
    QList<QMetaProperty> props;
    for (int i = 0; i < mo->propertyCount(); ++i)
        props << mo->property(i);
    std::stable_sort(props.begin(), props.end(),
                     [](const QMetaProperty& a, const QMetaProperty& b) { return qstrcmp(a.name(), b.name()) < 0; });
    QString wanted = name.toUpper();
    for (const QMetaProperty& p : props)
        if (QString::fromLatin1(p.name()).toUpper() == wanted)
            return p;
    return {};
}

QString ColorText(const QColor& color)
{
    // QColor(0, 0, 255) gives 0xFF0000, which is clBlue. A colour outside the table is written in
    // decimal, e.g. 0x563412 as "5649426".
    qint64 bgr = ToBgr(color);
    for (const TNamed& c : kColors)
        if (c.Value == bgr)
            return QString::fromLatin1(c.Name);
    return QString::number(bgr);
}

std::optional<QColor> ColorFromText(const QString& text)
{
    // Fixed colour names are tried first, then system colour names, which resolve through the
    // palette at the time of reading.
    for (const TNamed& c : kColors)
        if (text.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0)
            return FromBgr(c.Value);
    for (const TSystemColor& c : kSystemColors)
        if (text.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0)
            return AppPalette().color(c.Role);
    std::optional<qint64> n = ToInteger(text);
    if (!n)
        return std::nullopt;
    // Masking to 32 bits gives a negative number the same bits as its unsigned form, so both
    // spellings reach the same branch.
    qint64 v = *n & 0xFFFFFFFF;
    if (v & 0x80000000) {  // a system colour by its number
        for (const TSystemColor& c : kSystemColors)
            if (c.Value == v)
                return AppPalette().color(c.Role);
        // A number with the top bit set that is not in kSystemColors does not convert; it is never
        // taken as a BGR colour.
        return std::nullopt;
    }
    // Plain numbers keep only their low three bytes, so "255" is pure red.
    return FromBgr(v);
}

QString FontText(const QFont& font, const QColor& color)
{
    // Size in points; a pixel-sized font is converted at 96 pixels per inch, so 16 pixels gives
    // 12.
    int size = font.pointSize() > 0 ? font.pointSize() : int(std::lround(font.pixelSize() * 72.0 / 96.0));
    // Height is the negated pixel height: 8 points gives -round(10.67) = -11.
    int height = font.pointSize() > 0 ? -int(std::lround(font.pointSizeF() * 96.0 / 72.0)) : -font.pixelSize();
    // A colour equal to the application's text colour is written by its system name, so on reading
    // it follows the palette of that time.
    QString colorText = color == AppPalette().color(QPalette::Text) ? QStringLiteral("clWindowText") : ColorText(color);
    QStringList style;
    const bool on[] = {font.bold(), font.italic(), font.underline(), font.strikeOut()};
    for (int i = 0; i < 4; ++i)
        if (on[i])
            style << kFontStyles[i];
    // the font's properties in order of their names, each followed by "|"
    QStringList fields{QStringLiteral("1"),  // Charset: the default; Qt fonts carry none
                       colorText,
                       QString::number(height),
                       font.family(),
                       font.fixedPitch() ? QStringLiteral("fpFixed") : QStringLiteral("fpDefault"),
                       QString::number(size),
                       SetText(style)};
    return fields.join('|');
}

void ApplyFontText(QFont& font, QColor* color, const QString& text)
{
    // Fields are taken by position after splitting on "|". The lambda trims like TIniOut::Field
    // and gives empty text past the last field.
    QStringList raw = text.split('|');
    auto field = [&](int k) {
        QString f = k < raw.size() ? raw[k] : QString();
        int a = 0, b = int(f.size());
        while (a < b && f[a].unicode() <= 32)
            ++a;
        while (b > a && f[b - 1].unicode() <= 32)
            --b;
        return f.mid(a, b - a);
    };
    // 0 Charset: nothing to set
    if (QString c = field(1); !c.isEmpty() && color)
        if (std::optional<QColor> v = ColorFromText(c))
            *color = *v;
    // Zero or a non-number leaves the size unchanged. The sign is dropped, so -11 sets 11 pixels.
    if (std::optional<qint64> h = ToInteger(field(2)); h && *h != 0)
        font.setPixelSize(int(std::llabs(*h)));
    if (QString name = field(3); !name.isEmpty())
        font.setFamily(name);
    if (QString pitch = field(4); !pitch.isEmpty()) {
        // Any other pitch text leaves fixed pitch unchanged.
        if (pitch.compare("fpFixed", Qt::CaseInsensitive) == 0)
            font.setFixedPitch(true);
        else if (pitch.compare("fpDefault", Qt::CaseInsensitive) == 0 || pitch.compare("fpVariable", Qt::CaseInsensitive) == 0)
            font.setFixedPitch(false);
    }
    // Applied after the height, so when both fields are given, the point size is the last size
    // set.
    if (std::optional<qint64> s = ToInteger(field(5)); s && *s > 0)
        font.setPointSize(int(*s));
    QString style = field(6);
    // Unlike the other fields, the style is always applied, so an empty or missing field clears
    // all four styles. Names are found as substrings: "[fsBold,fsItalic]" sets bold and italic.
    font.setBold(style.contains(QLatin1String(kFontStyles[0])));
    font.setItalic(style.contains(QLatin1String(kFontStyles[1])));
    font.setUnderline(style.contains(QLatin1String(kFontStyles[2])));
    font.setStrikeOut(style.contains(QLatin1String(kFontStyles[3])));
}

QString PropertyText(const QObject* obj, const QMetaProperty& p)
{
    QVariant v = p.read(obj);
    switch (KindOf(p)) {
    // Every integer type is formatted in decimal through toLongLong.
    case TKind::Integer: return QString::number(v.toLongLong());
    case TKind::Color: return ColorText(v.value<QColor>());
    case TKind::Cursor: return CursorText(v.value<QCursor>());
    case TKind::Char: {
        // A char property is taken as one byte into a QChar; a null character is written as empty
        // text.
        QChar c = v.typeId() == QMetaType::Char ? QChar(char(v.toInt())) : v.toChar();
        return c.isNull() ? QString() : QString(c);
    }
    case TKind::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TKind::Enum: return EnumText(p.enumerator(), v.toInt());
    case TKind::Set: {
        // Bits that belong to no single-bit key are not written: with keys a=1, b=2 and value 7,
        // the text is "[a,b]".
        int bits = v.toInt();
        QStringList names;
        for (const auto& [name, value] : SetElements(p.enumerator()))
            if (bits & value)
                names << name;
        return SetText(names);
    }
    // Uses the current locale with up to 15 significant digits, so with a decimal comma 1.5 is
    // written "1,5".
    case TKind::Float: return QLocale().toString(v.toDouble(), 'g', 15);
    case TKind::String: return v.toString();
    case TKind::StringList: return StringListText(v.toStringList());
    case TKind::Font: return FontText(v.value<QFont>(), WidgetTextColor(obj));
    case TKind::Object: {
        QObject* o = v.value<QObject*>();
        return o ? o->objectName() : QString();
    }
    case TKind::Unknown: return {};
    }
    return {};
}

void ApplyPropertyText(QObject* obj, const QMetaProperty& p, const QString& text, QWidget* window)
{
    switch (KindOf(p)) {
    case TKind::Integer:
        // The value is passed as qint64 and left to the property system to convert to the
        // property's own integer type.
        if (std::optional<qint64> n = ToInteger(text))
            p.write(obj, QVariant::fromValue(*n));
        return;
    case TKind::Color:
        if (std::optional<QColor> c = ColorFromText(text))
            p.write(obj, *c);
        return;
    case TKind::Cursor:
        if (std::optional<Qt::CursorShape> s = CursorFromText(text))
            p.write(obj, QCursor(*s));
        return;
    case TKind::Char:
        if (!text.isEmpty())
            p.write(obj, p.metaType().id() == QMetaType::Char ? QVariant::fromValue(char(text[0].toLatin1())) : QVariant(text[0]));
        return;
    case TKind::Bool:
        if (!text.isEmpty())
            p.write(obj, TextIsTrue(text));
        return;
    case TKind::Enum:
        if (std::optional<int> v = EnumValue(p.enumerator(), text))
            p.write(obj, *v);
        return;
    // Always written, even when no name occurs, so "[]" or an unrelated text clears every bit.
    case TKind::Set: {
        int bits = 0;
        for (const auto& [name, value] : SetElements(p.enumerator()))
            if (text.contains(name))
                bits |= value;
        p.write(obj, bits);
        return;
    }
    case TKind::Float: {
        bool ok = false;
        // The current locale is tried first and the C locale second, so "1.5" also reads under a
        // locale with a decimal comma.
        double d = QLocale().toDouble(text.trimmed(), &ok);
        if (!ok)
            d = QLocale::c().toDouble(text.trimmed(), &ok);
        if (ok)
            p.write(obj, d);
        return;
    }
    case TKind::String:
        p.write(obj, text);
        return;
    case TKind::StringList:
        p.write(obj, StringListFromText(text));
        return;
    case TKind::Font: {
        // Starting from the current font keeps every part whose field is empty.
        QFont font = p.read(obj).value<QFont>();
        QColor color = WidgetTextColor(obj);
        QColor before = color;
        ApplyFontText(font, &color, text);
        p.write(obj, font);
        auto* w = qobject_cast<QWidget*>(obj);
        // Only a widget whose text colour changed gets a new palette. Both Text and WindowText are
        // set, so the colour shows whichever role the widget draws with.
        if (w && color != before) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Text, color);
            pal.setColor(QPalette::WindowText, color);
            w->setPalette(pal);
        }
        return;
    }
    case TKind::Object: {
        if (!window || text.isEmpty())
            return;
        // Only the window's descendants are searched, not the window itself; the first name equal
        // without regard to case is used, and no match leaves the property unchanged.
        for (QObject* o : window->findChildren<QObject*>())
            if (o->objectName().compare(text, Qt::CaseInsensitive) == 0) {
                p.write(obj, QVariant::fromValue(o));
                return;
            }
        return;
    }
    case TKind::Unknown: return;
    }
}

}  // namespace movrel
