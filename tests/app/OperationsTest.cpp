// Add, extract and remove through the main window, driven as a person
// would: the Add Files and Extract dialogs filled and confirmed through
// their objects, questions answered, the message window's log.
// Archives written here are checked with Info-ZIP's unzip.
#include "Addunit.h"
#include "EnterPassw.h"
#include "IncZip.h"
#include "EntryList.h"
#include "EntryModel.h"
#include "EntrySortProxy.h"
#include "InvPwd.h"
#include "RadioGroup.h"
#include "Settings.h"
#include "StatusPanes.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "extrunit.h"
#include "mainunit.h"
#include "msgunit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>

using namespace movrel;
using namespace movrel::test;

namespace {

// Base timestamp for the files. The test only ever adds even numbers of seconds to it, because ZIP
// stores times at two-second resolution and the extracted times must match exactly.
const QDateTime kWhen(QDate(2023, 5, 6), QTime(7, 8, 10));

}  // namespace

class OperationsTest : public QObject {
    Q_OBJECT
private slots:
    void AddFolderAndFilesThenExtractEverythingBack();
    void AddAndExtractSayTheCountWithoutOutput();
    void ExistingEntriesFollowTheChosenAction();
    void RemovesTheSelectedEntries();
    void ExtractsSelectedEntriesOnly();
    void OverwriteAnswers();
    void WrongPasswordThenTheRightOne();
    void RefusalsOfTheThreeCommands();
    void MessageWindowKeepsTheLastOutput();
    void NextDiskAndProgressEvents();
    void AddNeverReplacesWhatIsNoArchive();
    void SplitSetExtractsWithoutAskingForDisks();
    void ZipMessagesShowOnlyThisOperation();
};

void OperationsTest::AddFolderAndFilesThenExtractEverythingBack()
{
    if (!movrel::test::HaveTool("unzip"))
        QSKIP("unzip is not installed");
    TAppEnv env;
    Prefs(env, true);
    // QMap iterates in key order, so std::distance from begin gives each file the same index both
    // when it is written and when it is checked after extraction: base plus 0, 2, 4, … seconds.
    const QMap<QString, QByteArray> files = {
        {"src/a.txt", "hello\n"},
        {"src/README", Text(3000, 1)},  // no dot: "*.*" finds it
        {"src/sub/b.bin", Text(200000, 2)},
        {"src/sub/deeper/c.dat", QByteArray(5000, '\0')},
        {"src/ro.txt", "read only\n"},
        {"src/empty.txt", QByteArray()},
        {"other/x.txt", "outside the folder\n"},
    };
    for (auto it = files.begin(); it != files.end(); ++it) {
        env.WriteFile(it.key(), it.value());
        SetTime(env.Path(it.key()), kWhen.addSecs(2 * qsizetype(std::distance(files.begin(), it))));
    }
    ::chmod(env.Path("src/ro.txt").toLocal8Bit().constData(), 0444);

    TMainform form;
    QString zip = env.Path("out.zip");
    CreateArchive(form, zip);
    QCOMPARE(form.CurrentArchive, zip);

    {
        // The folder is added as a wildcard entry through the dialog's own button, then x.txt is
        // added from outside the folder. The 9 given to AnswerAdd reappears below as the
        // maximum-deflate flag on b.bin.
        TModalScript add([&](QWidget* w, int) {
            auto* d = qobject_cast<TAddForm*>(w);
            QVERIFY(d && d->MoveTree(env.Path("src")));
            d->AddDirButClick();  // the folder as "src/*.*"
            AnswerAdd(w, {{env.Path("other/x.txt")}, 9, 1, true, true, "secret"});
        });
        form.A.AddBut->trigger();
        // Exactly one modal window, the Add dialog, opens during the add.
        QCOMPARE(add.Count(), 1);
    }
    QVERIFY(form.AddForm->Entries().isEmpty());  // emptied after the add
    QCOMPARE(form.KestroZip1.Password, std::string("secret"));  // from the dialog's button

    // the log, as the message window shows it
    qint64 total = 0;
    // The total covers all seven files, x.txt included. The log must report this same number for
    // both the add and the extraction.
    for (const QByteArray& b : files)
        total += b.size();
    QStringList log = LogLines(form);
    QCOMPARE(log.value(0), QString("Number of files to be zipped: 7"));
    QCOMPARE(log.value(1), "Total bytes to process: " + QString::number(total));
    QCOMPARE(log.value(2), QString(" "));
    QCOMPARE(ZippedFiles(form), (QStringList{"README", "a.txt", "b.bin", "c.dat", "empty.txt", "ro.txt", "x.txt"}));
    // The add log ends with an empty line followed by the closing message.
    QCOMPARE(log.mid(log.size() - 2), (QStringList{"", "Finished adding files"}));
    QVERIFY(form.Msgform->isVisible());
    QVERIFY(!form.Msgform->CancelBtn->isEnabled());
    QVERIFY(!form.Msgform->Label1->text().isEmpty());
    // QTRY is used because focus reaches OK only after pending events have run.
    QTRY_VERIFY(form.Msgform->OKBtn->hasFocus());  // the operation is over: Enter closes it
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!form.Msgform->isVisible());
    form.Msgform->OpenForOperation(&form);  // the next operation starts without the last file
    QVERIFY(form.Msgform->Label1->text().isEmpty());
    form.Msgform->hide();

    // listed, encrypted, and whole for unzip with the password
    QCOMPARE(Captions(form), (QStringList{"README#", "a.txt#", "b.bin#", "c.dat#", "empty.txt#", "ro.txt#", "x.txt#"}));
    for (int i = 0; i < form.KestroZip1.EntryCount(); ++i) {
        const TZipHeaderInfo& e = form.KestroZip1.Entry(i);
        QVERIFY(e.IsEncrypted());
        if (e.FileName() == "b.bin") {
            QCOMPARE(int(e.CompressionMethod), 8);
            // Masking with 6 keeps flag bits 1 and 2. A result of 2, that is bit 1 set and bit 2
            // clear, is the deflate maximum-compression setting.
            QCOMPARE(e.GeneralFlags & 6, 2);  // deflated at the maximum level
        }
    }
    QString out;
    QCOMPARE(Run("unzip -t -P secret " + Q(zip), &out), 0);
    // For example, a test folder "/tmp/t" is stored as "tmp/t/src/sub/deeper/c.dat".
    QString stored = QString(env.Path()).mid(1);  // stored folders: the full path without its leading "/"
    QVERIFY2(ZipNames(zip).contains(stored + "/src/sub/deeper/c.dat"), qPrintable(ZipNames(zip).join(',')));

    // extracted into a new folder, relative to the test's folder
    QString dest = env.Path("dest/new");
    TModalScript extract([&](QWidget* w, int) { AnswerExtract(w, {dest, 1, 1, 0, env.Path()}); });
    form.A.ExtractFiles1->trigger();
    QCOMPARE(extract.Count(), 1);
    QStringList expected = files.keys();
    expected.sort();
    // Tree returns relative paths, which must equal the seven keys, folders included.
    QCOMPARE(Tree(dest), expected);
    for (auto it = files.begin(); it != files.end(); ++it) {
        QString path = dest + "/" + it.key();
        QCOMPARE(ReadAll(path), it.value());
        // Each file's modification time comes back as it was set before the add, thanks to the
        // even-second offsets.
        QCOMPARE(QFileInfo(path).lastModified(), kWhen.addSecs(2 * qsizetype(std::distance(files.begin(), it))));
        bool readOnly = it.key() == "src/ro.txt";
        QCOMPARE(!(QFileInfo(path).permissions() & QFileDevice::WriteOwner), readOnly);
    }
    log = LogLines(form);
    QCOMPARE(log.value(0), QString("Number of files to be unzipped: 7"));
    QCOMPARE(log.value(1), "Total bytes to process: " + QString::number(total));
    QCOMPARE(log.value(2), "Files unzipping to: " + dest);
    QCOMPARE(log.value(3), QString(" "));
    QVERIFY(log.contains("Unzipped file README"));
    QCOMPARE(log.mid(log.size() - 2), (QStringList{"", "Finished extracting files"}));
    // The overwrite mode and DoAll must be reset, so the next extraction starts from the defaults.
    QCOMPARE(form.KestroZip1.OverwriteMode, Always);  // reset after the extraction
    QVERIFY(!form.KestroZip1.DoAll);
    // Checking for "nzipping" matches both "Unzipping" and "unzipping" while leaving the first
    // letter out.
    QVERIFY2(!form.StatusBar1->HintPane->text().contains("nzipping"), qPrintable(form.StatusBar1->HintPane->text()));
    ::chmod(env.Path("src/ro.txt").toLocal8Bit().constData(), 0644);
}

void OperationsTest::AddAndExtractSayTheCountWithoutOutput()
{
    TAppEnv env;
    Prefs(env, false);
    env.WriteFile("in/one.txt", "1");
    env.WriteFile("in/two.txt", "2");
    TMainform form;
    CreateArchive(form, env.Path("count.zip"));
    // The rows run in order on the same archive. The second adds only two.txt, because one.txt is
    // already stored and not newer. The third finds no file, which gives the plural "0 files".
    const struct {
        QStringList entries;
        const char* said;
    } rows[] = {
        {{env.Path("in/one.txt")}, "1 file was added"},
        {{env.Path("in/one.txt"), env.Path("in/two.txt")}, "1 file was added"},  // one.txt is not newer
        {{env.Path("in/missing.txt")}, "0 files were added"},
    };
    for (const auto& r : rows)
        QCOMPARE(AddQuietly(form, {r.entries}), QString(r.said));
    QVERIFY(!form.Msgform->isVisible());
    // Even with the message window hidden, the log records every zipped file.
    QVERIFY(form.Msgform->LogText().contains("Zipped file " + env.Path("in/two.txt")));  // logged all the same

    QString said;
    TModalScript extract([&](QWidget* w, int n) {
        if (n == 0)
            return AnswerExtract(w, {env.Path("out"), 0, 1, 0, {}});
        said = qobject_cast<QMessageBox*>(w)->text();
        ClickButton(w, QMessageBox::Ok);
    });
    form.A.ExtractBut->trigger();
    QCOMPARE(said, QString("2 files were extracted"));
    QCOMPARE(Tree(env.Path("out")), (QStringList{"one.txt", "two.txt"}));
}

void OperationsTest::ExistingEntriesFollowTheChosenAction()
{
    // old.txt is in the archive and unchanged, new.txt is in it and newer
    // on disk, extra.txt is not in the archive.
    const struct {
        int action;
        QStringList zipped;
    } rows[] = {
        {0, {"extra.txt", "new.txt", "old.txt"}},  // Replace
        {1, {"extra.txt", "new.txt"}},             // Update
        {2, {"new.txt"}},                          // Freshen
    };
    for (const auto& r : rows) {
        TAppEnv env;
        Prefs(env, true);
        // All three files are written with the same fixed time, so only the later change to
        // new.txt makes it newer.
        for (const char* name : {"d/old.txt", "d/new.txt", "d/extra.txt"}) {
            env.WriteFile(name, name);
            SetTime(env.Path(name), kWhen);
        }
        TMainform form;
        CreateArchive(form, env.Path("a.zip"));
        {
            // The first add stores only old.txt and new.txt, leaving extra.txt outside the
            // archive.
            TModalScript first([&](QWidget* w, int) { AnswerAdd(w, {{env.Path("d/old.txt"), env.Path("d/new.txt")}}); });
            form.A.AddFiles1->trigger();
        }
        env.WriteFile("d/new.txt", "changed");
        SetTime(env.Path("d/new.txt"), kWhen.addDays(1));

        // The wildcard offers all three files. Replace rezips all of them; Update adds extra.txt
        // and the newer new.txt; Freshen takes only new.txt, the one already stored and newer.
        TModalScript again([&](QWidget* w, int) { AnswerAdd(w, {{env.Path("d/*.*")}, 6, r.action}); });
        form.A.AddFiles1->trigger();
        QCOMPARE(ZippedFiles(form), r.zipped);
        QStringList listed = r.action == 2 ? QStringList{"new.txt", "old.txt"}
                                           : QStringList{"extra.txt", "new.txt", "old.txt"};
        QCOMPARE(Captions(form), listed);
        QCOMPARE(Run("unzip -t " + Q(env.Path("a.zip"))), 0);
        QString out;
        // The quotes keep the shell from expanding the pattern, so unzip matches new.txt under
        // whatever folder prefix it was stored with.
        Run("unzip -p " + Q(env.Path("a.zip")) + " '*new.txt'", &out);
        QCOMPARE(out, QString("changed"));
    }
}

void OperationsTest::RemovesTheSelectedEntries()
{
    TAppEnv env;
    Prefs(env, true);
    for (const char* name : {"r/a.txt", "r/b.txt", "r/sub/a.txt", "r/sub/c.txt"})
        env.WriteFile(name, name);
    TMainform form;
    QString zip = env.Path("r.zip");
    CreateArchive(form, zip);
    {
        TModalScript add([&](QWidget* w, int) { AnswerAdd(w, {{env.Path("r/*.*")}, 6, 1, true, true}); });
        form.A.AddFiles1->trigger();
    }
    QCOMPARE(form.LMDListBox1->RowCount(), 4);

    // a.txt of the folder sub and c.txt: the other a.txt stays
    TEntryList* list = form.LMDListBox1;
    list->SelectNone();
    for (int r = 0; r < list->RowCount(); ++r) {
        // EngineIndexAt maps a sorted view row to the engine's entry index. The engine's folder
        // part uses backslashes, as the "sub\\a.txt" test shows.
        int i = list->EngineIndexAt(r);
        QString full = QString::fromStdString(form.KestroZip1.EntryPath(i) + form.KestroZip1.EntryFileName(i));
        // Selects sub's a.txt and the only c.txt; the top-level a.txt does not end with
        // "sub\\a.txt" and stays.
        if (full.endsWith("sub\\a.txt") || full.endsWith("c.txt"))
            list->Selection()->select(list->Proxy()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    {
        TModalScript remove([&](QWidget* w, int) { ClickButton(w, QMessageBox::Yes); });
        form.A.RemoveFiles1->trigger();
        // Boxes records each box as "title: text". The question names the archive's full path.
        QCOMPARE(remove.Boxes().value(0), "Confirm: Delete selected files from: " + zip + "?");
    }
    QStringList names = ZipNames(zip);
    QCOMPARE(names.size(), 2);
    QVERIFY(names[0].endsWith("r/a.txt") && names[1].endsWith("r/b.txt"));
    QCOMPARE(Captions(form), (QStringList{"a.txt", "b.txt"}));
    QStringList log = LogLines(form);
    QCOMPARE(log.filter("Removed file ").size(), 2);
    QVERIFY(!log.contains("Finished adding files"));  // no closing line for a removal
    QVERIFY(!form.Msgform->CancelBtn->isEnabled());

    // answered No: nothing happens
    form.LMDListBox1->SelectAll();
    // Answering No must leave both remaining entries in place.
    TModalScript no([&](QWidget* w, int) { ClickButton(w, QMessageBox::No); });
    form.A.RemoveFiles2->trigger();
    QCOMPARE(ZipNames(zip).size(), 2);
}

void OperationsTest::ExtractsSelectedEntriesOnly()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("s.zip", {E("docs/readme.txt", "r"), E("docs/other.txt", "o"), E("top.txt", "t")});
    TMainform form;
    OpenArchive(form, zip);
    SelectCaptions(form, {"readme.txt", "top.txt"});
    TModalScript extract([&](QWidget* w, int n) {
        if (n == 0)
            return AnswerExtract(w, {env.Path("sel"), 1, 1, 1, {}});
        ClickButton(w, QMessageBox::Ok);
    });
    form.A.ExtractFiles2->trigger();
    // Only the two selected entries are extracted, and readme.txt keeps its folder.
    QCOMPARE(Tree(env.Path("sel")), (QStringList{"docs/readme.txt", "top.txt"}));
    QCOMPARE(extract.Boxes().value(0), QString("Movrel: 2 files were extracted"));
}

void OperationsTest::OverwriteAnswers()
{
    // Rows for a.txt, which already exists in dest as "OLD". NoButton marks the rows where no
    // question is expected. b.txt does not exist yet, so it is always extracted.
    const struct {
        int overwrite;  // No, Yes, Prompt
        QMessageBox::StandardButton answer;
        const char* a;  // a.txt afterwards
        bool asked;
    } rows[] = {
        {0, QMessageBox::NoButton, "OLD", false},
        {1, QMessageBox::NoButton, "new a", false},
        {2, QMessageBox::Yes, "new a", true},
        {2, QMessageBox::No, "OLD", true},
    };
    for (const auto& r : rows) {
        TAppEnv env;
        Prefs(env, true);
        QString zip = env.WriteZip("o.zip", {E("a.txt", "new a"), E("b.txt", "new b")});
        env.WriteFile("dest/a.txt", "OLD");
        TMainform form;
        OpenArchive(form, zip);
        TModalScript script([&](QWidget* w, int n) {
            if (n == 0)
                return AnswerExtract(w, {env.Path("dest"), 1, r.overwrite, 0, {}});
            ClickButton(w, r.answer);
        });
        form.A.ExtractFiles1->trigger();
        QCOMPARE(ReadAll(env.Path("dest/a.txt")), QByteArray(r.a));
        QCOMPARE(ReadAll(env.Path("dest/b.txt")), QByteArray("new b"));
        // Only Prompt asks, and it asks only for a.txt, the one file that already exists.
        QCOMPARE(script.Boxes(), r.asked ? QStringList{"Confirm Replace: Replace existing copy of a.txt?"} : QStringList{});
    }
}

void OperationsTest::WrongPasswordThenTheRightOne()
{
    if (!movrel::test::HaveTool("zip"))
        QSKIP("zip is not installed");
    TAppEnv env;
    Prefs(env, true);
    env.WriteFile("p/a.txt", "secret a");
    env.WriteFile("p/b.txt", "secret b");
    QString zip = env.Path("p.zip");
    QCOMPARE(Run("cd " + Q(env.Path("p")) + " && zip -q -P right " + Q(zip) + " a.txt b.txt"), 0);

    TMainform form;
    OpenArchive(form, zip);
    QString askedFor, shownPassword;
    // Held by a pointer so the script can be destroyed with reset() before the Cancel script below
    // is installed. Its handler then cannot answer that run's windows.
    auto script = std::make_unique<TModalScript>([&](QWidget* w, int n) {
        if (n == 0) {
            // the password typed through the Extract dialog's own button
            TModalAnswer pw([](QWidget* p) {
                auto* e = qobject_cast<TEnterPwd*>(p);
                e->Edit1->setText("wrong");
                e->OKBtn->click();
            });
            qobject_cast<TExtract*>(w)->BitBtn4->click();
            return AnswerExtract(w, {env.Path("out"), 1, 1, 0, {}});
        }
        auto* bad = qobject_cast<TInvalidPwdDlg*>(w);
        QVERIFY(bad);
        // The invalid-password dialog names the file and shows the password that failed.
        askedFor = bad->Filename->text();
        shownPassword = bad->PasswordEdit->text();
        bad->PasswordEdit->setText("right");
        bad->OKBtn->click();
    });
    form.A.ExtractFiles1->trigger();
    // Two windows: the Extract dialog and a single invalid-password dialog. Once corrected, the
    // password also decrypts b.txt.
    QCOMPARE(script->Count(), 2);  // asked once: the right password serves the next entry too
    script.reset();
    QCOMPARE(askedFor, QString("a.txt"));
    QCOMPARE(shownPassword, QString("wrong"));
    QCOMPARE(ReadAll(env.Path("out/a.txt")), QByteArray("secret a"));
    QCOMPARE(ReadAll(env.Path("out/b.txt")), QByteArray("secret b"));

    // Cancel: the entry is skipped with a message naming it
    form.KestroZip1.Password = "wrong";
    TModalScript cancel([&](QWidget* w, int n) {
        if (n == 0)
            return AnswerExtract(w, {env.Path("out2"), 1, 1, 1, {}});
        if (auto* bad = qobject_cast<TInvalidPwdDlg*>(w))
            return bad->CancelBtn->click();
        ClickButton(w, QMessageBox::Ok);
    });
    SelectCaptions(form, {"a.txt#"});
    form.A.ExtractFiles1->trigger();
    // Cancelling the password dialog skips the entry and reports it by name.
    QVERIFY(cancel.Boxes().contains("Password Error: Invalid Password for file a.txt"));
    QVERIFY(!QFile::exists(env.Path("out2/a.txt")));
}

void OperationsTest::RefusalsOfTheThreeCommands()
{
    TAppEnv env;
    Prefs(env, true);
    QString zip = env.WriteZip("f.zip", {E("a.txt", "a")});
    TMainform form;

    // add without an archive
    {
        TModalScript none([](QWidget* w, int) { ClickButton(w, QMessageBox::Ok); });
        // The command is called directly, with no archive open, and must refuse with a single box.
        form.AddButClick();
        QCOMPARE(none.Boxes(), QStringList{"Movrel: Error - open a zip file first"});
    }

    OpenArchive(form, zip);
    // Each command runs with nothing selected. The first window gets the row's answer, every later
    // box gets Ok, and the last box's text must match.
    const struct {
        std::function<void()> command;
        std::function<void(QWidget*)> dialog;  // the first window's answer
        const char* said;
    } rows[] = {
        {[&] { form.AddButClick(); }, [&](QWidget* w) { AnswerAdd(w, {}); }, "Movrel: No files selected"},
        {[&] { form.ExtractButClick(); }, [&](QWidget* w) { AnswerExtract(w, {env.Path("x"), 1, 1, 1, {}}); },
         "Movrel: Error - no files selected"},
        {[&] { form.DeleteButClick(); }, [](QWidget* w) { ClickButton(w, QMessageBox::Yes); },
         "Movrel: Error - no files selected"},
    };
    for (const auto& r : rows) {
        form.LMDListBox1->SelectNone();
        TModalScript script([&](QWidget* w, int n) {
            if (n == 0)
                return r.dialog(w);
            ClickButton(w, QMessageBox::Ok);
        });
        r.command();
        QCOMPARE(script.Boxes().last(), QString(r.said));
    }
    // None of the three refused commands changed the archive.
    QCOMPARE(ZipNames(zip), QStringList{"a.txt"});

    // Cancelling the Add Files dialog leaves the engine's options as they were
    form.KestroZip1.PackLevel = 3;
    {
        TModalScript cancel([](QWidget* w, int) {
            auto* d = qobject_cast<TAddForm*>(w);
            d->LMDSpinEdit1->setValue(9);
            d->CancelBut->click();
        });
        form.AddButClick();
        QCOMPARE(form.KestroZip1.PackLevel, 3);
    }

    // the archive gone: extract says so
    QFile::remove(zip);
    {
        TModalScript gone([](QWidget* w, int) { ClickButton(w, QMessageBox::Ok); });
        form.ExtractButClick();
        QCOMPARE(gone.Boxes(), QStringList{"Movrel: Error: file not found: " + zip});
    }

    // an empty list: nothing to remove
    form.LMDListBox1->Model()->Clear();
    TModalScript empty([](QWidget* w, int) { ClickButton(w, QMessageBox::Ok); });
    form.DeleteButClick();
    QCOMPARE(empty.Boxes(), QStringList{"Movrel: Error - no files to delete"});
}

void OperationsTest::MessageWindowKeepsTheLastOutput()
{
    TAppEnv env;
    Prefs(env, true);
    env.WriteFile("m/a.txt", "a");
    TMainform form;
    CreateArchive(form, env.Path("m.zip"));
    {
        TModalScript add([&](QWidget* w, int) { AnswerAdd(w, {{env.Path("m/a.txt")}}); });
        form.A.AddFiles1->trigger();
    }
    QString log = form.Msgform->LogText();
    form.Msgform->OKBtn->click();
    QVERIFY(!form.Msgform->isVisible());
    form.A.ViewLastOutput1->trigger();
    QVERIFY(form.Msgform->isVisible());
    // Reopening through View Last Output shows the same text that the add left.
    QCOMPARE(form.Msgform->LogText(), log);
    // Cancel is enabled when the window is reopened with no operation running.
    QVERIFY(form.Msgform->CancelBtn->isEnabled());
    form.Msgform->CancelBtn->click();  // nothing runs: nothing to stop, and the next add is not cancelled
    // The earlier Cancel must not carry over: this add, with action 0, must still zip a.txt.
    TModalScript again([&](QWidget* w, int) { AnswerAdd(w, {{env.Path("m/a.txt")}, 6, 0}); });
    form.A.AddFiles1->trigger();
    QCOMPARE(ZippedFiles(form), QStringList{"a.txt"});
}

void OperationsTest::NextDiskAndProgressEvents()
{
    TAppEnv env;
    Prefs(env, true);
    TMainform form;
    TKestroZip& z = form.KestroZip1;
    // Ok leaves the volume name as it was; Cancel empties it.
    for (QMessageBox::StandardButton answer : {QMessageBox::Ok, QMessageBox::Cancel}) {
        std::string name = "/media/disk/set.zip";
        TModalScript script([&](QWidget* w, int) { ClickButton(w, answer); });
        // The engine's event handler is called directly, with no operation running, to see only
        // the window's reaction.
        z.OnGetNextDisk(&z, 2, name);
        QCOMPARE(script.Boxes(), QStringList{"Spanning: Please insert disk 2 of the multi-disk set."});
        QCOMPARE(name, answer == QMessageBox::Ok ? std::string("/media/disk/set.zip") : std::string());
    }

    // a file's start shows the status bar's progress in place of the size
    // pane; zipping hides it at the file's end, unzipping at 100 %
    bool skip = false;
    TZipHeaderInfo header;
    // The start of a file replaces the size pane with the progress bar. The message window
    // shortens the path to its last folder and file, so "/home/user/Some Folder/file.txt" becomes
    // "/.../Some Folder/file.txt".
    z.OnStartZip(&z, "/home/user/Some Folder/file.txt", header, skip);
    QVERIFY(form.StatusBar1->ProgressBar1->isVisibleTo(&form));
    QVERIFY(!form.StatusBar1->SizePane->isVisibleTo(&form));
    QCOMPARE(form.StatusBar1->HintPane->text(), QString("Zipping: /home/user/Some Folder/file.txt..."));
    QCOMPARE(form.Msgform->Label1->text(), QString("/.../Some Folder/file.txt"));
    // one progress: the total moves both bars
    z.OnTotalPercentDone(&z, 20);
    QCOMPARE(form.Msgform->ProgressBar1->value(), 20);
    QCOMPARE(form.StatusBar1->ProgressBar1->value(), 20);
    z.OnEndZip(&z, "/home/user/Some Folder/file.txt", 10, 5, 100);
    QVERIFY(!form.StatusBar1->ProgressBar1->isVisibleTo(&form));
    QVERIFY(form.StatusBar1->SizePane->isVisibleTo(&form));
    // While unzipping, the bar stays visible through 55 % and is hidden only at 100 %.
    z.OnStartUnZip(&z, 0, "/out/file.txt", skip);
    QCOMPARE(form.StatusBar1->HintPane->text(), QString("Unzipping: /out/file.txt..."));
    z.OnTotalPercentDone(&z, 55);
    QCOMPARE(form.StatusBar1->ProgressBar1->value(), 55);
    QVERIFY(form.StatusBar1->ProgressBar1->isVisibleTo(&form));
    z.OnTotalPercentDone(&z, 100);
    QVERIFY(!form.StatusBar1->ProgressBar1->isVisibleTo(&form));
    // None of these handlers set the skip flag.
    QVERIFY(!skip);
}

// Adding through the window to a file with a .zip name that has no end
// record: a file in which nothing was found is refused and left as it was;
// a half-downloaded archive becomes a whole one and its old bytes go to the
// desktop's trash, which the log names. Names that differ in case only are
// two entries.
void OperationsTest::AddNeverReplacesWhatIsNoArchive()
{
    TAppEnv env;
    Prefs(env, true);
    env.WriteFile("in/new.txt", "new\n");
    env.WriteFile("in/d/ipt_TTL.h", "upper\n");
    env.WriteFile("in/d/ipt_ttl.h", "lower\n");
    TMainform form;
    // every "Incomplete Zip File" question answered OK, every message box Ok
    auto answers = [&](const TAddChoice& add, QStringList* boxes) {
        return [&env, add, boxes](QWidget* w, int) {
            if (auto* inc = qobject_cast<TIncompleteZipDlg*>(w))
                return inc->OKBtn->click();
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                *boxes << box->text();
                return ClickButton(w, QMessageBox::Ok);
            }
            AnswerAdd(w, add);
        };
    };

    const QByteArray text = Text(12813, 7);
    QString notZip = env.WriteFile("text.zip", text);
    QStringList boxes;
    {
        // Each script lives in its own block, so the second run is answered by a new handler.
        TModalScript script(answers({{env.Path("in/new.txt")}}, &boxes));
        OpenArchive(form, notZip);
        form.A.AddFiles1->trigger();
    }
    // Text with a .zip name is refused, its bytes stay unchanged, and nothing is moved to the
    // trash.
    QVERIFY2(boxes.join('\n').contains("is not an archive"), qPrintable(boxes.join('\n')));
    QCOMPARE(ReadAll(notZip), text);
    QVERIFY(Tree(env.Path("data/Trash/files")).isEmpty());

    std::string whole = CraftZip({E("one.txt", "one\n"), E("two.txt", "two\n")});
    QByteArray cut = QByteArray::fromStdString(whole.substr(0, whole.size() - 30));  // no end record
    QString half = env.WriteFile("half.zip", cut);
    boxes.clear();
    {
        // The two header names differ only in case, and both must end up as separate entries.
        TModalScript script(answers({{env.Path("in/new.txt"), env.Path("in/d/ipt_TTL.h"),
                                      env.Path("in/d/ipt_ttl.h")}}, &boxes));
        OpenArchive(form, half);
        form.A.AddFiles1->trigger();
    }
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    // The two old entries of the cut archive survive, alongside the three new files.
    QCOMPARE(ZipNames(half), (QStringList{"ipt_TTL.h", "ipt_ttl.h", "new.txt", "one.txt", "two.txt"}));
    QCOMPARE(Run("unzip -tqq " + Q(half)), 0);
    QCOMPARE(Tree(env.Path("data/Trash/files")), QStringList{"half.zip"});
    // The trash holds the exact truncated bytes, and the log names that path.
    QCOMPARE(ReadAll(env.Path("data/Trash/files/half.zip")), cut);
    QVERIFY2(form.Msgform->LogText().contains(env.Path("data/Trash/files/half.zip")),
             qPrintable(form.Msgform->LogText()));
}

// A set split by the CLI (NAME.z01 ... NAME.zip side by side) extracts in
// the window with no question; a volume that is gone is the one asked for.
void OperationsTest::SplitSetExtractsWithoutAskingForDisks()
{
    TAppEnv env;
    Prefs(env, false);
    QStringList files;
    // Three stored files of 90000 bytes, split at 64k, must produce volumes up to set.z04 beside
    // set.zip.
    for (int i = 0; i < 3; ++i)
        files << env.WriteFile(QString("in/part%1.txt").arg(i), Text(90000, 11 + i));
    const QString zip = env.Path("set.zip");
    QCOMPARE(Run("cd " + Q(env.Path("in")) + " && " + Q(MOVREL_CLI) + " add -q -0 --split 64k " + Q(zip) +
                 " part0.txt part1.txt part2.txt"),
             0);
    QVERIFY(QFile::exists(env.Path("set.z01")) && QFile::exists(env.Path("set.z04")));

    TMainform form;
    OpenArchive(form, zip);
    QCOMPARE(Captions(form), (QStringList{"part0.txt", "part1.txt", "part2.txt"}));
    {
        TModalScript extract([&](QWidget* w, int n) {
            if (n == 0)
                return AnswerExtract(w, {env.Path("out"), 1, 1, 0, {}});
            ClickButton(w, QMessageBox::Ok);
        });
        form.A.ExtractFiles1->trigger();
        // The only box is the count; no disk question comes up.
        QCOMPARE(extract.Boxes(), QStringList{"Movrel: 3 files were extracted"});
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ReadAll(env.Path(QString("out/part%1.txt").arg(i))), ReadAll(files[i]));

    // a volume gone: it is named, and Cancel stops the extraction
    QVERIFY(QFile::rename(env.Path("set.z02"), env.Path("elsewhere.bin")));
    QStringList asked;
    {
        TModalScript extract([&](QWidget* w, int n) {
            if (n == 0)
                return AnswerExtract(w, {env.Path("out2"), 1, 1, 0, {}});
            // The missing-volume question is recognised by its object name.
            if (w->objectName() == "VolumeMissing") {
                asked << qobject_cast<QMessageBox*>(w)->text();
                return ClickButton(w, QMessageBox::Cancel);
            }
            ClickButton(w, QMessageBox::Ok);
        });
        form.A.ExtractFiles1->trigger();
    }
    QCOMPARE(asked.size(), 1);
    // The question names volume 2, the archive, and the file name that was expected beside it.
    QVERIFY2(asked[0].startsWith("Volume 2 of " + zip + " was not found beside it (set.z02)"), qPrintable(asked[0]));

    // found elsewhere: the chosen file is taken
    {
        TModalScript extract([&](QWidget* w, int n) {
            if (n == 0)
                return AnswerExtract(w, {env.Path("out3"), 1, 1, 0, {}});
            if (w->objectName() == "VolumeMissing")
                return ClickButton(w, QMessageBox::Open);
            if (qobject_cast<QFileDialog*>(w))
                return AnswerFileDialog(w, env.Path("elsewhere.bin"));
            ClickButton(w, QMessageBox::Ok);
        });
        form.A.ExtractFiles1->trigger();
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ReadAll(env.Path(QString("out3/part%1.txt").arg(i))), ReadAll(files[i]));
}

// The message window and the status bar speak of the running operation
// only: no file of the one before, no "Unzipping: ..." after the end.
void OperationsTest::ZipMessagesShowOnlyThisOperation()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("m.zip", {E("a.txt", "a"), E("b.txt", "b")});
    TMainform form;
    OpenArchive(form, zip);
    // Leftovers from an imagined earlier operation: its file label and a 70 % bar.
    form.Msgform->SetFileLabel("/old/operation.txt");
    form.Msgform->SetPercent(70);
    // The count box is window 1 and appears after the extraction has ended, so the checks inside
    // it see the final state.
    TModalScript extract([&](QWidget* w, int n) {
        if (n == 0)
            return AnswerExtract(w, {env.Path("out"), 1, 1, 0, {}});
        // the count's box comes after the operation: its last file is shown,
        // both bars say the same, the hint is gone
        QVERIFY2(form.Msgform->Label1->text().endsWith(".txt") && !form.Msgform->Label1->text().contains("old"),
                 qPrintable(form.Msgform->Label1->text()));
        QCOMPARE(form.Msgform->ProgressBar1->value(), 100);
        QCOMPARE(form.StatusBar1->ProgressBar1->value(), 100);
        QVERIFY2(!form.StatusBar1->HintPane->text().startsWith("Unzipping"),
                 qPrintable(form.StatusBar1->HintPane->text()));
        ClickButton(w, QMessageBox::Ok);
    });
    form.A.ExtractFiles1->trigger();
    QCOMPARE(extract.Count(), 2);
    // the next operation starts with nothing of this one
    bool stop = false;
    // Calling the start-of-unzip handler directly stands for a new operation beginning. The label
    // must be cleared and both bars reset to 0.
    form.KestroZip1.OnStartUnZipInfo(&form.KestroZip1, 1, 10, stop);
    QVERIFY(form.Msgform->Label1->text().isEmpty());
    QCOMPARE(form.Msgform->ProgressBar1->value(), 0);
    QCOMPARE(form.StatusBar1->ProgressBar1->value(), 0);
}

QTEST_MAIN(OperationsTest)
#include "OperationsTest.moc"
