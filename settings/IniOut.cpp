/*
 * Binds item lines to live properties. Load and Save walk the lines in order and find each line's
 * control under the owner window, and that control's property. They then move the property's text
 * between the control and the settings store, under the line's root, key path and value name.
 * Field splits the lines and FindComponent resolves control names. PropertyText and
 * ApplyPropertyText do the text conversion.
 */
#include "IniOut.h"

#include "IniOutValues.h"

#include <QFileInfo>
#include <QWidget>

namespace movrel {

TIniOut::TIniOut(QWidget* owner) : QObject(owner), owner_(owner)
{
    setObjectName(QStringLiteral("IniOut1"));
}

void TIniOut::SetFileName(const QString& value)
{
    // The suffix is what follows the last dot of the file name, so "c:/app/movrel.exe" becomes
    // "C:/APP/MOVREL.INI", "a.tar.gz" becomes "A.TAR.INI" and "notes" becomes "NOTES.INI".
    QFileInfo info(value);
    QString base = value;
    if (!info.suffix().isEmpty())
        base.chop(info.suffix().size() + 1);
    fileName_ = (base + ".INI").toUpper();
}

QString TIniOut::Field(const QString& line, int n)
{
    // Fields are counted from 1 after splitting on ";": for " Edit1 ;Text", field 1 is "Edit1",
    // field 2 is "Text" and field 8 is empty.
    QStringList fields = line.split(';');
    if (n < 1 || n > fields.size())
        return {};
    QString f = fields[n - 1];
    int a = 0, b = int(f.size());
    while (a < b && f[a].unicode() <= 32)
        ++a;
    while (b > a && f[b - 1].unicode() <= 32)
        --b;
    return f.mid(a, b - a);
}

QObject* TIniOut::FindComponent(const QString& name) const
{
    if (!owner_ || name.isEmpty())
        return nullptr;
    // The window itself matches only by its exact name. Its descendants are searched recursively,
    // matched without regard to case, and the first in findChildren order wins.
    if (owner_->objectName() == name)
        return owner_;
    const QList<QObject*> all = owner_->findChildren<QObject*>();
    for (QObject* o : all)
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    return nullptr;
}

void TIniOut::Load()
{
    for (const QString& line : std::as_const(items_)) {
        QString comp = Field(line, 1), prop = Field(line, 2), key = Field(line, 4), value = Field(line, 5);
        if (comp.isEmpty() && prop.isEmpty() && key.isEmpty() && value.isEmpty())
            continue;
        QObject* target = FindComponent(comp);
        if (!target)
            continue;
        QMetaProperty p = FindProperty(target, prop);
        if (!p.isValid())
            continue;
        // A stored text, even an empty one, takes precedence over the line's default in field 3.
        std::optional<QString> stored = ReadText(root_, key, value);
        try {
            ApplyPropertyText(target, p, stored ? *stored : Field(line, 3), owner_);
        } catch (...) {
            // a text that does not convert leaves the property as it was
        }
    }
}

void TIniOut::Save()
{
    for (const QString& line : std::as_const(items_)) {
        if (Field(line, 7) == QLatin1String("1"))
            continue;
        QString comp = Field(line, 1), prop = Field(line, 2), key = Field(line, 4), value = Field(line, 5);
        if (comp.isEmpty() && prop.isEmpty() && key.isEmpty() && value.isEmpty())
            continue;
        QObject* target = FindComponent(comp);
        if (!target)
            continue;
        QMetaProperty p = FindProperty(target, prop);
        if (!p.isValid())
            continue;
        try {
            WriteText(root_, key, value, PropertyText(target, p));
        } catch (...) {
        }
    }
}

}  // namespace movrel
