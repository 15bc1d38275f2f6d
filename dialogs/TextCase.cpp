/*
 * Upper, lower and title case that change only the ASCII letters a-z and A-Z, one character at a
 * time, leaving every other character as it is.
 */
#include "TextCase.h"

namespace movrel {

namespace {

bool IsLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

bool IsUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

QChar Flip(QChar c)
{
    // ASCII upper and lower case differ only in bit 0x20, so the XOR maps each way: 'a' (0x61)
    // becomes 'A' (0x41), and back.
    return QChar(c.unicode() ^ 0x20);
}

}  // namespace

QString UpperCaseAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (IsLower(c))
            c = Flip(c);
    return out;
}

QString LowerCaseAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (IsUpper(c))
            c = Flip(c);
    return out;
}

QString TitleCase(const QString& text)
{
    QString out = text;
    QChar previous = u' ';
    for (QChar& c : out) {
        if (previous.unicode() < u'0') {
            if (IsLower(c))
                c = Flip(c);
        } else if (IsUpper(c)) {
            c = Flip(c);
        }
        // The already converted character becomes the next one's predecessor; both cases of a
        // letter are at or above '0', so the rule does not change.
        previous = c;
    }
    return out;
}

}  // namespace movrel
