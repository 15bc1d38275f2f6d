// The tools that hand the archive to other programs: UUEncode (the copy
// decoded back byte for byte by sharutils' uudecode and Python's binascii),
// Mail ZIP (a stand-in xdg-email first on PATH records its command line),
// and Virus Scan (a stand-in scanner records its command line and what the
// scan folder held; the real clamscan finds a marker with a signature file
// made here).
#include "OptFrm.h"
#include "Settings.h"
#include "ShellWords.h"
#include "TestSupport.h"
#include "UUEncode.h"
#include "WindowDriver.h"
#include "mainunit.h"
#include "msgunit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

using namespace movrel;
using namespace movrel::test;

namespace {

// Writes an executable shell script.
QString Script(const QString& path, const QByteArray& body)
{
    // The file is opened for writing, the body gets a shebang line in front, and then only the
    // owner's read, write and execute bits are set. Without the execute bit the script could not
    // be run by name or by path. The path is returned so callers can pass it straight on.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A folder first on PATH for stand-in programs while it lives.
class TPathFirst {
public:
    // The old PATH is saved before the folder, created first, is put in front of it. Any lookup by
    // program name then finds scripts there before installed ones. The destructor restores the
    // saved value, so the override lasts exactly as long as the object.
    explicit TPathFirst(const QString& folder) : old_(qgetenv("PATH"))
    {
        QDir().mkpath(folder);
        qputenv("PATH", folder.toUtf8() + ":" + old_);
    }
    ~TPathFirst() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

// A fixed seed gives the same bytes on every run, so a failing row can be reproduced. Each
// generate() call yields 32 bits, and the char conversion keeps only the low eight.
QByteArray Random(qsizetype n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(g.generate());
    return b;
}

// Decodes a uuencoded file with Python's binascii, line by line.
QByteArray PythonDecode(const QString& uue)
{
    // The Python program splits the file on CR LF and requires the begin header. It decodes each
    // following line until it reaches end, then prints the bytes as hex so binary data survives
    // capture as text. fromHex turns that hex back into bytes.
    QString out;
    Run("python3 -c " +
            Q("import binascii,sys\n"
              "lines=open(sys.argv[1],'rb').read().split(b'\\r\\n')\n"
              "assert lines[0].startswith(b'begin 0644 ')\n"
              "data=b''\n"
              "for l in lines[1:]:\n"
              "    if l==b'end': break\n"
              "    data+=binascii.a2b_uu(l)\n"
              "sys.stdout.write(data.hex())\n") +
            " " + Q(uue),
        &out);
    return QByteArray::fromHex(out.toLatin1());
}

}  // namespace

class ToolsTest : public QObject {
    Q_OBJECT
private slots:
    void UUEncodedLines();
    void UUEncodedName_data();
    void UUEncodedName();
    void UUDecodersReadEveryLastLine_data();
    void UUDecodersReadEveryLastLine();
    void UUEncodeCommandWritesBesideTheArchive();
    void MailHandsTheArchiveToXdgEmail();
    void ScannerParametersSplitAsAShellDoes_data();
    void ScannerParametersSplitAsAShellDoes();
    void VirusScanWithoutScannerOpensOptions();
    void VirusScanRunsTheScannerOnTheExtractedFolder();
    void ClamscanFindsTheMarker();
};

// Each line starts with a length character equal to 32 plus the byte count, so 45 bytes gives 'M'
// and 3 bytes gives '#'. A full line is that character, 60 data characters (45 bytes times 4/3)
// and CR, which is 62. The zero-length line is a backquote, and it always comes right before end.
void ToolsTest::UUEncodedLines()
{
    // 45 bytes: one full line and the zero-length line; 46: a short line too
    QList<QByteArray> lines45 = UUEncode(QByteArray(45, 'x'), "backup.zip").split('\n');
    QCOMPARE(lines45.size(), 5);  // the last split is after the final CR LF
    QCOMPARE(lines45[0], QByteArray("begin 0644 backup.zip\r"));
    QVERIFY(lines45[1].startsWith('M') && lines45[1].size() == 62);
    QCOMPARE(lines45[2], QByteArray("`\r"));
    QCOMPARE(lines45[3], QByteArray("end\r"));
    QCOMPARE(lines45[4], QByteArray());

    // The 46th byte goes on a line of its own. One byte needs only two six-bit characters, so the
    // line is the length character '!' plus two characters, with no padding to four.
    QList<QByteArray> lines46 = UUEncode(QByteArray(45, 'x') + char(0), "b").split('\n');
    QCOMPARE(lines46.size(), 6);
    QCOMPARE(lines46[2], QByteArray("!``\r"));  // a zero byte is written as backquotes, never spaces
    QCOMPARE(lines46[3], QByteArray("`\r"));
    QCOMPARE(lines46[4], QByteArray("end\r"));

    // Empty input still gets the header, the zero-length line and end.
    QCOMPARE(UUEncode({}, "e.zip"), QByteArray("begin 0644 e.zip\r\n`\r\nend\r\n"));
    QCOMPARE(UUEncode("Cat", "c").split('\n')[1], QByteArray("#0V%T\r"));
}

void ToolsTest::UUEncodedName_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("expected");
    // The rows expect the file name to be cut at its first dot. Dots in the folder are ignored,
    // and a name with no dot is replaced whole.
    QTest::newRow("plain") << "/d/backup.zip" << "/d/backup.uue";
    QTest::newRow("two dots") << "/d/my.backup.zip" << "/d/my.uue";
    QTest::newRow("no dot") << "/d/backup" << "/d/uue";
    QTest::newRow("dot in folder") << "/d.x/backup.zip" << "/d.x/backup.uue";
}

void ToolsTest::UUEncodedName()
{
    QFETCH(QString, archive);
    QFETCH(QString, expected);
    QCOMPARE(movrel::UUEncodedName(archive), expected);
}

void ToolsTest::UUDecodersReadEveryLastLine_data()
{
    QTest::addColumn<int>("size");
    // These sizes leave different remainders on the last data line. 89 is 45+44, 90 is exactly two
    // full lines, 91 and 92 leave 1 and 2 bytes, and 45*40+44 is 40 full lines plus 44.
    for (int size : {90, 91, 92, 89, 1, 0, 45 * 40 + 44})
        QTest::newRow(QByteArray::number(size).constData()) << size;
}

void ToolsTest::UUDecodersReadEveryLastLine()
{
    QFETCH(int, size);
    TAppEnv env;
    const QByteArray data = Random(size, quint32(size) + 7);
    const QString uue = env.WriteFile("a.uue", UUEncode(data, "a.zip"));
    // The Python check runs before the uudecode skip, so a system with only python3 still checks
    // the encoding.
    if (HaveTool("python3"))
        QCOMPARE(PythonDecode(uue), data);
    if (!HaveTool("uudecode"))
        QSKIP("uudecode (sharutils) is not installed");
    QString said;
    QCOMPARE(Run("uudecode -o " + Q(env.Path("out.zip")) + " " + Q(uue), &said), 0);
    // uudecode must print nothing at all, so even a warning about a short line fails the row.
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(ReadAll(env.Path("out.zip")), data);
}

void ToolsTest::UUEncodeCommandWritesBesideTheArchive()
{
    TAppEnv env;
    Prefs(env, false);
    const QString zip = env.WriteZip("my.backup.zip", {E("a.txt", Text(5000, 3).toStdString()), E("b.txt", "bee\n")});
    const QByteArray archive = ReadAll(zip);
    TMainform form;
    OpenArchive(form, zip);

    // The answer is set up before the trigger because the confirmation box appears while the
    // action runs.
    TModalAnswer done([](QWidget* box) { ClickButton(box, QMessageBox::Ok); });
    form.A.UUEncode1->trigger();
    QVERIFY(done.Answered());
    // The copy is named by the rule the UUEncodedName rows check, while the header keeps the
    // archive's full name.
    const QString uue = env.Path("my.uue");
    QCOMPARE(done.Text(), "ZIP File Encoded as: \"" + uue + "\"");
    QVERIFY(ReadAll(uue).startsWith("begin 0644 my.backup.zip\r\n"));
    if (HaveTool("uudecode")) {
        QCOMPARE(Run("uudecode -o " + Q(env.Path("back.zip")) + " " + Q(uue)), 0);
        QCOMPARE(ReadAll(env.Path("back.zip")), archive);
    }
    QCOMPARE(form.KestroZip1.EntryCount(), 2);  // read again

    // a second run asks; No leaves the copy as it is and says nothing more
    env.WriteFile("my.uue", "keep me");
    TModalScript no([](QWidget* box, int) { ClickButton(box, QMessageBox::No); });
    form.A.UUEncode1->trigger();
    QCOMPARE(no.Boxes(), QStringList{"Movrel: Replace Existing File: \"" + uue + "\"?"});
    QCOMPARE(ReadAll(uue), QByteArray("keep me"));
    QCOMPARE(form.KestroZip1.EntryCount(), 2);
}

void ToolsTest::MailHandsTheArchiveToXdgEmail()
{
    TAppEnv env;
    Prefs(env, false);
    TPathFirst path(env.Path("bin"));
    const QString log = env.Path("mail.log");
    // Each argument goes on its own line into a .part file that is then moved into place. The log
    // therefore appears complete at once, and polling for its existence never reads half a file.
    Script(env.Path("bin/xdg-email"), "printf '%s\\n' \"$@\" > " + Q(log).toUtf8() + ".part && mv " +
                                          Q(log).toUtf8() + ".part " + Q(log).toUtf8() + "\n");
    const QString zip = env.WriteZip("with space.zip", {E("a.txt", "a\n")});
    TMainform form;
    OpenArchive(form, zip);
    form.A.MailZIP1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 30000);
    // Exactly two arguments are expected, and the path with a space must arrive as one.
    QCOMPARE(ReadAll(log), "--attach\n" + zip.toUtf8() + "\n");

    // a failing client is told, with what it said
    Script(env.Path("bin/xdg-email"), "echo 'no mail client configured' >&2\nexit 3\n");
    TModalAnswer failed([](QWidget* box) { ClickButton(box, QMessageBox::Ok); });
    form.A.MailZIP1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(failed.Answered(), 30000);
    // The message shown must quote both the exit status and the client's stderr.
    QVERIFY2(failed.Text().contains("exit status 3") && failed.Text().contains("no mail client configured"),
             qPrintable(failed.Text()));
}

void ToolsTest::ScannerParametersSplitAsAShellDoes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("blanks") << "  -r\t--bell   -i " << QStringList{"-r", "--bell", "-i"};
    // Adjacent quoted pieces join into one word, so 'it''s' becomes its. Inside single quotes a
    // backslash is literal.
    QTest::newRow("single quotes") << "-d '/a b/x.hdb' 'it''s' '\\\"'" << QStringList{"-d", "/a b/x.hdb", "its", "\\\""};
    // Inside double quotes a backslash removes itself before a double quote or a dollar sign, but
    // stays before x.
    QTest::newRow("double quotes") << "--log=\"/var/my scan.log\" \"a \\\"q\\\" \\$H \\x\""
                                   << QStringList{"--log=/var/my scan.log", "a \"q\" $H \\x"};
    QTest::newRow("backslashes") << "a\\ b c\\\\d \\'e" << QStringList{"a b", "c\\d", "'e"};
    QTest::newRow("empty words") << "'' \"\" x" << QStringList{"", "", "x"};
    QTest::newRow("no expansion") << "$HOME * `id`" << QStringList{"$HOME", "*", "`id`"};
    QTest::newRow("unclosed quote") << "a 'b c" << QStringList{"a", "b c"};
}

void ToolsTest::ScannerParametersSplitAsAShellDoes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(ShellWords(line), words);
    // ShellWords takes the rest of the line as the last word, but sh reports an error, so the
    // shell comparison is skipped here.
    if (QByteArray(QTest::currentDataTag()) == "unclosed quote")  // sh refuses it
        return;
    // and sh itself agrees (nothing expanded: the words are printed as given)
    QString printed;
    // set -f turns off globbing so that * stays as written. $HOME and `id` are escaped only in the
    // line sh sees, so it prints them literally as ShellWords does. printf repeats its format for
    // each argument, bracketing every word, so an empty word shows as [].
    QCOMPARE(Run("set -f; HOME=/h; printf '[%s]' " + QString(line).replace("$HOME", "\\$HOME").replace("`id`", "\\`id\\`"),
                 &printed),
             0);
    QString expected;
    for (const QString& w : words)
        expected += '[' + w + ']';
    QCOMPARE(printed, expected);
}

void ToolsTest::VirusScanWithoutScannerOpensOptions()
{
    TAppEnv env;
    Prefs(env, false);
    const QString zip = env.WriteZip("a.zip", {E("a.txt", "a\n")});
    TMainform form;
    OpenArchive(form, zip);
    // page starts at -1 so that a form which never appeared cannot pass as the right page.
    int page = -1;
    TModalAnswer options([&](QWidget* w) {
        auto* o = qobject_cast<TOptionsForm*>(w);
        QVERIFY(o);
        page = o->PageControl1->currentIndex();
        o->BitBtn2Click();
    });
    form.A.VirusScan1->trigger();
    QVERIFY(options.Answered());
    QCOMPARE(page, int(TOptionsForm::AntiVirusPage));
    // The work folder staying empty shows that nothing was extracted without a scanner.
    QVERIFY(QDir(env.Path("work")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void ToolsTest::VirusScanRunsTheScannerOnTheExtractedFolder()
{
    TAppEnv env;
    Prefs(env, false);
    // The scan folder is this path with the archive's file name appended. Both it and the
    // scanner's path contain spaces that must not split arguments.
    WriteString("ExpDir", env.Path("work dir") + "/");  // a space splits nothing
    QDir().mkpath(env.Path("work dir"));
    const QString args = env.Path("args.log");
    // The script logs its arguments, then lists the files under its first argument in sorted order
    // and prints a final line. The test looks for that output in the message log.
    const QString scanner = Script(env.Path("scan it"),
                                   "printf '%s\\n' \"$@\" > " + Q(args).toUtf8() +
                                       "\ncd \"$1\" && find . -type f | sort && echo 'scan done'\n");
    const QString zip = env.WriteZip("backup.zip", {E("docs/a.txt", "a\n"), E("b.txt", "b\n")});
    TMainform form;
    form.OptionsForm->Edit5->setText(scanner);
    form.OptionsForm->Edit6->setText("--recursive --name \"two words\" 'x y'");
    OpenArchive(form, zip);
    form.A.VirusScan1->trigger();

    const QString folder = env.Path("work dir") + "/backup.zip";
    QTRY_VERIFY_WITH_TIMEOUT(form.Msgform->LogText().contains("Virus scan finished"), 30000);
    // The folder comes first, followed by the parameters split as ShellWords splits them: "two
    // words" and 'x y' each stay one word.
    QCOMPARE(QString::fromUtf8(ReadAll(args)).split('\n', Qt::SkipEmptyParts),
             QStringList({folder, "--recursive", "--name", "two words", "x y"}));
    const QString log = form.Msgform->LogText();
    QVERIFY2(log.contains("./docs/a.txt") && log.contains("./b.txt") && log.contains("scan done"), qPrintable(log));
    // The folder is removed after the scanner ends, possibly a little later, so this check polls.
    QTRY_VERIFY(!QFileInfo::exists(folder));  // removed once the scanner ended
}

void ToolsTest::ClamscanFindsTheMarker()
{
    if (!HaveTool("clamscan"))
        QSKIP("clamscan (clamav) is not installed");
    TAppEnv env;
    Prefs(env, false);
    // a signature of our own (MD5 of the marker's bytes): no database download
    const QByteArray marker = "movrel virus-scan test marker, harmless\n";
    // Each line of an .hdb file is an MD5 hex digest, a size and a name, separated by colons. The
    // folder name holds a space, so the parameter line must carry the path as one word.
    const QString db = env.WriteFile("sigs dir/movrel.hdb",
                                     QCryptographicHash::hash(marker, QCryptographicHash::Md5).toHex() + ":" +
                                         QByteArray::number(marker.size()) + ":Movrel.Test.Marker\n");
    const QString zip = env.WriteZip("infected.zip", {E("clean.txt", "nothing\n"), E("deep/marker.bin", marker.toStdString())});
    TMainform form;
    form.OptionsForm->Edit5->setText(QStandardPaths::findExecutable("clamscan"));
    form.OptionsForm->Edit6->setText("-r --no-summary -d " + Q(db));
    OpenArchive(form, zip);
    form.A.VirusScan1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(form.Msgform->LogText().contains("Virus scan finished"), 60000);
    const QString log = form.Msgform->LogText();
    // clamscan reports a hit as the path, a colon, the signature name and FOUND.
    QVERIFY2(log.contains("marker.bin: Movrel.Test.Marker") && log.contains("FOUND"), qPrintable(log));
    QVERIFY2(!log.contains("clean.txt: Movrel"), qPrintable(log));
    QVERIFY(log.contains("exit status 1"));  // clamscan: a virus was found
}

QTEST_MAIN(ToolsTest)
#include "ToolsTest.moc"
