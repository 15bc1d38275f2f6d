/*
 * Gives the archive engine its user interface in Qt: a counted busy cursor, message boxes, file
 * and folder choosers, and keeping replaced files in the trash. Each busy level pushes one wait
 * cursor onto Qt's override stack. Dialogs pop those cursors and push the same number back
 * afterwards, so the pointer looks normal while a question is open. TBusyCursor does one push and
 * pop for one scope.
 */
#include "QtEngineUi.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace movrel {

TBusyCursor::TBusyCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TBusyCursor::~TBusyCursor()
{
    QApplication::restoreOverrideCursor();
}

int ExecNormalCursor(QDialog& dialog)
{
    // Every override cursor is popped and counted, then that many wait cursors are pushed back.
    // Any other shape on the stack returns as a wait cursor.
    int hidden = 0;
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
        ++hidden;
    }
    int result = dialog.exec();
    for (int i = 0; i < hidden; ++i)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    return result;
}

TQtEngineUi::~TQtEngineUi()
{
    // Pops the remaining levels so no wait cursor outlives this object.
    while (busy_ > 0)
        EndBusy();
}

void TQtEngineUi::ProcessMessages()
{
    // Lets the window repaint and take input during long engine work.
    QCoreApplication::processEvents();
}

void TQtEngineUi::BeginBusy()
{
    ++busy_;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void TQtEngineUi::EndBusy()
{
    // An unmatched EndBusy is ignored, so the stack is never popped below what this object pushed.
    if (busy_ == 0)
        return;
    --busy_;
    QApplication::restoreOverrideCursor();
}

QMessageBox::Icon MessageIconFor(const QString& text, TMsgIcon requested)
{
    // A text starting with "Error" always gets the critical icon, whatever was asked: "Error
    // reading" with Information shows Critical.
    if (text.startsWith(QLatin1String("Error")))
        return QMessageBox::Critical;
    switch (requested) {
    case TMsgIcon::Information: return QMessageBox::Information;
    case TMsgIcon::Warning: return QMessageBox::Warning;
    case TMsgIcon::Error: return QMessageBox::Critical;
    case TMsgIcon::Question: return QMessageBox::Question;
    }
    // Reached only for a value outside the listed ones.
    return QMessageBox::Information;
}

TMsgResult TQtEngineUi::MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                                   TMsgIcon icon)
{
    QString message = QString::fromStdString(text);
    QString title = caption.empty() ? QStringLiteral("Movrel") : QString::fromStdString(caption);
    QMessageBox box(MessageIconFor(message, icon), title, message,
                    buttons == TMsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner_);
    // a pending busy cursor must not hide the pointer over the question
    int busy = busy_;
    for (int i = 0; i < busy; ++i)
        QApplication::restoreOverrideCursor();
    int answer = box.exec();
    for (int i = 0; i < busy; ++i)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // With the single Ok button, closing the box in any way answers Ok.
    if (buttons == TMsgButtons::Ok)
        return TMsgResult::Ok;
    // Escape or closing a Yes/No box counts as No.
    return answer == QMessageBox::Yes ? TMsgResult::Yes : TMsgResult::No;
}

QString QtFileFilter(const QString& pairs)
{
    // Parts alternate description and patterns. A last description without patterns is dropped by
    // the loop bound. Example: "Zip files|*.zip" gives "Zip files (*.zip *.ZIP)".
    QStringList parts = pairs.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            QString pattern = p.trimmed();
            // Lower and upper case variants are added because Linux file names are case sensitive;
            // duplicates are skipped and the order is kept.
            for (const QString& variant : {pattern, pattern.toLower(), pattern.toUpper()})
                if (!patterns.contains(variant))
                    patterns << variant;
        }
        QString description = parts[i];
        // Example: "Archives (*.zip)" is cut to "Archives" before the new list is added, so the
        // parentheses are not doubled.
        if (description.contains('('))  // Qt reads the patterns from the last parentheses
            description = description.left(description.lastIndexOf('(')).trimmed();
        filters << description + " (" + patterns.join(' ') + ")";
    }
    return filters.join(QStringLiteral(";;"));
}

bool TQtEngineUi::ChooseOpenFile(const std::string& title, const std::string& filter, const std::string& initialDir,
                                 std::string& chosen)
{
    // An open dialog that also takes a name not yet there: the engine asks
    // through it for the name of a repaired archive too.
    QFileDialog dialog(owner_, QString::fromStdString(title), QString::fromStdString(initialDir),
                       QtFileFilter(QString::fromStdString(filter)));
    dialog.setObjectName(QStringLiteral("EngineOpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    // ExecNormalCursor keeps a normal pointer over the dialog.
    if (ExecNormalCursor(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().first().toStdString();
    return true;
}

bool TQtEngineUi::ChooseFolder(const std::string& title, const std::string& initialDir, std::string& chosen)
{
    QString dir = QFileDialog::getExistingDirectory(owner_, QString::fromStdString(title),
                                                    QString::fromStdString(initialDir));
    // An empty answer means the chooser was cancelled.
    if (dir.isEmpty())
        return false;
    chosen = dir.toStdString();
    return true;
}

bool TQtEngineUi::KeepOldFile(const std::string& path, std::string& keptAt)
{
    QString inTrash;
    // On success the trash path comes back in the engine's 8-bit file name encoding. When moving
    // to the trash fails, the base class's way is used.
    if (QFile::moveToTrash(QFile::decodeName(path.c_str()), &inTrash)) {
        keptAt = QFile::encodeName(inTrash).toStdString();
        return true;
    }
    return TEngineUi::KeepOldFile(path, keptAt);
}

}  // namespace movrel
