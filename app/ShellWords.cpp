/*
 * Walks the line once, adding characters to the current word and ending the word at a blank or at
 * the end of the line. Quoted pieces and plain characters that touch join into one word, so a'b
 * c'd gives "ab cd".
 */
#include "ShellWords.h"

namespace movrel {

QStringList ShellWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;  // a quoted empty text ('' or "") is a word too
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            inWord = true;
            for (++i; i < n && line[i] != '\''; ++i)
                word += line[i];
        } else if (c == '"') {
            inWord = true;
            for (++i; i < n && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < n && QStringLiteral("$`\"\\\n").contains(line[i + 1]))
                    ++i;
                word += line[i];
            }
        } else if (c == '\\') {
            inWord = true;
            if (i + 1 < n)
                word += line[++i];
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

}  // namespace movrel
