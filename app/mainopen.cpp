// The main window's three commands that open one entry: Execute (F9, the
// list's double-click, the toolbar, the context menu's default item), Edit
// (F7) and View Image (F5). Each extracts the last selected entry into the
// work folder ExpDir, folders recreated, and then hands the file to the
// desktop's application for its type (xdg-open), to the text editor or to
// the image viewer. The extracted file keeps the entry's own name, letter
// case included: on Linux another case names another file.
#include "mainunit.h"

#include "Addunit.h"
#include "DesktopOpen.h"
#include "EngineErrors.h"
#include "EntryList.h"
#include "IView.h"
#include "TEdit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace movrel {

namespace {

// Puts an engine setting back when the scope ends.
template <class T>
class TRestore {
public:
    TRestore(T& value) : value_(value), saved_(value) {}
    ~TRestore() { value_ = saved_; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& value_;
    T saved_;
};

QString WithSlash(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

}  // namespace

QString TMainform::ExtractForOpening(TOpenCommand command, std::string& storedName)
{
    const bool execute = command == TOpenCommand::Execute;
    if (execute && (!A.Execute1->isEnabled() || DragInProgress))
        return {};
    if (CurrentArchive.isEmpty())
        return {};
    KestroZip1.OverwriteMode = Always;
    KestroZip1.FilesList.clear();

    // the last selected row in list order; a folder entry opens nothing
    QList<int> rows = LMDListBox1->SelectedViewRows();
    if (rows.isEmpty())
        return {};
    int index = LMDListBox1->EngineIndexAt(rows.last());
    if (index < 0 || index >= KestroZip1.EntryCount() || KestroZip1.EntryFileName(index).empty())
        return {};
    const TZipHeaderInfo* target = &KestroZip1.Entry(index);
    storedName = KestroZip1.EntryPath(index) + KestroZip1.EntryFileName(index);

    const QString dest = WithSlash(ExpDir);
    QDir().mkpath(dest);
    // a file left from an earlier opening must not be taken for this one
    QString earlier = dest + QString::fromStdString(storedName).replace('\\', '/');
    if (QFileInfo(earlier).isFile() || QFileInfo(earlier).isSymLink())
        QFile::remove(earlier);

    // The engine names the file it wrote for the entry: folders are
    // recreated below ExpDir (without "..", a leading separator or a drive
    // prefix), so the file lies where its stored path says and putting it
    // back after editing gives the same entry.
    QString written;
    {
        TBusyCursor busy;
        TEngineRun run(*this);
        TRestore<std::function<void(TKestroUnZip*, int, const std::string&)>> keepEvent(KestroZip1.OnEndUnZip);
        auto previous = KestroZip1.OnEndUnZip;
        KestroZip1.OnEndUnZip = [&](TKestroUnZip* z, int i, const std::string& fname) {
            if (&z->Entry(i) == target)
                written = QString::fromStdString(fname);
            if (previous)
                previous(z, i, fname);
        };
        std::string root = KestroZip1.RootDir();
        try {
            try {
                KestroZip1.SetZipName(CurrentArchive.toStdString());
            } catch (const EIncompleteZip&) {
            }
            KestroZip1.FilesList = {storedName};
            KestroZip1.RecreateDirs = true;
            KestroZip1.SetRootDir({});
            KestroZip1.SetDestDir(dest.toStdString());
            QDir::setCurrent(dest);
            if (!(execute && DragInProgress)) {
                try {
                    KestroZip1.ExtractFiles();
                } catch (const EIncompleteZip&) {
                }
            }
            // an installer needs the rest of its archive beside it
            if (execute && !written.isEmpty() &&
                (written.toUpper().contains(QLatin1String("SETUP.EXE")) ||
                 written.toUpper().contains(QLatin1String("INSTALL.EXE")))) {
                KestroZip1.FilesList.clear();
                KestroZip1.DoAll = true;
                try {
                    KestroZip1.ExtractFiles();
                } catch (const EIncompleteZip&) {
                }
                KestroZip1.DoAll = false;
            }
        } catch (...) {
            KestroZip1.DoAll = false;
            KestroZip1.SetRootDir(root);
            ShowProgress(false);
            throw;  // shown by the command's guard
        }
        KestroZip1.SetRootDir(root);
    }
    ShowProgress(false);
    // a wrong password or a refused write leaves nothing to open
    if (written.isEmpty() || !QFileInfo(written).isFile())
        return {};
    return written;
}

void TMainform::StringGrid1DblClick()
{
    std::string stored;
    QString file = ExtractForOpening(TOpenCommand::Execute, stored);
    if (!file.isEmpty())
        OpenWithDesktop(file);  // no application for the type is not reported
}

void TMainform::Edit1Click()
{
    std::string stored;
    QString file = ExtractForOpening(TOpenCommand::Edit, stored);
    if (file.isEmpty())
        return;
    // an entry stored read-only is still edited: its owner may write it
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
    TTextEdit editor(file, this);
    editor.OnPutBack = [this, stored](const QString& path) { return PutBackEdited(path, stored); };
    editor.OnSend = [this] { A.MailZIP1->trigger(); };
    editor.exec();
}

void TMainform::ViewImage1Click()
{
    std::string stored;
    QString file = ExtractForOpening(TOpenCommand::View, stored);
    if (file.isEmpty())
        return;
    TImgView viewer(file, this);  // deletes the file however it ends
    QString error;
    if (!viewer.LoadPicture(&error)) {
        ShowError("Error - cannot show " + QFileInfo(file).fileName() + ": " + error);
        return;
    }
    viewer.exec();
}

QString TMainform::PutBackEdited(const QString& path, const std::string& storedName)
{
    if (CurrentArchive.isEmpty())
        return QStringLiteral("no archive is open");
    QString why;
    {
        TBusyCursor busy;
        TEngineRun run(*this);
        // this add's own settings; the Add Files command's come back afterwards
        const bool storePaths = KestroZip1.StorePaths(), relative = KestroZip1.RelativePaths();
        const std::string root = KestroZip1.RootDir();
        TRestore<bool> keepRecurse(KestroZip1.Recurse);
        TRestore<TZipAction> keepAction(KestroZip1.ZipAction);
        TRestore<std::function<void(TKestroZip*, const std::string&, const std::string&)>> keepError(
            KestroZip1.OnFileError);
        auto previous = KestroZip1.OnFileError;
        KestroZip1.OnFileError = [&](TKestroZip* z, const std::string& fname, const std::string& message) {
            why = QString::fromStdString(message);
            if (previous)
                previous(z, fname, message);
        };
        try {
            KestroZip1.SetZipName(CurrentArchive.toStdString());
            KestroZip1.FilesList.clear();
            KestroZip1.SetStorePaths(true);
            KestroZip1.SetRelativePaths(true);
            KestroZip1.SetRootDir(WithSlash(ExpDir).toStdString());
            const std::string file = path.toStdString();
            const std::string storedAs = KestroZip1.StoredDirectoryOf(file) + QFileInfo(path).fileName().toStdString();
            if (storedAs != storedName) {
                why = "the file would be stored as \"" + QString::fromStdString(storedAs) + "\", not as the entry \"" +
                      QString::fromStdString(storedName) + "\"";
            } else {
                AddForm->ClearEntries();
                KestroZip1.FilesList = {file};
                // the user asked for this text to be the entry: an entry
                // dated later than the file must not keep the old text
                KestroZip1.ZipAction = zaReplace;
                if (KestroZip1.AddFiles() != 1 && why.isEmpty())
                    why = QStringLiteral("the file was not added");
            }
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
        KestroZip1.FilesList.clear();
        KestroZip1.SetStorePaths(storePaths);
        if (storePaths)
            KestroZip1.SetRelativePaths(relative);
        KestroZip1.SetRootDir(root);
    }
    ShowProgress(false);
    AddForm->ClearEntries();
    if (why.isEmpty()) {
        CalcTotSize();
        OpenIT();
    }
    return why;
}

}  // namespace movrel
