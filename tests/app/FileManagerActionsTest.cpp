// The file managers' actions: Extract Here's folder rule and extraction,
// and --add-to opening the Add Files dialog with the files.
#include "Addunit.h"
#include "AppTestSupport.h"
#include "FileManagerActions.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "mainunit.h"

#include <QDir>
#include <QMessageBox>
#include <QTest>

using namespace movrel;
using namespace movrel::test;

// The functions tested here are free functions apart from AddTo, which drives a TMainform.
class FileManagerActionsTest : public QObject {
    Q_OBJECT
private slots:
    void FolderRule();
    void ExtractsBesideOrIntoAFolder();
    void AddToOpensTheAddDialogWithTheFiles();
};

// ExtractHereFolder extracts beside the archive when the top-level names are one file or a single
// folder. Otherwise, and also for an empty list, it uses a folder named after the archive without
// its last extension (pack.tar.zip gives pack.tar).
void FileManagerActionsTest::FolderRule()
{
    TAppEnv env;
    QString zip = env.Path("pack.tar.zip");
    struct Case {
        QStringList tops;
        QString folder;
    } const cases[] = {
        {{"only.txt"}, env.Path()},
        {{"dir", "dir", "dir"}, env.Path()},  // one folder with its contents
        {{"a.txt", "b.txt"}, env.Path("pack.tar")},
        {{"dir", "x.txt"}, env.Path("pack.tar")},
        {{}, env.Path("pack.tar")},
    };
    for (const Case& c : cases)
        QCOMPARE(ExtractHereFolder(zip, c.tops), c.folder);
    // pack.tar now exists as a folder and "pack.tar (2)" as a file, so both names count as taken
    // and the next free one is "pack.tar (3)".
    env.WriteFile("pack.tar/taken", "x");
    env.WriteFile("pack.tar (2)", "x");
    QCOMPARE(ExtractHereFolder(zip, {"a", "b"}), env.Path("pack.tar (3)"));
}

// one.zip holds a single top folder, so "top" lands directly beside it. several.zip has two
// top-level names, so it gets its own "several" folder. A return of 0 means every archive was
// extracted.
void FileManagerActionsTest::ExtractsBesideOrIntoAFolder()
{
    TAppEnv env;
    QString one = env.WriteZip("one.zip", {E("top/inner.txt", "in"), E("top/sub/deep.txt", "deep")});
    QString several = env.WriteZip("several.zip", {E("a.txt", "a"), E("dir/b.txt", "b")});
    QCOMPARE(ExtractHere({one, several}), 0);
    QCOMPARE(ReadAll(env.Path("top/inner.txt")), QByteArray("in"));
    QCOMPARE(ReadAll(env.Path("top/sub/deep.txt")), QByteArray("deep"));
    QCOMPARE(ReadAll(env.Path("several/a.txt")), QByteArray("a"));
    QCOMPARE(ReadAll(env.Path("several/dir/b.txt")), QByteArray("b"));
    // again: the folder name is taken, so the second run gets its own
    QCOMPARE(ExtractHere({several}), 0);
    QCOMPARE(ReadAll(env.Path("several (2)/a.txt")), QByteArray("a"));
}

void FileManagerActionsTest::AddToOpensTheAddDialogWithTheFiles()
{
    TAppEnv env;
    Prefs(env, false);
    QString a = env.WriteFile("in/a.txt", "alpha");
    QString b = env.WriteFile("in/b.txt", "beta");
    TMainform form;
    QStringList offered;
    TModalScript script([&](QWidget* w, int) {
        if (auto* d = qobject_cast<TAddForm*>(w)) {
            offered = d->Entries();
            AnswerAdd(w, {});
        } else {  // "create it?", then the count of files added
            auto* box = qobject_cast<QMessageBox*>(w);
            ClickButton(w, box && box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
        }
    });
    // The current folder is set so that the relative "a.txt" turns into the full path of in/a.txt
    // before it reaches the Add dialog.
    QDir::setCurrent(env.Path("in"));
    // new.zip does not exist yet, so the script answers Yes to creating it and then confirms the
    // count of files added.
    AddTo(form, env.Path("new.zip"), {"a.txt", b});
    QCOMPARE(offered, (QStringList{a, b}));
    QCOMPARE(form.CurrentArchive, env.Path("new.zip"));
    QCOMPARE(ZipNames(env.Path("new.zip")), (QStringList{"a.txt", "b.txt"}));
}

QTEST_MAIN(FileManagerActionsTest)
#include "FileManagerActionsTest.moc"
