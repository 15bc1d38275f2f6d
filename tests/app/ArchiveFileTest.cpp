// The commands on the archive file as a whole: New, Save As, Copy, Move and
// Delete ZIP File, Fix ZIP and ZIP Comment, and the state each leaves the
// window in; the Options dialog's settings applied at once.
#include "AppTestSupport.h"
#include "Comment.h"
#include "EnterPassw.h"
#include "EntryList.h"
#include "EntryModel.h"
#include "FileCopy.h"
#include "FileDialogState.h"
#include "IncZip.h"
#include "KestroUnZip.h"
#include "OptFrm.h"
#include "RecentCombo.h"
#include "RecentDocs.h"
#include "SelFolder.h"
#include "Settings.h"
#include "StatusPanes.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "extrunit.h"
#include "mainunit.h"
#include "msgunit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

using namespace movrel;
using namespace movrel::test;

namespace {

// Answers the folder chooser with folder.
void ChooseFolder(QWidget* w, const QString& folder)
{
    auto* chooser = qobject_cast<TBrowseFolderDlg*>(w);
    // If this check fails, QtTest returns from this helper only, so OK is not clicked and the
    // chooser stays open until the script rejects it.
    QVERIFY(chooser && chooser->SetStartFolder(folder));
    chooser->OKBtn->click();
}

QString CommentOf(const QString& zip)
{
    // A separate reader reads the comment back from disk, independent of the window's own engine.
    TKestroUnZip z;
    z.SetZipName(zip.toStdString());
    z.ReadDirectory();
    return QString::fromStdString(z.ArchiveComment());
}

struct stat StatOf(const QString& path)
{
    // Zero-filled, so if stat fails every field compares as 0.
    struct stat st{};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st;
}

}  // namespace

class ArchiveFileTest : public QObject {
    Q_OBJECT
private slots:
    void NewNamesTheArchive();
    void NewOntoAnExistingFile();
    void NewCancelledKeepsTheArchive();
    void SaveAsListsTheCopy();
    void CopyAndMoveToAFolder();
    void DeleteMovesTheArchiveToTheTrash();
    void FixZipRecoversTheCompleteEntries();
    void CommentIsSavedOnlyWhenChanged();
    void OptionsApplyAtOnce();
    void ThreadsSettingReachesTheEngine();
    void CopyReplacesWholeOrNotAtAll();
};

void ArchiveFileTest::NewNamesTheArchive()
{
    const struct {
        const char* typed;
        const char* name;
    } rows[] = {{"report", "report.zip"}, {"report.ZIP", "report.ZIP"}, {"notes.zip.bak", "notes.zip.bak"}};
    for (const auto& r : rows) {
        // Each row gets fresh folders and a fresh window, so recent lists start empty.
        TAppEnv env;
        Prefs(env, false, true);
        QString old = env.WriteZip("old.zip", {E("a.txt", "a")});
        TMainform form;
        OpenArchive(form, old);
        // Set so that the checks further down can show that New forgets it.
        form.KestroZip1.Password = "secret";
        {
            // The script is scoped to this block, so its timer is gone before the checks run.
            TModalScript script([&](QWidget* w, int) { AnswerFileDialog(w, env.Path(r.typed)); });
            form.A.New1->trigger();
            QCOMPARE(script.Count(), 1);
        }
        QString name = env.Path(r.name);
        QCOMPARE(form.CurrentArchive, name);
        QVERIFY(!QFile::exists(name));  // made by the first add
        QCOMPARE(form.LMDListBox1->RowCount(), 0);
        QCOMPARE(form.KestroZip1.EntryCount(), 0);  // nothing of the old archive is held
        QCOMPARE(form.KestroZip1.MultiMode(), kMainMultiMode);  // reading the old one had set none
        QCOMPARE(form.windowTitle(), "Movrel - [" + name + "]");
        QCOMPARE(form.StatusBar1->SizePane->text(), QString("Total Unzipped Size: 0 KB"));
        QVERIFY(form.A.SaveAs1->isEnabled() && form.A.AddFiles1->isEnabled());
        QVERIFY(form.KestroZip1.Password.empty());
        QCOMPARE(form.RecentArchives().value(0), name);
        // The remembered folder is the one holding the new name, with a trailing slash.
        QCOMPARE(form.NewDialog->InitialDir(), env.Path() + "/");
        QVERIFY(ReadAll(RecentDocumentsPath()).contains(QUrl::fromLocalFile(name).toEncoded()));
    }
}

void ArchiveFileTest::NewOntoAnExistingFile()
{
    TAppEnv env;
    Prefs(env, false);
    QString existing = env.WriteFile("taken.zip", "not empty");
    TMainform form;
    {
        // Window 0 is the file dialog and window 1 is the overwrite question.
        TModalScript no([&](QWidget* w, int n) {
            if (n == 0)
                return AnswerFileDialog(w, existing);
            ClickButton(w, QMessageBox::No);
        });
        form.NewClick();
        // Only one entry appears because the file dialog is counted but is not a message box.
        QCOMPARE(no.Boxes(), QStringList{"Confirm: Overwrite Existing File: " + existing + "?"});
    }
    // After "No", the window has no archive, since none was open before.
    QVERIFY(form.CurrentArchive.isEmpty());
    QCOMPARE(ReadAll(existing), QByteArray("not empty"));
    {
        TModalScript yes([&](QWidget* w, int n) {
            if (n == 0)
                return AnswerFileDialog(w, existing);
            ClickButton(w, QMessageBox::Yes);
        });
        form.NewClick();
    }
    QCOMPARE(form.CurrentArchive, existing);
    QVERIFY(!QFile::exists(existing));  // deleted at once, before anything is added
    QVERIFY(!QFile::exists(RecentDocumentsPath()));  // AddDocs2StartMenu is off
}

void ArchiveFileTest::NewCancelledKeepsTheArchive()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("keep.zip", {E("a.txt", "a"), E("b.txt", "b")});
    TMainform form;
    OpenArchive(form, zip);
    // The file dialog is a QDialog, so the cast is not null.
    TModalScript cancel([](QWidget* w, int) { qobject_cast<QDialog*>(w)->reject(); });
    form.A.NewBut->trigger();
    QCOMPARE(cancel.Count(), 1);
    QCOMPARE(form.CurrentArchive, zip);
    QCOMPARE(Captions(form), (QStringList{"a.txt", "b.txt"}));
}

void ArchiveFileTest::SaveAsListsTheCopy()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("first.zip", {E("a.txt", "a")});
    QDir().mkpath(env.Path("elsewhere"));
    TMainform form;
    OpenArchive(form, zip);
    {
        TModalScript save([&](QWidget* w, int) { AnswerFileDialog(w, env.Path("elsewhere/second")); });
        form.A.SaveAs1->trigger();
    }
    QString copy = env.Path("elsewhere/second.zip");  // the default extension
    QCOMPARE(form.CurrentArchive, copy);
    QCOMPARE(ReadAll(copy), ReadAll(zip));
    QCOMPARE(Captions(form), QStringList{"a.txt"});
    // The remembered folder follows the copy.
    QCOMPARE(form.SaveDialog1->InitialDir(), env.Path("elsewhere") + "/");
    QCOMPARE(form.RecentArchives().value(0), copy);

    // onto an existing file: the dialog asks, and "No" keeps it
    QString other = env.WriteZip("elsewhere/other.zip", {E("x.txt", "x")});
    QByteArray otherBytes = ReadAll(other);
    {
        // The file dialog asks its own overwrite question from inside accept(), while this
        // script's timer is busy in its handler, so a TModalAnswer answers that box. After "No"
        // the file dialog is still open and is rejected by hand.
        TModalScript refuse([&](QWidget* w, int) {
            TModalAnswer no([](QWidget* box) { ClickButton(box, QMessageBox::No); });
            auto* fd = qobject_cast<QFileDialog*>(w);
            movrel::test::TypeIntoFileDialog(fd, other);
            static_cast<QDialog*>(fd)->accept();
            QVERIFY(no.Answered());
            fd->reject();
        });
        // This calls the slot directly instead of the action, with the same dialogs.
        form.SaveAsClick();
    }
    QCOMPARE(ReadAll(other), otherBytes);
    QCOMPARE(form.CurrentArchive, copy);
}

void ArchiveFileTest::CopyAndMoveToAFolder()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("m.zip", {E("a.txt", "a")});
    QDir().mkpath(env.Path("copies"));
    QDir().mkpath(env.Path("moved"));
    TMainform form;
    OpenArchive(form, zip);
    // This folder is never created. It only serves as a marker showing that a cancelled choice
    // leaves the remembered folder alone.
    form.SaveDialog1->SetInitialDir(env.Path("nowhere/"));

    // Cancel in the folder chooser keeps the remembered folder
    {
        TModalScript cancel([](QWidget* w, int) { qobject_cast<QDialog*>(w)->reject(); });
        form.A.CopyZIPFile1->trigger();
    }
    QCOMPARE(form.SaveDialog1->InitialDir(), env.Path("nowhere/"));

    {
        TModalScript copy([&](QWidget* w, int) { ChooseFolder(w, env.Path("copies")); });
        form.A.CopyZIPFile1->trigger();
    }
    QCOMPARE(ReadAll(env.Path("copies/m.zip")), ReadAll(zip));
    QCOMPARE(form.CurrentArchive, zip);  // Copy leaves the window as it was
    QCOMPARE(form.SaveDialog1->InitialDir(), env.Path("copies") + "/");

    // a file of that name in the folder: asked, and "No" keeps it
    env.WriteFile("moved/m.zip", "someone else's");
    {
        TModalScript refuse([&](QWidget* w, int n) {
            if (n == 0)
                return ChooseFolder(w, env.Path("moved"));
            ClickButton(w, QMessageBox::No);
        });
        form.A.CopyZIPFile1->trigger();
        // The count is checked inside the block, while the script lives: the chooser plus the
        // question.
        QCOMPARE(refuse.Count(), 2);
    }
    QCOMPARE(ReadAll(env.Path("moved/m.zip")), QByteArray("someone else's"));

    // Copy or Move into the archive's own folder: said, nothing happens
    for (QAction* command : {form.A.CopyZIPFile1, form.A.MoveZIPFile1}) {
        TModalScript same([&](QWidget* w, int n) {
            if (n == 0)
                return ChooseFolder(w, env.Path());
            ClickButton(w, QMessageBox::Ok);
        });
        command->trigger();
        // The folder in the message carries a trailing slash.
        QCOMPARE(same.Boxes(), QStringList{"Movrel: m.zip is already in " + env.Path() + "/."});
        QCOMPARE(form.CurrentArchive, zip);
        QVERIFY(QFile::exists(zip));
    }

    // Move: answered Yes, the archive replaces the file there by a rename
    // (the same file: its inode), is listed there, and the original is gone
    const QByteArray bytes = ReadAll(zip);
    // Both paths are under one temporary folder, so a rename keeps the inode, while copying and
    // then deleting would make a new file.
    const ino_t inode = StatOf(zip).st_ino;
    {
        TModalScript move([&](QWidget* w, int n) {
            if (n == 0)
                return ChooseFolder(w, env.Path("moved"));
            ClickButton(w, QMessageBox::Yes);
        });
        form.A.MoveZIPFile1->trigger();
    }
    QString moved = env.Path("moved/m.zip");
    QCOMPARE(ReadAll(moved), bytes);
    QCOMPARE(StatOf(moved).st_ino, inode);
    QVERIFY(!QFile::exists(zip));
    QCOMPARE(form.CurrentArchive, moved);
    QCOMPARE(form.windowTitle(), "Movrel - [" + moved + "]");
    QCOMPARE(Captions(form), QStringList{"a.txt"});

    // Close forgets the archive's password
    form.KestroZip1.Password = "secret";
    form.EnterPwd->Edit1->setText("secret");
    form.A.Close1->trigger();
    QVERIFY(form.KestroZip1.Password.empty());
    QVERIFY(form.EnterPwd->Edit1->text().isEmpty());
}

void ArchiveFileTest::DeleteMovesTheArchiveToTheTrash()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("gone.zip", {E("a.txt", "a")});
    QByteArray bytes = ReadAll(zip);
    TMainform form;
    OpenArchive(form, zip);
    // No and Cancel are each tried with a fresh script, and both must leave the file and its row.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        TModalScript refuse([&](QWidget* w, int) { ClickButton(w, answer); });
        form.A.DeleteZIPFile1->trigger();
        QCOMPARE(refuse.Boxes(), QStringList{"Confirm Delete: Do you wish to delete " + zip + "?"});
        QVERIFY(QFile::exists(zip));
        QCOMPARE(form.LMDListBox1->RowCount(), 1);
    }
    {
        TModalScript yes([](QWidget* w, int) { ClickButton(w, QMessageBox::Yes); });
        form.A.DeleteZIPFile1->trigger();
    }
    QVERIFY(!QFile::exists(zip));
    // in the trash of the user (same file system as home) or of the file system it was on
    QStringList trashes = {env.Path("data/Trash/files"),
                           QStorageInfo(env.Path()).rootPath() + "/.Trash-" + QString::number(::getuid()) + "/files",
                           QStorageInfo(env.Path()).rootPath() + "/.Trash/" + QString::number(::getuid()) + "/files"};
    QString trashed;
    // A trashed name may gain a suffix, so every "gone*.zip" is compared by content to find the
    // archive.
    for (const QString& dir : trashes)
        for (const QString& name : QDir(dir).entryList({"gone*.zip"}, QDir::Files))
            if (ReadAll(dir + "/" + name) == bytes)
                trashed = dir + "/" + name;
    QVERIFY2(!trashed.isEmpty(), "the archive is not in a trash folder");
    // A trash outside the test's folder is not removed with it, so the trashed copy is deleted by
    // hand.
    if (!trashed.startsWith(env.Path()))
        QFile::remove(trashed);

    // the window: no archive shown, the name kept
    QCOMPARE(form.CurrentArchive, zip);
    QCOMPARE(form.LMDListBox1->RowCount(), 0);
    QCOMPARE(form.windowTitle(), QString("Movrel"));
    QCOMPARE(form.StatusBar1->SizePane->text(), QString("Total Unzipped Size:"));
    QVERIFY(!form.A.AddFiles1->isEnabled() && !form.A.DeleteZIPFile1->isEnabled());
    QVERIFY(form.A.Open1->isEnabled() && form.A.New1->isEnabled());
    QCOMPARE(form.RecentArchives().value(0), zip);
    // The engine no longer holds a file name, although the window keeps it in CurrentArchive.
    QVERIFY(form.KestroZip1.ZipName().empty());
}

void ArchiveFileTest::FixZipRecoversTheCompleteEntries()
{
    // unzip is used as an independent check of the repaired archive.
    if (!movrel::test::HaveTool("unzip"))
        QSKIP("unzip is not installed");
    TAppEnv env;
    Prefs(env, false);
    std::string data(1000, 'd');
    QString whole = env.WriteZip("whole.zip", {E("a.txt", data), E("b.txt", data), E("c.txt", data)});
    QByteArray bytes = ReadAll(whole);
    // cut in the middle of the third entry's data
    int third = bytes.indexOf("PK\x03\x04", bytes.indexOf("PK\x03\x04", 4) + 4);
    // 30 is the fixed local-header size and 5 is the length of "c.txt", so without an extra field
    // the cut falls 400 bytes into c.txt's 1000-byte data.
    QString broken = env.WriteFile("broken.zip", bytes.left(third + 30 + 5 + 400));
    QString fixed = env.Path("fixed.zip");

    TMainform form;
    OpenArchive(form, whole);
    QStringList asked, fixBoxes;
    {
        // The two file dialogs are told apart by title: the open dialog gets the damaged file and
        // the save dialog gets the new name. The incomplete-archive dialog is confirmed, and any
        // other box gets OK.
        TModalScript fix([&](QWidget* w, int) {
            if (auto* fd = qobject_cast<QFileDialog*>(w)) {
                asked << fd->windowTitle();
                return AnswerFileDialog(w, fd->windowTitle() == "Open a Zip File" ? broken : fixed);
            }
            if (auto* inc = qobject_cast<TIncompleteZipDlg*>(w))
                return inc->OKBtn->click();
            ClickButton(w, QMessageBox::Ok);
        });
        form.A.FixZIP1->trigger();
        fixBoxes = fix.Boxes();
    }
    // The open dialog comes first, then the name for the repaired copy.
    QCOMPARE(asked, (QStringList{"Open a Zip File", "Select a new name for the fixed file."}));
    QString out;
    std::string text;
    // unzip -t exits with 0 only when every entry tests good, and 2>&1 captures its errors in the
    // text as well.
    QCOMPARE(movrel::test::RunCommand("unzip -t " + movrel::test::ShellQuote(fixed.toStdString()) + " 2>&1", &text), 0);
    QVERIFY2(QString::fromStdString(text).contains("a.txt") && QString::fromStdString(text).contains("b.txt"),
             text.c_str());
    // The damaged third entry must not be in the repaired archive at all.
    QVERIFY(!QString::fromStdString(text).contains("c.txt"));
    QCOMPARE(ReadAll(broken), bytes.left(third + 30 + 5 + 400));  // the damaged file is not changed
    QCOMPARE(form.CurrentArchive, fixed);  // the repaired archive is listed, not the damaged one
    QCOMPARE(Captions(form), (QStringList{"a.txt", "b.txt"}));
    // what was kept and what was left out: each entry in the log, the sums in a box
    QStringList log = LogLines(form);
    for (const char* kept : {"Kept a.txt", "Kept b.txt"})
        QVERIFY2(log.contains(kept), qPrintable(log.join('\n')));
    QVERIFY2(log.join('\n').contains("Warning: \"c.txt\" is damaged"), qPrintable(log.join('\n')));
    QVERIFY2(fixBoxes.join('\n').contains("2 entries kept, 1 left out, in " + fixed), qPrintable(fixBoxes.join('\n')));
}

void ArchiveFileTest::CommentIsSavedOnlyWhenChanged()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("c.zip", {E("a.txt", "a")}, "old comment");
    TMainform form;
    OpenArchive(form, zip);
    // The comment indicator shows because the archive was written with a comment.
    QVERIFY(form.StatusBar1->CommentButton->isVisibleTo(&form));

    // the same text: the file is not written again
    struct stat before = StatOf(zip);
    QString caption;
    {
        TModalScript same([&](QWidget* w, int) {
            auto* editor = qobject_cast<TCommentEditor*>(w);
            caption = editor->windowTitle();
            QCOMPARE(editor->CommentMemo->toPlainText(), QString("old comment"));
            editor->OKBtn->click();
        });
        form.A.ZIPComment1->trigger();
    }
    QCOMPARE(caption, QString("Editing Zip Comment for c.zip"));
    struct stat after = StatOf(zip);
    // A rewrite, whether in place or by rename, would change the inode or the modification time.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // a new text, through the indicator
    {
        // The status-bar indicator opens the same editor as the menu command.
        TModalScript change([](QWidget* w, int) {
            auto* editor = qobject_cast<TCommentEditor*>(w);
            editor->CommentMemo->setPlainText("line one\nline two");
            editor->OKBtn->click();
        });
        form.StatusBar1->CommentButton->click();
    }
    QCOMPARE(CommentOf(zip), QString("line one\nline two"));
    QVERIFY(form.StatusBar1->CommentButton->isVisibleTo(&form));

    // emptied: the indicator goes; cancelled: nothing changes
    {
        TModalScript clear([](QWidget* w, int) {
            auto* editor = qobject_cast<TCommentEditor*>(w);
            editor->CommentMemo->clear();
            editor->OKBtn->click();
        });
        form.A.ZIPComment1->trigger();
    }
    QCOMPARE(CommentOf(zip), QString());
    // The indicator is hidden once the comment is empty.
    QVERIFY(!form.StatusBar1->CommentButton->isVisibleTo(&form));
    {
        TModalScript cancel([](QWidget* w, int) {
            auto* editor = qobject_cast<TCommentEditor*>(w);
            editor->CommentMemo->setPlainText("never");
            editor->CancelBtn->click();
        });
        form.A.ZIPComment1->trigger();
    }
    QCOMPARE(CommentOf(zip), QString());
    // The entries survive every comment change.
    QCOMPARE(Captions(form), QStringList{"a.txt"});
}

void ArchiveFileTest::OptionsApplyAtOnce()
{
    TAppEnv env;
    Prefs(env, false);
    TMainform form;
    TOptionsForm* o = form.OptionsForm;
    QVERIFY(!form.ShowOutput);

    // changed and cancelled: the next showing has the stored state
    {
        // The lambda ignores the window it is given and drives form.OptionsForm, which is the
        // modal window shown by Options1.
        TModalScript cancel([&](QWidget*, int) {
            QCOMPARE(o->PageControl1->currentIndex(), 0);
            QVERIFY(!o->CheckBox1->isChecked());
            o->CheckBox1->setChecked(true);
            o->LMDRadioButton2->setChecked(true);
            // Choosing the second radio button enables Edit3, which the cancel must undo.
            QVERIFY(o->Edit3->isEnabled());
            // BitBtn2 cancels; the checks below show that none of the changes were kept.
            o->BitBtn2->click();
        });
        form.A.Options1->trigger();
    }
    QVERIFY(!form.ShowOutput);
    QVERIFY(o->LMDRadioButton1->isChecked());  // the kept choice again
    QVERIFY(!o->Edit3->isEnabled());

    // OK: the list's look, the output and the work folder at once
    {
        TModalScript ok([&](QWidget*, int) {
            QVERIFY(!o->CheckBox1->isChecked());
            o->CheckBox1->setChecked(true);
            o->CheckBox4->setChecked(true);  // grid lines
            o->CheckBox6->setChecked(true);  // full row select
            o->Edit2->setText(env.Path("work2/"));
            o->LMDRadioButton4->setChecked(true);
            o->Edit4->setText(env.Path("ext"));
            // BitBtn1 confirms, and the checks below see the effects without a restart.
            o->BitBtn1->click();
        });
        form.A.Options1->trigger();
    }
    QVERIFY(form.ShowOutput);
    QCOMPARE(form.ExpDir, env.Path("work2/"));
    // The work folder also becomes the engine's temporary path.
    QCOMPARE(QString::fromStdString(form.KestroZip1.TempPath), env.Path("work2/"));
    QCOMPARE(form.LMDListBox1->ExtendedStyles(), TEntryList::lvxGridLines | TEntryList::lvxFullRowSelect);
    QCOMPARE(ReadString("ExtDir"), env.Path("ext"));
    QCOMPARE(ReadText(LOCAL_MACHINE, kProductKey, "ExtractUseSpecDir"), std::optional<QString>("1"));

    // the Options' Extract folder is where every Extract starts, also after
    // another destination was used; the tree shows the same folder
    QDir().mkpath(env.Path("ext"));
    QDir().mkpath(env.Path("elsewhere"));
    OpenArchive(form, env.WriteZip("o.zip", {E("a.txt", "a")}));
    // Two rounds are run: the first moves the tree elsewhere and cancels, and the second must
    // still start at the Options folder.
    for (int round = 0; round < 2; ++round) {
        QString shown, tree;
        TModalScript look([&](QWidget* w, int) {
            auto* x = qobject_cast<TExtract*>(w);
            QVERIFY(x);
            shown = x->Edit1->Text();
            tree = x->TreeFolder();
            x->MoveTree(env.Path("elsewhere"));  // chosen this time only
            x->CancelBut->click();
        });
        form.A.ExtractFiles1->trigger();
        QCOMPARE(shown, env.Path("ext"));
        QCOMPARE(tree, env.Path("ext"));
    }
}

void ArchiveFileTest::ThreadsSettingReachesTheEngine()
{
    // what is stored at start: the engine's Threads and the item shown
    const struct {
        const char* stored;  // nullptr: nothing stored
        unsigned engine;
        int shown;
    } rows[] = {
        {nullptr, 0, 0},
        {"1", 1, 1},
        {"-3", 0, 0},    // no negative count
        {"two", 0, 0},   // unreadable: automatic
        {"4096", 4096, -1},  // more than the cores: the engine takes its most; shown as the last item
    };
    for (const auto& r : rows) {
        TAppEnv env;
        Prefs(env, false);
        if (r.stored)
            WriteText(LOCAL_MACHINE, kProductKey, "Threads", r.stored);
        TMainform form;
        QComboBox* combo = form.OptionsForm->ThreadsCombo;
        // -1 stands for the last item, for example index 2 when the combo has three items.
        const int shown = r.shown < 0 ? combo->count() - 1 : r.shown;
        QCOMPARE(form.KestroZip1.Threads, r.engine);
        TModalScript look([&](QWidget*, int) {
            QCOMPARE(combo->currentIndex(), shown);
            form.OptionsForm->BitBtn2->click();
        });
        form.A.Options1->trigger();
    }

    // chosen in Options: at once in the engine, and again at the next start
    TAppEnv env;
    Prefs(env, false);
    {
        TMainform form;
        QComboBox* combo = form.OptionsForm->ThreadsCombo;
        QCOMPARE(combo->itemText(0), QString("Automatic (one per core)"));
        QCOMPARE(combo->itemText(1), QString("1"));
        // Indices 0 and 1 map to engine counts 0 (automatic) and 1. Passing through 0 shows that a
        // change back is applied, and ending on 1 is what the restart check expects.
        for (int choice : {1, 0, 1}) {
            TModalScript ok([&](QWidget*, int) {
                combo->setCurrentIndex(choice);
                form.OptionsForm->BitBtn1->click();
            });
            form.A.Options1->trigger();
            QCOMPARE(form.KestroZip1.Threads, unsigned(choice));
        }
        // cancelled: neither stored nor applied
        TModalScript cancel([&](QWidget*, int) {
            combo->setCurrentIndex(0);
            form.OptionsForm->BitBtn2->click();
        });
        form.A.Options1->trigger();
        // The cancelled choice of index 0 left the engine at 1.
        QCOMPARE(form.KestroZip1.Threads, 1u);
    }
    // This is read after the window is destroyed; the next window must start from the stored
    // value.
    QCOMPARE(ReadInteger("Threads"), std::optional<int>(1));
    TMainform next;
    QCOMPARE(next.KestroZip1.Threads, 1u);
}

void ArchiveFileTest::CopyReplacesWholeOrNotAtAll()
{
    TAppEnv env;
    QString source = env.WriteFile("s.bin", QByteArray(100000, 's'));
    QString target = env.WriteFile("t.bin", "old");
    ::chmod(source.toLocal8Bit().constData(), 0640);
    QCOMPARE(CopyFileReplacing(source, target), QString());
    QCOMPARE(ReadAll(target), ReadAll(source));
    QCOMPARE(StatOf(target).st_mode & 0777, mode_t(0640));
    // Only whole seconds of the modification time are compared.
    QCOMPARE(StatOf(target).st_mtim.tv_sec, StatOf(source).st_mtim.tv_sec);
    QCOMPARE(CopyFileReplacing(source, source), QString());  // onto itself: nothing happens
    QCOMPARE(CopyFileReplacing(source, env.Path("new.bin")), QString());  // a new name
    QCOMPARE(ReadAll(env.Path("new.bin")), ReadAll(source));
    QFile::remove(env.Path("new.bin"));
    QCOMPARE(ReadAll(source), QByteArray(100000, 's'));
    // a folder that cannot be written: the target stays, no temporary file is left
    QVERIFY(!CopyFileReplacing(source, env.Path("missing/dir/t.bin")).isEmpty());
    // Listing hidden files as well proves that no temporary file is left; new.bin was removed
    // above, so the list is exact.
    QCOMPARE(QDir(env.Path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"s.bin", "t.bin"}));

    // moving: a rename over the target; a failure keeps the source
    QCOMPARE(MoveFileReplacing(source, target), QString());
    QVERIFY(!QFile::exists(source));
    QCOMPARE(ReadAll(target), QByteArray(100000, 's'));
    // A move onto itself reports no error and leaves the file in place.
    QCOMPARE(MoveFileReplacing(target, target), QString());
    QVERIFY(QFile::exists(target));
    QVERIFY(!MoveFileReplacing(target, env.Path("missing/dir/t.bin")).isEmpty());
    QVERIFY(QFile::exists(target));
}

// QTEST_MAIN creates the application object and runs each private slot in turn.
QTEST_MAIN(ArchiveFileTest)
#include "ArchiveFileTest.moc"
