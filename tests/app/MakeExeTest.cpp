// The Make-EXE window (Ctrl+K): the file each of the five platforms writes
// (stub, configuration block where the platform takes one, the archive),
// the options following the platform, the choices kept, MakeSFX's refusal,
// and a Linux self-extractor made here that runs and extracts. Stand-in
// stubs stand for the Windows ones; the Linux one is the build's.
#include "MovrelSFX.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "ZipExe.h"
#include "mainunit.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace movrel;
using namespace movrel::test;

namespace {

// The build's stubs: sfx/ beside movrel-cli's folder.
QString BuildStubDir()
{
    // Takes the folder holding the binary named by MOVREL_CLI, steps up one level and into sfx;
    // cleanPath folds the "..", so a binary at build/bin/movrel-cli gives build/sfx.
    return QDir::cleanPath(QFileInfo(QStringLiteral(MOVREL_CLI)).absolutePath() + "/../sfx");
}

// A stub folder of its own for the test's lifetime: stand-ins for the
// Windows and DOS stubs, the build's Linux stub.
class TStubs {
public:
    // Keeps the previous MOVREL_SFX_DIR value so the destructor can put it back; the stub folder
    // lives under the test environment's path.
    explicit TStubs(const TAppEnv& env) : dir_(env.Path("stubs")), old_(qgetenv("MOVREL_SFX_DIR"))
    {
        QDir().mkpath(dir_);
        for (const char* name : {"ZIPSFX.BIN", "SFXW32.bin", "SFXW.bin", "SFXD.bin"}) {
            QFile f(dir_ + "/" + name);
            f.open(QIODevice::WriteOnly);
            f.write(Stub(name));
        }
        // The Linux stub is copied rather than faked because LinuxSelfExtractorRuns executes the
        // result; the tests that need it skip when Read gives it back empty.
        QFile::copy(BuildStubDir() + "/SFXLINUX.bin", dir_ + "/SFXLINUX.bin");
        // Pointing MOVREL_SFX_DIR here is what makes Make EXE take these stubs, so it is set
        // before any window writes a file.
        qputenv("MOVREL_SFX_DIR", dir_.toUtf8());
    }
    // Restores the saved value when the object goes out of scope, so the next test sees the
    // environment as it was.
    ~TStubs() { qputenv("MOVREL_SFX_DIR", old_); }
    static QByteArray Stub(const QString& name) { return "MZ stand-in stub " + name.toUtf8() + "\n"; }
    QByteArray Read(const char* name) const { return ReadAll(dir_ + "/" + name); }

private:
    QString dir_;
    QByteArray old_;
};

// Answers with OK every message box shown while it lives, recording
// "title: text" of each. Unlike TModalAnswer it never takes the Make-EXE
// window itself, which stays the active modal window while MakeSFX runs
// and lets events through.
class TBoxAnswers {
public:
    // The list is shared through a shared_ptr so the timer's lambda holds its own reference
    // instead of pointing into this object.
    TBoxAnswers() : boxes_(std::make_shared<QStringList>())
    {
        auto boxes = boxes_;
        QObject::connect(&timer_, &QTimer::timeout, [boxes] {
            // Polled every 10 ms; only a QMessageBox qualifies, so the modal Make-EXE window
            // itself is left alone.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *boxes << box->windowTitle() + ": " + box->text();
                ClickButton(box, QMessageBox::Ok);
            }
        });
        timer_.start(10);
    }
    QStringList Boxes() const { return *boxes_; }

private:
    std::shared_ptr<QStringList> boxes_;
    QTimer timer_;
};

// Opens Make EXE File on form's archive; answer fills the window.
void MakeExe(TMainform& form, const std::function<void(TZIPEXE*)>& answer)
{
    // TModalAnswer receives the window once it shows; answer drives it, then Cancel (BitBtn2)
    // closes it if still visible, so trigger can return.
    TModalAnswer window([&](QWidget* w) {
        auto* d = qobject_cast<TZIPEXE*>(w);
        QVERIFY(d);
        answer(d);
        if (d->isVisible())
            d->BitBtn2->click();
    });
    // Triggering the action opens the window modally; Answered confirms the answer ran, which
    // fails if no window appeared.
    form.A.MakeEXEFile1->trigger();
    QVERIFY(window.Answered());
}

}  // namespace

class MakeExeTest : public QObject {
    Q_OBJECT
private slots:
    void EachPlatformWritesItsFile_data();
    void EachPlatformWritesItsFile();
    void OptionsFollowThePlatformAndAreKept();
    void TooLongTextsAreRefusedWithoutConfirmation();
    void LinuxSelfExtractorRuns();
};

void MakeExeTest::EachPlatformWritesItsFile_data()
{
    // platform is the radio index 0 to 4, output the file expected beside the archive, stub the
    // file expected at its head.
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("stub");
    // The expected names show Win32 Enh. and Linux keeping the base name my.backup with .exe or
    // .run, while the other three write my.exe.
    QTest::newRow("Win32 Enh.") << 0 << "my.backup.exe" << "ZIPSFX.BIN";
    QTest::newRow("Win32 Std.") << 1 << "my.exe" << "SFXW32.bin";
    QTest::newRow("Win16") << 2 << "my.exe" << "SFXW.bin";
    QTest::newRow("DOS") << 3 << "my.exe" << "SFXD.bin";
    QTest::newRow("Linux") << 4 << "my.backup.run" << "SFXLINUX.bin";
}

void MakeExeTest::EachPlatformWritesItsFile()
{
    QFETCH(int, platform);
    QFETCH(QString, output);
    QFETCH(QString, stub);
    TAppEnv env;
    Prefs(env, false);
    TStubs stubs(env);
    if (stubs.Read("SFXLINUX.bin").isEmpty())
        QSKIP("the build's SFXLINUX.bin is missing (target movrel-sfx-linux)");
    const QString zip = env.WriteZip("my.backup.zip", {E("a.txt", "alpha\n"), E("docs/b.txt", "beta\n")});
    TMainform form;
    OpenArchive(form, zip);

    QString confirmation;
    MakeExe(form, [&](TZIPEXE* d) {
        d->RadioGroup1->Button(platform)->click();
        d->CaptionEdit->setText("Caption");
        // Created inside the answer so its timer is running while BitBtn3's handler shows its box
        // and waits.
        TBoxAnswers done;
        // BitBtn3 makes the file; exactly one box, the confirmation, must come up.
        d->BitBtn3->click();
        QCOMPARE(done.Boxes().size(), 1);
        confirmation = done.Boxes().first();
    });
    const QString made = env.Path(output);
    QCOMPARE(confirmation, "Movrel Self-Extractor: The self-extracting EXE: " + made + " was succesfully created");
    const QByteArray bytes = ReadAll(made);
    const QByteArray stubBytes = stubs.Read(stub.toLatin1().constData());
    // Only platforms for which SfxHasBlock is true carry a 256-byte block between stub and
    // archive, and that block begins with "MPU".
    const qsizetype block = SfxHasBlock(TSfxPlatform(platform)) ? 256 : 0;
    QCOMPARE(bytes.size(), stubBytes.size() + block + ReadAll(zip).size());
    QVERIFY(bytes.startsWith(stubBytes));
    // Holds both ways: the marker is present when a block is expected and absent when it is not.
    QCOMPARE(bytes.mid(stubBytes.size(), 3) == "MPU", block != 0);
    QVERIFY(bytes.endsWith(ReadAll(zip)));
    // After writing, the main form has read the archive again and still lists both entries.
    QCOMPARE(form.KestroZip1.EntryCount(), 2);  // the archive is read again
}

void MakeExeTest::OptionsFollowThePlatformAndAreKept()
{
    TAppEnv env;
    Prefs(env, false);
    TStubs stubs(env);
    const QString zip = env.WriteZip("a.zip", {E("a.txt", "alpha\n")});
    TMainform form;
    OpenArchive(form, zip);
    MakeExe(form, [&](TZIPEXE* d) {
        // The window opens on its first page with the first platform chosen.
        QCOMPARE(d->PageControl1->currentIndex(), 0);
        QCOMPARE(d->RadioGroup1->ItemIndex(), 0);
        QList<QWidget*> options{d->CaptionEdit, d->DirectoryEdit, d->CommandEdit, d->DfltOverWriteGrp,
                                d->CmdLineCB,   d->FileListCB,    d->HideOverwriteCB};
        // Only platforms 0 and 4 enable the caption, directory, command and overwrite options; a
        // failure names the widget and the platform.
        for (int platform : {0, 1, 2, 3, 4}) {
            d->RadioGroup1->Button(platform)->click();
            const bool on = platform == 0 || platform == 4;
            for (QWidget* w : options)
                QVERIFY2(w->isEnabled() == on, qPrintable(w->objectName() + " " + QString::number(platform)));
        }
        d->RadioGroup1->Button(4)->click();
        d->CaptionEdit->setText("My caption");
        d->DirectoryEdit->setText("><unpacked");
        d->CommandEdit->setText("xdg-open|><readme.txt");
        d->DfltOverWriteGrp->Button(2)->click();
        d->CmdLineCB->setChecked(true);
        d->HideOverwriteCB->setChecked(true);
        d->BitBtn2->click();  // kept on Cancel too: they are saved as the window goes
    });
    // Opening a second time must show the values saved by the first, with platform 4 leaving the
    // options enabled.
    MakeExe(form, [&](TZIPEXE* d) {
        QCOMPARE(d->RadioGroup1->ItemIndex(), 4);
        QCOMPARE(d->CaptionEdit->text(), QString("My caption"));
        QCOMPARE(d->DirectoryEdit->text(), QString("><unpacked"));
        QCOMPARE(d->CommandEdit->text(), QString("xdg-open|><readme.txt"));
        QCOMPARE(d->DfltOverWriteGrp->ItemIndex(), 2);
        QVERIFY(d->CmdLineCB->isChecked() && !d->FileListCB->isChecked() && d->HideOverwriteCB->isChecked());
        QVERIFY(d->CaptionEdit->isEnabled());
    });
}

void MakeExeTest::TooLongTextsAreRefusedWithoutConfirmation()
{
    TAppEnv env;
    Prefs(env, false);
    TStubs stubs(env);
    const QString zip = env.WriteZip("a.zip", {E("a.txt", "alpha\n")});
    TMainform form;
    OpenArchive(form, zip);
    QStringList boxes;
    MakeExe(form, [&](TZIPEXE* d) {
        d->RadioGroup1->Button(0)->click();
        // Neither text alone passes 249 characters, but together they make 250, which the refusal
        // reports as exceeding 249.
        d->CaptionEdit->setText(QString(200, 'c'));
        d->DirectoryEdit->setText(QString(50, 'd'));
        TBoxAnswers answers;
        d->BitBtn3->click();
        boxes = answers.Boxes();
    });
    // The single box is the refusal: no confirmation follows and no a.exe is written.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains("exceeds 249"), qPrintable(boxes[0]));
    QVERIFY(!QFile::exists(env.Path("a.exe")));
}

void MakeExeTest::LinuxSelfExtractorRuns()
{
    TAppEnv env;
    Prefs(env, false);
    TStubs stubs(env);
    if (stubs.Read("SFXLINUX.bin").isEmpty())
        QSKIP("the build's SFXLINUX.bin is missing (target movrel-sfx-linux)");
    const QString zip = env.WriteZip("files.zip", {E("readme.txt", "read me\n"), E("docs/b.txt", "beta\n")});
    TMainform form;
    OpenArchive(form, zip);
    MakeExe(form, [&](TZIPEXE* d) {
        d->RadioGroup1->Button(4)->click();
        d->CaptionEdit->setText("Test archive");
        d->DirectoryEdit->setText("out");
        TBoxAnswers done;
        d->BitBtn3->click();
        QCOMPARE(done.Boxes().size(), 1);
    });
    QString said;
    // Runs the made files.run from the environment folder, capturing its output in said; the cd
    // puts the relative "out" folder there.
    QCOMPARE(Run("cd " + Q(env.Path()) + " && ./files.run", &said), 0);
    // The caption must be the first line the extractor prints.
    QVERIFY2(said.startsWith("Test archive\n"), qPrintable(said));
    QCOMPARE(ReadAll(env.Path("out/readme.txt")), QByteArray("read me\n"));
    QCOMPARE(ReadAll(env.Path("out/docs/b.txt")), QByteArray("beta\n"));
}

// QTEST_MAIN supplies main with a QApplication, which the widgets and the polling timers need.
QTEST_MAIN(MakeExeTest)
#include "MakeExeTest.moc"
