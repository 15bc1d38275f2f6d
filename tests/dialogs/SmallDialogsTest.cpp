// The small dialogs: what the caller puts in, what it reads back, and which
// keys close them.
#include "AppTestSupport.h"
#include "Comment.h"
#include "EnterPassw.h"
#include "IncZip.h"
#include "Info.h"
#include "InvPwd.h"
#include "SelFolder.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace movrel;
using movrel::test::TAppEnv;
using movrel::test::TModalAnswer;

class SmallDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void PasswordEntryClosesByEnterOrItsButtons();
    void InvalidPasswordHandsBackTheText();
    void IncompleteZipAnswersByButton();
    void CommentEditorTypesTabs();
    void FolderChooserReportsTheSelectedFolder();
    void InfoValues();
    void InfoUsesTheLocaleDecimalSeparator();
};

// TEnterPwd is reused for all three exec calls on the same object, so whatever one showing leaves
// in Edit1 is still there for the next.
void SmallDialogsTest::PasswordEntryClosesByEnterOrItsButtons()
{
    TEnterPwd dialog;
    QCOMPARE(dialog.windowTitle(), QString("Password"));
    QCOMPARE(dialog.Edit1->echoMode(), QLineEdit::Password);
    bool stillOpen = false;
    TModalAnswer answer([&](QWidget* w) {
        auto* d = qobject_cast<TEnterPwd*>(w);
        QTest::keyClicks(d->Edit1, "s3cret");
        // Escape is pressed while the dialog is open, and stillOpen records whether it survived.
        // The test requires that it did, so only Return, Enter or the buttons end this dialog.
        QTest::keyClick(d, Qt::Key_Escape);
        stillOpen = d->isVisible();
        QTest::keyClick(d->Edit1, Qt::Key_Return);  // as OK
    });
    // exec returns only once the answer has closed the dialog; Accepted here comes from the Return
    // key in the edit field, after the Escape that did nothing.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(answer.Answered());
    QVERIFY(stillOpen);
    QCOMPARE(dialog.Edit1->text(), QString("s3cret"));  // kept for the next showing
    {
        // Key_Enter is the keypad key, distinct from Key_Return; both must accept the dialog.
        TModalAnswer enter([](QWidget* w) { QTest::keyClick(qobject_cast<TEnterPwd*>(w)->Edit1, Qt::Key_Enter); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    TModalAnswer cancel([](QWidget* w) { qobject_cast<TEnterPwd*>(w)->CancelBtn->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void SmallDialogsTest::InvalidPasswordHandsBackTheText()
{
    TInvalidPwdDlg dialog;
    // The caller fills in the rejected password and the file name before exec, and reads the
    // password back from PasswordEdit afterwards.
    dialog.PasswordEdit->setText("wrong");
    dialog.Filename->setText("readme.txt");
    QCOMPARE(dialog.PasswordEdit->echoMode(), QLineEdit::Password);
    // OKBtn being the default button is what lets Return in PasswordEdit accept, as the answer
    // below relies on.
    QVERIFY(dialog.OKBtn->isDefault());
    TModalAnswer answer([](QWidget* w) {
        auto* d = qobject_cast<TInvalidPwdDlg*>(w);
        d->PasswordEdit->setText("right");
        QTest::keyClick(d->PasswordEdit, Qt::Key_Return);  // the default button
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.PasswordEdit->text(), QString("right"));
    // Unlike TEnterPwd, this dialog does close on Escape, returning Rejected.
    TModalAnswer escape([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void SmallDialogsTest::IncompleteZipAnswersByButton()
{
    TIncompleteZipDlg dialog;
    QCOMPARE(dialog.windowTitle(), QString("Incomplete Zip File!"));
    TModalAnswer ok([](QWidget* w) { qobject_cast<TIncompleteZipDlg*>(w)->OKBtn->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    TModalAnswer escape([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void SmallDialogsTest::CommentEditorTypesTabs()
{
    TCommentEditor dialog;
    dialog.CommentMemo->setPlainText("first");
    TModalAnswer answer([](QWidget* w) {
        auto* d = qobject_cast<TCommentEditor*>(w);
        // The cursor goes to the end first so the tab and x are appended after first rather than
        // typed before it.
        d->CommentMemo->moveCursor(QTextCursor::End);
        // Tab is typed into the memo as a character instead of moving focus; the expected text
        // first\tx shows both.
        QTest::keyClick(d->CommentMemo, Qt::Key_Tab);
        QTest::keyClicks(d->CommentMemo, "x");
        d->OKBtn->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.CommentMemo->toPlainText(), QString("first\tx"));
}

void SmallDialogsTest::FolderChooserReportsTheSelectedFolder()
{
    TAppEnv env;
    // The folder name holds a space, so the path's round trip through SetStartFolder, Label1,
    // SelectedFolder and TreePath is checked with a space in it.
    QDir().mkpath(env.Path("a/b c"));
    QString folder = env.Path("a/b c");
    {
        TBrowseFolderDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString("Select Folder"));
        // SetStartFolder returns true for an existing folder and shows its path in Label1.
        QVERIFY(dialog.SetStartFolder(folder));
        QCOMPARE(dialog.Label1->text(), folder);
        TModalAnswer ok([](QWidget* w) { qobject_cast<TBrowseFolderDlg*>(w)->OKBtn->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.SelectedFolder, folder);
        QCOMPARE(dialog.TreePath(), folder);
    }
    {
        TBrowseFolderDlg dialog;
        dialog.SetStartFolder(folder);
        TModalAnswer cancel([](QWidget* w) { qobject_cast<TBrowseFolderDlg*>(w)->CancelBtn->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // After Cancel, SelectedFolder stays empty rather than holding the start folder.
        QCOMPARE(dialog.SelectedFolder, QString());
    }
    {
        TBrowseFolderDlg dialog;  // no start folder: the home folder, as in Add Files and Extract
        // A missing folder makes SetStartFolder return false; the dialog then starts at the home
        // folder, which is both shown in Label1 and reported on OK.
        QVERIFY(!dialog.SetStartFolder(env.Path("missing")));
        QString shown;
        TModalAnswer ok([&](QWidget* w) {
            auto* d = qobject_cast<TBrowseFolderDlg*>(w);
            shown = d->Label1->text();
            d->OKBtn->click();
        });
        dialog.exec();
        QCOMPARE(shown, QDir::homePath());
        QCOMPARE(dialog.SelectedFolder, QDir::homePath());
    }
}

void SmallDialogsTest::InfoValues()
{
    // The C locale fixes the decimal separator to a dot for the expected strings below.
    QLocale::setDefault(QLocale::c());
    const struct {
        int64_t bytes;
        const char* text;
    } sizes[] = {
        {1234, "1234 Bytes -->     1.21 KB"},
        {0, "0 Bytes -->     0.00 KB"},
        {22000010, "22000010 Bytes --> 21484.38 KB"},
        {5000000000LL, "5000000000 Bytes --> 4882812.50 KB"},
    };
    // The expected texts put the KB value with two decimals, right-aligned in eight characters:
    // 1234 / 1024 = 1.205 shows as 1.21 after four spaces, 21484.38 fills the eight exactly, and
    // 4882812.50 is wider and pushes the line out.
    for (const auto& s : sizes)
        QCOMPARE(TInfoForm::SizeText(s.bytes), QString(s.text));

    const struct {
        int64_t packed, size;
        const char* text;
    } ratios[] = {
        {1500, 4000, "62 %"},                 // 62.5: halves go to the even number
        {1300, 4000, "68 %"},                 // 67.5
        {30000000, 100000000, "70 %"},        // totals whose products pass 32 bits
        {21474837, 21474837, "0 %"},
        {5000000000LL, 10000000000LL, "50 %"},
        {1200, 1000, "-20 %"},
        {0, 0, "0 %"},                        // nothing to compare with
    };
    // The expected values are 100 minus packed times 100 over size: 1500 of 4000 is 37.5 packed,
    // 62.5 saved, rounded to 62; 1200 of 1000 is 120 packed, hence -20. For 21474837, times 100
    // gives 2147483700, beyond a signed 32-bit int, yet the result must still be 0.
    for (const auto& r : ratios)
        QCOMPARE(TInfoForm::RatioText(r.packed, r.size), QString(r.text));

    TInfoForm form;
    QCOMPARE(form.windowTitle(), QString("ZIP Information"));
    // Fill takes the name, packed and unpacked sizes, file count, level and encrypted flag;
    // CompressedValue, UncompressedValue and RatioValue match what SizeText and RatioText give for
    // the same numbers.
    form.Fill("/x/a.zip", 1500, 4000, 2, 9, true);
    QCOMPARE(form.FilenameValue->text(), QString("/x/a.zip"));
    QCOMPARE(form.CompressedValue->text(), QString("1500 Bytes -->     1.46 KB"));
    QCOMPARE(form.UncompressedValue->text(), QString("4000 Bytes -->     3.91 KB"));
    QCOMPARE(form.RatioValue->text(), QString("62 %"));
    QCOMPARE(form.FilesValue->text(), QString("2"));
    QCOMPARE(form.LevelValue->text(), QString("9"));
    QCOMPARE(form.EncryptedValue->text(), QString("True"));
    form.Fill("/x/a.zip", 1, 1, 1, 6, false);
    QCOMPARE(form.EncryptedValue->text(), QString("False"));
    const struct {
        uint16_t method;
        const char *encryption, *text;
    } methods[] = {{8, "AES-256", "AES-256, Deflated"}, {0, "AES-128", "AES-128, Stored"},
                   {8, "Traditional", "Traditional, Deflated"}, {3, "", "Reduced (factor 2)"}, {77, "", "Method 77"}};
    // A non-empty encryption name comes before the method name with a comma; an empty one gives
    // the method alone, and an unknown code is shown as Method and its number.
    for (const auto& m : methods)
        QCOMPARE(TInfoForm::MethodText(m.method, m.encryption), QString(m.text));
    // SetMethods joins its list with a semicolon and a space.
    form.SetMethods({"AES-256, Deflated", "Stored"});
    QCOMPARE(form.MethodsValue->text(), QString("AES-256, Deflated; Stored"));
    // a long name is shown whole: the window widens for it
    const QString longName = "/home/someone/Documents/projects/" + QString(12, 'n') + "/archive-of-the-year.zip";
    form.Fill(longName, 1, 1, 1, 6, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The label's width must reach its size hint, so the whole name fits; on failure the message
    // shows the actual width.
    QVERIFY2(form.FilenameValue->width() >= form.FilenameValue->sizeHint().width(),
             qPrintable(QString::number(form.FilenameValue->width())));
    // The tooltip holds the full name as well.
    QCOMPARE(form.FilenameValue->toolTip(), longName);
}

void SmallDialogsTest::InfoUsesTheLocaleDecimalSeparator()
{
    // German uses a comma as decimal separator, so SizeText must take it from the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(TInfoForm::SizeText(1234), QString("1234 Bytes -->     1,21 KB"));
    // The default goes back to the C locale so the German one does not reach later tests.
    QLocale::setDefault(QLocale::c());
}

QTEST_MAIN(SmallDialogsTest)
#include "SmallDialogsTest.moc"
