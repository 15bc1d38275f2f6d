/*
 * Runs the file managers' actions. ExtractHere calls ExtractOne for each archive. ExtractOne reads
 * the directory, picks the folder with ExtractHereFolder from the entries' first path components,
 * wires the engine's callbacks to message boxes and extracts. Problems from all archives gather
 * into one report, and the exit status is the worst seen. AddTo lists the archive in the main form
 * and hands the files to its Add Files dialog.
 */
#include "FileManagerActions.h"

#include "Addunit.h"
#include "KestroUnZip.h"
#include "mainunit.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSet>

namespace movrel {

QString ExtractHereFolder(const QString& archive, const QStringList& topLevelNames)
{
    QFileInfo info(archive);
    QString folder = info.absolutePath();
    // Duplicates collapse: "a\\x" and "a\\y" both give "a", so the archive's own folder is used.
    // An empty list gives a set of 0, so an empty archive still gets a new folder.
    if (QSet<QString>(topLevelNames.begin(), topLevelNames.end()).size() == 1)
        return folder;
    // completeBaseName drops only the last suffix: "pics.tar.zip" gives "pics.tar". A name like
    // ".zip" has no base, so its full name is used.
    QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    QString target = QDir(folder).filePath(base);
    // Example: with "pics" and "pics (2)" taken, the loop answers "pics (3)". Only existence is
    // checked, so a file of that name also counts as taken.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("%1 (%2)").arg(base).arg(n));
    return target;
}

namespace {

// One archive; problems appended to report.
int ExtractOne(const QString& archive, QStringList& report)
{
    TKestroUnZip zip;
    zip.DoProcessMessages = false;
    try {
        zip.SetZipName(QFileInfo(archive).absoluteFilePath().toStdString());
        zip.ReadDirectory();
    } catch (const std::exception& e) {
        report << QStringLiteral("%1: %2").arg(archive, QString::fromStdString(e.what()));
        // An unreadable archive gives status 3 and is left; the next archive still runs.
        return 3;
    }
    QStringList tops;
    for (int i = 0; i < zip.EntryCount(); ++i) {
        QString name = QString::fromStdString(zip.Entry(i).FullName());
        // SectionSkipEmpty passes over a leading backslash, so "\\docs\\a" gives "docs".
        tops << name.section(QLatin1Char('\\'), 0, 0, QString::SectionSkipEmpty);
    }
    zip.SetDestDir(ExtractHereFolder(archive, tops).toStdString());
    zip.RecreateDirs = true;
    zip.DoAll = true;
    // With Prompt, OnPromptForOverwrite decides each file that already exists.
    zip.OverwriteMode = Prompt;
    int problems = 0;
    auto entryName = [](TKestroUnZip* z, int i) {
        return QString::fromStdString(z->Entry(i).FullName()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    };
    zip.OnBadCRC = [&](TKestroUnZip* z, uint32_t, uint32_t, int i) {
        report << QStringLiteral("%1: CRC error").arg(entryName(z, i));
        ++problems;
    };
    zip.OnEntryError = [&](TKestroUnZip* z, int i, const std::string& message) {
        report << QStringLiteral("%1: %2").arg(entryName(z, i), QString::fromStdString(message));
        ++problems;
    };
    zip.OnSkippingFile = [&](TKestroUnZip* z, TSkipReason reason, int i) {
        if (reason == srBadPassword) {
            report << QStringLiteral("%1: skipped, no password").arg(entryName(z, i));
            ++problems;
        }
    };
    int asked = 0;
    zip.OnBadPassword = [&](TKestroUnZip* z, int i, std::string& newPassword) {
        // From the fourth call on, no dialog appears and newPassword is left as it came.
        if (++asked > 3)
            return;
        bool ok = false;
        QString answer = QInputDialog::getText(nullptr, QStringLiteral("Movrel"),
                                               QStringLiteral("Password for %1:").arg(entryName(z, i)),
                                               QLineEdit::Password, QString(), &ok);
        // Cancel also leaves newPassword unchanged.
        if (ok)
            newPassword = answer.toStdString();
    };
    bool all = false, none = false;
    // all and none last for the whole archive, so after Yes to All or No to All every later file
    // is answered without a dialog.
    zip.OnPromptForOverwrite = [&](TKestroUnZip*, bool& overwrite, int, std::string& fname) {
        if (!all && !none) {
            auto answer = QMessageBox::question(
                nullptr, QStringLiteral("Movrel"), QStringLiteral("Replace %1?").arg(QString::fromStdString(fname)),
                QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll, QMessageBox::No);
            all = answer == QMessageBox::YesToAll;
            none = answer == QMessageBox::NoToAll;
            overwrite = answer == QMessageBox::Yes || all;
            return;
        }
        overwrite = all;
    };
    try {
        zip.ExtractFiles();
    } catch (const std::exception& e) {
        report << QStringLiteral("%1: %2").arg(archive, QString::fromStdString(e.what()));
        return 3;
    }
    // 1 when any entry reported a problem, else 0.
    return problems ? 1 : 0;
}

}  // namespace

int ExtractHere(const QStringList& archives)
{
    int status = 0;
    QStringList report;
    for (const QString& archive : archives)
        status = std::max(status, ExtractOne(archive, report));
    if (!report.isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Movrel"), report.mid(0, 30).join(QLatin1Char('\n')));
    return status;
}

}  // namespace movrel

namespace movrel {

void AddTo(TMainform& form, const QString& archive, const QStringList& files)
{
    QStringList paths;
    for (const QString& f : files)
        paths << QFileInfo(f).absoluteFilePath();
    // Absolute paths are taken before the form opens anything, so relative names resolve from the
    // current folder.
    form.CurrentArchive = QFileInfo(archive).absoluteFilePath();
    form.OpenIT();
    if (form.CurrentArchive.isEmpty())
        return;  // not made: the question was answered No
    // Entries left in the dialog are cleared so only the given files are added.
    form.AddForm->ClearEntries();
    form.AddForm->AddDroppedPaths(paths);
    form.AddButClick();
}

}  // namespace movrel
