// Opening entries from the main window: Execute hands the extracted file to
// xdg-open (a stand-in first on PATH records what it was given), Edit opens
// the text editor and its Save puts the text back into the archive (read
// back with Info-ZIP's unzip), View Image opens the viewer. The work folder
// is left without the extracted file once the editor or viewer closes.
#include "EntryList.h"
#include "EntrySortProxy.h"
#include "IView.h"
#include "PicBox.h"
#include "InvPwd.h"
#include "TEdit.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "mainunit.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

using namespace movrel;
using namespace movrel::test;

namespace {

// The list's Size column of the row captioned caption.
QString SizeShown(TMainform& form, const QString& caption)
{
    // Walks the rows in view order and reads column 4 through the sort proxy, so r indexes the
    // sorted view, not the model. Returns an empty string when no row has that caption.
    TEntryList* list = form.LMDListBox1;
    for (int r = 0; r < list->RowCount(); ++r)
        if (list->CaptionAt(r) == caption)
            return list->Proxy()->index(r, 4).data().toString();
    return {};
}

// Prints the entry's stored bytes with unzip -p. The exit status is not checked here; callers
// compare the returned bytes with what they expect.
QByteArray UnzipP(const QString& zip, const QString& name)
{
    QString out;
    Run("unzip -p " + Q(zip) + " " + Q(name), &out);
    return out.toUtf8();
}

// A stand-in xdg-open first on PATH that writes its argument to a file.
class TFakeXdgOpen {
public:
    // The old PATH is saved before it is changed, so the destructor can put back exactly what was
    // there.
    explicit TFakeXdgOpen(const TAppEnv& env) : log_(env.Path("xdg-open.log")), oldPath_(qgetenv("PATH"))
    {
        QDir().mkpath(env.Path("bin"));
        QString script = env.Path("bin/xdg-open");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // The script writes its first argument to a ".part" file and then renames it. The log
        // therefore only appears once it is complete, so the QTRY loops that wait for it to exist
        // never read a partial path. printf '%s' adds no newline, so the log holds the bare path
        // and compares exactly.
        f.write("#!/bin/sh\nprintf '%s' \"$1\" > " + Q(log_).toUtf8() + ".part && mv " + Q(log_).toUtf8() +
                ".part " + Q(log_).toUtf8() + "\n");
        f.close();
        // Owner execute permission is required for a PATH lookup to run the script.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The bin folder is prepended, so the shell finds this xdg-open before any other on PATH.
        qputenv("PATH", env.Path("bin").toUtf8() + ":" + oldPath_);
    }
    // Runs when the slot returns, even after a failed check, so later slots see the original PATH.
    ~TFakeXdgOpen() { qputenv("PATH", oldPath_); }
    QString Log() const { return log_; }

private:
    QString log_;
    QByteArray oldPath_;
};

}  // namespace

class OpenEntryTest : public QObject {
    Q_OBJECT
private slots:
    void EditSaveGoesBackIntoTheArchive();
    void CloseQuestionsAndTheTemporaryFile();
    void FailedSaveKeepsTheArchiveAndSaysWhy();
    void DoubleClickHandsTheFileToXdgOpen();
    void OpensTheLastSelectedEntryOnly();
    void EncryptedEntryAsksForThePassword();
    void SetupExtractsTheWholeArchive();
    void ViewImageShowsThePicture();
};

void OpenEntryTest::EditSaveGoesBackIntoTheArchive()
{
    if (!HaveTool("unzip"))
        QSKIP("unzip is not installed");
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("a.zip", {E("Docs/ReadMe.TXT", "old text\n"), E("other.txt", "unchanged\n")});
    TMainform form;
    OpenArchive(form, zip);
    SelectCaptions(form, {"ReadMe.TXT"});

    // The file goes to a folder named after the entry's own path, and the name keeps its case,
    // here "Docs/ReadMe.TXT".
    const QString expected = env.Path("work") + "/Docs/ReadMe.TXT";  // the entry's own folder and case
    const QByteArray newText = "new text, quite a bit longer than the old one\nsecond line\n";
    QString shown;
    // The handler runs when the editor opens modally, so every check in it happens before
    // Edit1->trigger() returns.
    TModalAnswer edit([&](QWidget* w) {
        auto* editor = qobject_cast<TTextEdit*>(w);
        QVERIFY(editor);
        shown = editor->FileName();
        QCOMPARE(editor->TextBytes(), QByteArray("old text\n"));
        QCOMPARE(editor->windowTitle(), QString("Movrel Edit - [ReadMe.TXT]"));
        editor->RichEdit1->setText(QString::fromUtf8(newText));
        QVERIFY(editor->Modified());
        // Saving leaves the editor open. Modified() must then be false, and the file on disk must
        // hold the new bytes.
        editor->A.Save1->trigger();
        QVERIFY(!editor->Modified());
        QCOMPARE(ReadAll(shown), newText);
        // back in the archive and listed with its new size, while the editor is open
        QCOMPARE(UnzipP(zip, "Docs/ReadMe.TXT"), newText);
        // newText is 58 bytes, so the Size column must read "58" while the editor is still open.
        QCOMPARE(SizeShown(form, "ReadMe.TXT"), QString::number(newText.size()));
        editor->close();  // saved: nothing to ask
    });
    form.A.Edit1->trigger();
    QVERIFY(edit.Answered());
    QCOMPARE(shown, expected);
    // The extracted copy is deleted once the editor has closed.
    QVERIFY(!QFile::exists(shown));
    // The other entry, the entry list and unzip's integrity test (exit status 0) show that the
    // update rewrote only ReadMe.TXT.
    QCOMPARE(UnzipP(zip, "other.txt"), QByteArray("unchanged\n"));
    QCOMPARE(ZipNames(zip), (QStringList{"Docs/ReadMe.TXT", "other.txt"}));
    QCOMPARE(Run("unzip -tq " + Q(zip)), 0);
    // the Add Files command's own settings are back
    QVERIFY(!form.KestroZip1.RelativePaths());
    QCOMPARE(form.KestroZip1.ZipAction, zaUpdate);
}

void OpenEntryTest::CloseQuestionsAndTheTemporaryFile()
{
    if (!HaveTool("unzip"))
        QSKIP("unzip is not installed");
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("a.zip", {E("note.txt", "first\n")});
    TMainform form;
    OpenArchive(form, zip);
    SelectCaptions(form, {"note.txt"});
    const QString file = env.Path("work/note.txt");

    struct Case {
        QList<QMessageBox::StandardButton> answers;  // to the "Changes" question, in turn
        QByteArray stored;                           // the entry afterwards
    };
    // Each case lists the answers given to the "Changes" question, in order. For example, {Cancel,
    // No} means two questions: the first Close is cancelled and the second one drops the change.
    const QList<Case> cases = {
        {{}, "first\n"},                                          // unmodified: no question
        {{QMessageBox::No}, "first\n"},                           // changes dropped
        {{QMessageBox::Cancel, QMessageBox::No}, "first\n"},      // Cancel keeps the window open
        {{QMessageBox::Yes}, "first\nmore\n"},                    // saved on the way out
    };
    for (const Case& c : cases) {
        QStringList questions;
        TModalAnswer edit([&](QWidget* w) {
            auto* editor = qobject_cast<TTextEdit*>(w);
            QVERIFY(editor);
            QVERIFY(QFile::exists(file));
            // Only cases that answer a question modify the text. The unmodified case must close
            // without asking anything.
            if (!c.answers.isEmpty())
                editor->RichEdit1->append("more\n");
            for (QMessageBox::StandardButton answer : c.answers) {
                // A fresh TModalAnswer is installed before each Close1 trigger, so it catches the
                // question that this trigger raises.
                TModalAnswer question([&](QWidget* box) {
                    questions << box->windowTitle() + ": " + qobject_cast<QMessageBox*>(box)->text();
                    ClickButton(box, answer);
                });
                editor->A.Close1->trigger();
                QVERIFY(question.Answered());
            }
            // With no answers to give, a single Close is enough, because the unmodified editor
            // asks nothing.
            if (c.answers.isEmpty())
                editor->A.Close1->trigger();
            // After the last answer the editor must be hidden; in the Cancel case this takes the
            // second Close.
            QCOMPARE(editor->isVisible(), false);
        });
        form.A.Edit1->trigger();
        QVERIFY(edit.Answered());
        QCOMPARE(questions.size(), c.answers.size());
        for (const QString& q : questions)
            QCOMPARE(q, QString("Changes: Save changes to note.txt?"));
        // Each round must leave no extracted file behind, so the exists check in the next round
        // sees a fresh extraction.
        QVERIFY(!QFile::exists(file));
        QCOMPARE(UnzipP(zip, "note.txt"), c.stored);
    }
}

void OpenEntryTest::FailedSaveKeepsTheArchiveAndSaysWhy()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("a.zip", {E("note.txt", "first\n")});
    TMainform form;
    OpenArchive(form, zip);
    SelectCaptions(form, {"note.txt"});
    const QByteArray before = ReadAll(zip);

    QStringList boxes;
    TModalAnswer edit([&](QWidget* w) {
        auto* editor = qobject_cast<TTextEdit*>(w);
        QVERIFY(editor);
        editor->RichEdit1->setText("changed\n");
        // a writer setting no add accepts: the add stops before it writes
        form.KestroZip1.PackLevel = 12;
        {
            // Clicks Ok on every modal that the failing save opens and records the message-box
            // texts. Its block ends before close(), so it does not answer the later "Changes"
            // question.
            TModalScript errors([&](QWidget* box, int) {
                if (auto* b = qobject_cast<QMessageBox*>(box))
                    boxes << b->text();
                ClickButton(box, QMessageBox::Ok);
            });
            // Save1Click reports the failure by returning false.
            QVERIFY(!editor->Save1Click());
        }
        QVERIFY(editor->Modified());  // the change is not in the archive
        // The edit is still unsaved, so closing asks about it. Answering No discards the edit.
        TModalAnswer question([](QWidget* box) { ClickButton(box, QMessageBox::No); });
        editor->close();
        QVERIFY(question.Answered());
    });
    form.A.Edit1->trigger();
    QVERIFY(edit.Answered());
    // The archive on disk must be byte-for-byte what it was before the failed save.
    QCOMPARE(ReadAll(zip), before);
    QVERIFY(!boxes.isEmpty());
    // The last box must carry text after the fixed prefix, that is, an actual reason.
    QVERIFY2(boxes.last().startsWith("Error - the changes were not saved into the archive: ") &&
                 boxes.last().size() > int(strlen("Error - the changes were not saved into the archive: ")),
             qPrintable(boxes.join(" | ")));
    // The extracted file is removed even though the save failed.
    QVERIFY(!QFile::exists(env.Path("work/note.txt")));
}

void OpenEntryTest::DoubleClickHandsTheFileToXdgOpen()
{
    TAppEnv env;
    Prefs(env, false);
    TFakeXdgOpen xdg(env);
    TMainform form;
    // no archive open: a double-click on nothing does nothing
    form.A.Execute1->trigger();
    QString zip = env.WriteZip("a.zip", {E("sub/Letter.txt", "dear all\n"), E("folder/", "")});
    OpenArchive(form, zip);

    // a folder entry opens nothing
    SelectCaptions(form, {""});
    form.A.Execute1->trigger();
    // Handing a file to xdg-open is asynchronous, so the test waits before concluding that no log
    // was written.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(xdg.Log()));

    SelectCaptions(form, {"Letter.txt"});
    TEntryList* list = form.LMDListBox1;
    // value(0, -1) yields -1 when nothing is selected, which the next check rejects.
    int row = list->SelectedViewRows().value(0, -1);
    QVERIFY(row >= 0);
    QTreeView* view = list->ReportView();
    // The window must be shown and exposed so that visualRect and the mouse events use real
    // on-screen geometry.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QRect rect = view->visualRect(list->Proxy()->index(row, 0));
    // A click first selects the row, as a person would, before the double-click opens it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // QTRY polls for up to 10 s for the log that the script writes through its rename.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(xdg.Log()), 10000);
    const QString file = env.Path("work") + "/sub/Letter.txt";
    QCOMPARE(QString::fromUtf8(ReadAll(xdg.Log())), file);
    QCOMPARE(ReadAll(file), QByteArray("dear all\n"));  // left for the application

    // F9 again replaces the file left from the first time
    QFile::remove(xdg.Log());
    // Leaves a five-byte "stale" file where the entry extracts to. Execute2, the popup's Execute,
    // must overwrite it with the archive's bytes.
    QFile::remove(file);
    QDir().mkpath(env.Path("work/sub"));
    QFile stale(file);
    stale.open(QIODevice::WriteOnly);
    stale.write("stale");
    stale.close();
    form.A.Execute2->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(xdg.Log()), 10000);
    QCOMPARE(ReadAll(file), QByteArray("dear all\n"));
}

void OpenEntryTest::OpensTheLastSelectedEntryOnly()
{
    TAppEnv env;
    Prefs(env, false);
    QString zip = env.WriteZip("a.zip", {E("a.txt", "A\n"), E("b.txt", "B\n"), E("c.txt", "C\n")});
    TMainform form;
    OpenArchive(form, zip);
    // Two entries are selected. The editor must show only b.txt, the last one selected.
    SelectCaptions(form, {"a.txt", "b.txt"});
    QString shown;
    TModalAnswer edit([&](QWidget* w) {
        auto* editor = qobject_cast<TTextEdit*>(w);
        QVERIFY(editor);
        shown = editor->FileName();
        QCOMPARE(editor->TextBytes(), QByteArray("B\n"));
        editor->close();
    });
    form.A.EditBut->trigger();
    QVERIFY(edit.Answered());
    QCOMPARE(shown, env.Path("work") + "/b.txt");
    // The work folder ends empty: a.txt was never extracted and b.txt was removed when the editor
    // closed.
    QCOMPARE(Tree(env.Path("work")), QStringList());  // nothing else was extracted

    // nothing selected: nothing opens
    form.LMDListBox1->SelectNone();
    // The handler would close any window that opened; it stays unanswered because no window opens
    // with nothing selected.
    TModalAnswer none([](QWidget* w) { w->close(); });
    form.A.Edit1->trigger();
    QTest::qWait(200);
    QVERIFY(!none.Answered());
}

void OpenEntryTest::EncryptedEntryAsksForThePassword()
{
    if (!HaveTool("zip"))
        QSKIP("zip is not installed");
    TAppEnv env;
    Prefs(env, false);
    env.WriteFile("src/secret.txt", "hidden words\n");
    QString zip = env.Path("s.zip");
    // zip -P writes the entry encrypted with the password "pass". The list captions it with a
    // trailing '#', as SelectCaptions uses below.
    QCOMPARE(Run("cd " + Q(env.Path("src")) + " && zip -q -P pass " + Q(zip) + " secret.txt"), 0);
    TMainform form;
    OpenArchive(form, zip);
    SelectCaptions(form, {"secret.txt#"});
    QByteArray text;
    // Window 0 is the password dialog and window 1 is the editor; Count() must be exactly 2.
    TModalScript script([&](QWidget* w, int n) {
        if (n == 0) {
            auto* ask = qobject_cast<TInvalidPwdDlg*>(w);
            QVERIFY(ask);
            ask->PasswordEdit->setText("pass");
            ask->accept();
            return;
        }
        auto* editor = qobject_cast<TTextEdit*>(w);
        QVERIFY(editor);
        text = editor->TextBytes();
        editor->close();
    });
    form.A.Edit1->trigger();
    QCOMPARE(script.Count(), 2);
    QCOMPARE(text, QByteArray("hidden words\n"));
    QVERIFY(!QFile::exists(env.Path("work/secret.txt")));
}

void OpenEntryTest::SetupExtractsTheWholeArchive()
{
    TAppEnv env;
    Prefs(env, false);
    TFakeXdgOpen xdg(env);
    QString zip = env.WriteZip("i.zip", {E("disk/Setup.exe", "MZ"), E("disk/data.cab", "cab"), E("readme.txt", "r")});
    TMainform form;
    OpenArchive(form, zip);
    SelectCaptions(form, {"Setup.exe"});
    // Executing an .exe entry extracts the whole archive, which the three files in the work folder
    // show. The log must still name only Setup.exe.
    form.A.ExecuteBut->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(xdg.Log()), 10000);
    QCOMPARE(QString::fromUtf8(ReadAll(xdg.Log())), env.Path("work") + "/disk/Setup.exe");
    QCOMPARE(Tree(env.Path("work")), (QStringList{"disk/Setup.exe", "disk/data.cab", "readme.txt"}));
    // DoAll must be back to false afterwards, so the later Edit does not extract everything.
    QVERIFY(!form.KestroZip1.DoAll);

    // an Edit afterwards extracts its entry only
    QDir(env.Path("work")).removeRecursively();
    SelectCaptions(form, {"readme.txt"});
    TModalAnswer edit([](QWidget* w) { w->close(); });
    form.A.Edit1->trigger();
    QVERIFY(edit.Answered());
    QCOMPARE(Tree(env.Path("work")), QStringList());
}

void OpenEntryTest::ViewImageShowsThePicture()
{
    TAppEnv env;
    Prefs(env, false);
    // A 12×8 image is saved as PNG, and its bytes are stored in the archive under an upper-case
    // name.
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QString png = env.Path("pic.png");
    QVERIFY(image.save(png));
    QString zip = env.WriteZip("p.zip", {E("Pics/Photo.PNG", ReadAll(png).toStdString()), E("t.txt", "t")});
    TMainform form;
    OpenArchive(form, zip);
    SelectCaptions(form, {"Photo.PNG"});
    // Emitting aboutToShow runs the menu's enabling logic without opening the menu. This is what
    // enables ViewImage1 for the PNG.
    emit form.ActionsMenu->aboutToShow();
    QVERIFY(form.A.ViewImage1->isEnabled());
    QString shown;
    TModalAnswer view([&](QWidget* w) {
        auto* viewer = qobject_cast<TImgView*>(w);
        QVERIFY(viewer);
        shown = viewer->FileName();
        // Unlike the editor's title, the viewer's title carries the full extracted path.
        QCOMPARE(viewer->windowTitle(), "Movrel ImageViewer - [" + shown + "]");
        QCOMPARE(viewer->PicBox1->Picture().size(), QSize(12, 8));
        viewer->close();
    });
    form.A.ViewImage1->trigger();
    QVERIFY(view.Answered());
    QCOMPARE(shown, env.Path("work") + "/Pics/Photo.PNG");
    QVERIFY(!QFile::exists(shown));

    // a file that is no picture: said, and nothing left behind
    SelectCaptions(form, {"t.txt"});
    // A non-picture raises an error box, which is answered Ok. error.Text() holds the box's
    // message.
    TModalAnswer error([](QWidget* box) { ClickButton(box, QMessageBox::Ok); });
    form.A.ViewImage2->trigger();
    QVERIFY(error.Answered());
    QVERIFY(error.Text().startsWith("Error - cannot show t.txt"));
    // The failed view still removes the extracted t.txt.
    QVERIFY(!QFile::exists(env.Path("work/t.txt")));
}

QTEST_MAIN(OpenEntryTest)
#include "OpenEntryTest.moc"
