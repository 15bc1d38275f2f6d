// The text editor on its own: the case commands, find and replace, go to
// line, the caret pane, HTML highlighting by extension, the bytes written
// back, printing to a PDF file (read back with pdftotext), file
// information, the kept preferences, and the file deleted on closing.
#include "AppTestSupport.h"
#include "FindDialog.h"
#include "GoToLine.h"
#include "ReplaceDialog.h"
#include "Settings.h"
#include "TEdit.h"
#include "TestSupport.h"
#include "TextCase.h"
#include "textinfo.h"

#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

#include <memory>

using namespace movrel;
using namespace movrel::test;

namespace {

// An editor shown on a file of these bytes below env.
std::unique_ptr<TTextEdit> Editor(TAppEnv& env, const QByteArray& bytes, const QString& name = "t.txt")
{
    // WriteFile puts the bytes under env and returns the full path the editor opens; the editor is
    // shown so that visibility and window geometry are real for the tests.
    QString path = env.WriteFile(name, bytes);
    auto editor = std::make_unique<TTextEdit>(path);
    editor->show();
    return editor;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file fails a content
    // comparison instead of stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Q(const QString& s)
{
    // Paths are shell-quoted because they are pasted into a command line.
    return QString::fromStdString(ShellQuote(s.toStdString()));
}

int Run(const QString& command, QString* output)
{
    std::string out;
    // Standard error is redirected into the same output so a failing tool's message is captured
    // too; output may be null when only the exit code matters.
    int rc = RunCommand(command.toStdString() + " 2>&1", &out);
    if (output)
        *output = QString::fromStdString(out);
    return rc;
}

void Select(TTextEdit& e, int from, int to)
{
    // SCI_SETSEL takes the anchor and then the caret, so 0 to 11 selects the first eleven
    // characters with the caret after them.
    e.RichEdit1->SendScintilla(QsciScintillaBase::SCI_SETSEL, from, to);
}

}  // namespace

class TextEditTest : public QObject {
    Q_OBJECT
private slots:
    void CaseTables();
    void CaseCommandsChangeTheSelectionOnly();
    void ReplaceTable();
    void ReplaceNeverTouchesANonMatchingSelection();
    void FindBothWaysWithoutWrapping();
    void GoToLineAndTheCaretPane();
    void HtmlHighlightingByExtension();
    void SaveWritesTheBytesBack();
    void PrintsToPdf();
    void FileInfo();
    void PreferencesAreKept();
    void ClosingDeletesTheFile();
    void EditMenuFollowsTheTextAndHintsShow();
};

void TextEditTest::CaseTables()
{
    const struct {
        QString in, title;
    } rows[] = {
        {"hello WORLD-wide o'neil 3RD", "Hello World-Wide O'Neil 3rd"},
        {"mcDONALD's 2nd-best", "Mcdonald'S 2nd-Best"},
        {"x:y", "X:y"},
        {"a.b,c/d\"e", "A.B,C/D\"E"},
        {"line one\nline TWO\ttab", "Line One\nLine Two\tTab"},
        {"éCOLE Über", "école Über"},  // after a character of code 128 or more: lower case; only A-Z change
        {"", ""},
    };
    // A letter after a separator goes up and the rest go down: the apostrophe in o'neil and
    // mcDONALD's counts as one, giving O'Neil and 'S, while a digit does not, so 3RD becomes 3rd,
    // and neither does a colon, giving X:y.
    for (const auto& r : rows)
        QCOMPARE(TitleCase(r.in), r.title);
    // Only the ASCII letters change; accented letters pass through as they are.
    QCOMPARE(UpperCaseAscii("abc xyz éàü 123"), QString("ABC XYZ éàü 123"));
    QCOMPARE(LowerCaseAscii("ABC XYZ ÉÀÜ 123"), QString("abc xyz ÉÀÜ 123"));
}

void TextEditTest::CaseCommandsChangeTheSelectionOnly()
{
    TAppEnv env;
    auto e = Editor(env, "hello WORLD and more\n");
    e->UpperCase1Click();  // nothing selected: nothing changes
    QCOMPARE(e->TextBytes(), QByteArray("hello WORLD and more\n"));
    Select(*e, 0, 11);
    // The title-case action works on the 0 to 11 selection, hello WORLD, and keeps it selected, so
    // the upper and lower case actions after it act on the same span.
    e->A.TitleCase1->trigger();
    QCOMPARE(e->TextBytes(), QByteArray("Hello World and more\n"));
    QCOMPARE(e->RichEdit1->selectedText(), QString("Hello World"));
    e->A.UpperCase1->trigger();
    QCOMPARE(e->TextBytes(), QByteArray("HELLO WORLD and more\n"));
    e->A.LowerCase1->trigger();
    QCOMPARE(e->TextBytes(), QByteArray("hello world and more\n"));
    QVERIFY(e->Modified());
}

void TextEditTest::ReplaceTable()
{
    const struct {
        QByteArray text;
        QString find, with;
        bool matchCase, wholeWord, all;
        int caret;  // where the search starts
        QByteArray result;
    } rows[] = {
        {"banana", "a", "A", false, false, true, 0, "bAnAnA"},  // ends after the last one
        {"aaa", "a", "aa", true, false, true, 0, "aaaaaa"},     // the search goes on after the inserted text
        {"Cat cat CAT", "cat", "dog", true, false, true, 0, "Cat dog CAT"},
        {"Cat cat CAT", "cat", "dog", false, false, true, 0, "dog dog dog"},
        {"cat concat cat.", "cat", "dog", false, true, true, 0, "dog concat dog."},
        {"one;one:one,one", "one", "1", false, true, true, 0, "1;1:1,1"},  // the word separators
        {"x x x", "x", "y", false, false, false, 0, "y x x"},  // Replace: one
        {"x x x", "x", "y", false, false, true, 2, "x y y"},   // from the caret on
        {"abc", "zz", "y", false, false, true, 0, "abc"},
    };
    TAppEnv env;
    for (const auto& r : rows) {
        auto e = Editor(env, r.text);
        // The caret marks where the search starts: with caret 2 in x x x, the first x lies before
        // it and is left alone, giving x y y.
        e->RichEdit1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, r.caret);
        // Replace1Click opens the replace dialog, which the row then fills in before a button is
        // clicked.
        e->Replace1Click();
        QVERIFY(e->ReplaceDialog1->isVisible());
        e->ReplaceDialog1->SetFindText(r.find);
        e->ReplaceDialog1->SetReplaceText(r.with);
        e->ReplaceDialog1->MatchCaseCB->setChecked(r.matchCase);
        e->ReplaceDialog1->WholeWordCB->setChecked(r.wholeWord);
        (r.all ? e->ReplaceDialog1->ReplaceAllBtn : e->ReplaceDialog1->ReplaceBtn)->click();
        // For aaa replaced by aa, the search resumes after each inserted aa, so three matches give
        // six letters rather than matching the inserted text again.
        QCOMPARE(e->TextBytes(), r.result);
        QVERIFY(e->isEnabled());
        // The replace dialog's find text is copied to FindDialog1, so a later Find Next uses it.
        QCOMPARE(e->FindDialog1->FindText(), r.find);  // the last search is shared
        if (r.all)
            QVERIFY(!e->ReplaceDialog1->isVisible());
        // one undo takes the whole replace back
        e->RichEdit1->undo();
        // A single undo restores the original text, so every replacement from one click forms one
        // undo step.
        QCOMPARE(e->TextBytes(), r.text);
    }
}

void TextEditTest::ReplaceNeverTouchesANonMatchingSelection()
{
    TAppEnv env;
    auto e = Editor(env, "abc def");
    // Selecting def while looking for abc: the selection must not be replaced, only a selection
    // equal to the find text is.
    Select(*e, 4, 7);  // "def", with no "abc" after it
    e->ReplaceDialog1->SetFindText("abc");
    e->ReplaceDialog1->SetReplaceText("X");
    // NRReplace is called directly, without showing the dialog, using the texts set on
    // ReplaceDialog1.
    e->NRReplace(false);
    QCOMPARE(e->TextBytes(), QByteArray("abc def"));
    // a selection that matches is replaced at once
    Select(*e, 0, 3);
    e->NRReplace(false);
    QCOMPARE(e->TextBytes(), QByteArray("X def"));
}

void TextEditTest::FindBothWaysWithoutWrapping()
{
    TAppEnv env;
    auto e = Editor(env, "one two one two one");
    e->Find2Click();
    e->FindDialog1->SetFindText("one");
    e->FindDialog1->FindNextBtn->click();
    auto selection = [&] {
        return QPair<long, long>(e->RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                                 e->RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    };
    // one occurs at 0, 8 and 16, three characters each, so the matches are 0 to 3, 8 to 11 and 16
    // to 19.
    QCOMPARE(selection(), (QPair<long, long>(0, 3)));
    QCOMPARE(e->RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 3L);  // the caret after it
    e->A.FindNext1->trigger();
    QCOMPARE(selection(), (QPair<long, long>(8, 11)));
    e->FindNext1Click();
    QCOMPARE(selection(), (QPair<long, long>(16, 19)));
    e->FindNext1Click();  // no more: nothing new selected, no wrap, the dialog closes
    QCOMPARE(selection(), (QPair<long, long>(16, 19)));
    QVERIFY(!e->FindDialog1->isVisible());
    e->FindDialog1->UpRB->setChecked(true);
    // Searching upward from the match at 16 to 19 finds the one at 8 to 11.
    e->FindNext1Click();
    QCOMPARE(selection(), (QPair<long, long>(8, 11)));
    e->FindDialog1->SetFindText("ONE");
    e->FindDialog1->MatchCaseCB->setChecked(true);
    // With match case on, ONE matches nothing, so the selection stays at 8 to 11.
    e->FindNext1Click();
    QCOMPARE(selection(), (QPair<long, long>(8, 11)));
    // the Replace dialog's Find Next searches with its own text and options
    e->ReplaceDialog1->SetFindText("two");
    e->ReplaceDialog1->FindNextBtn->click();
    // The replace dialog's Find Next copies its own find text and its unchecked match case into
    // FindDialog1, replacing the ONE and match case set just before.
    QCOMPARE(e->FindDialog1->FindText(), QString("two"));
    QCOMPARE(e->FindDialog1->MatchCase(), false);
}

void TextEditTest::GoToLineAndTheCaretPane()
{
    TAppEnv env;
    QByteArray ten;
    for (int i = 1; i <= 10; ++i)
        ten += "line " + QByteArray::number(i) + "\n";
    // chop drops the last newline, so the file has exactly ten lines and no empty eleventh.
    ten.chop(1);
    auto e = Editor(env, ten);
    // Panels[3] shows line and column, both counted from 1.
    QCOMPARE(e->Panels[3]->text(), QString("1,1"));
    // A line number past the end goes to the last line, 10, without selecting anything.
    e->GoToLine(1000000);
    QCOMPARE(e->Panels[3]->text(), QString("10,1"));
    QVERIFY(!e->RichEdit1->hasSelectedText());
    e->RichEdit1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 10);  // "line 2" after "li"... "line 1\nlin"
    QCOMPARE(e->Panels[3]->text(), QString("2,4"));

    // through the dialog: its number is kept for the next time, Cancel keeps nothing
    {
        TModalAnswer answer([](QWidget* w) {
            auto* d = qobject_cast<TGTLine*>(w);
            QVERIFY(d);
            QCOMPARE(d->SpinEdit1->value(), 1);
            QCOMPARE(d->SpinEdit1->maximum(), 1000000);
            d->SpinEdit1->setValue(7);
            d->OKBtn->click();
        });
        e->A.GoToLine1->trigger();
        QVERIFY(answer.Answered());
    }
    QCOMPARE(e->Panels[3]->text(), QString("7,1"));
    {
        TModalAnswer answer([](QWidget* w) {
            auto* d = qobject_cast<TGTLine*>(w);
            QCOMPARE(d->SpinEdit1->value(), 7);
            d->SpinEdit1->setValue(3);
            d->CancelBtn->click();
        });
        e->GoToLine1Click();
    }
    QCOMPARE(e->Panels[3]->text(), QString("7,1"));
    // A new TGTLine also starts at 7, so the last accepted number outlives both the editor's
    // dialog and its showing.
    TGTLine again;
    QCOMPARE(again.SpinEdit1->value(), 7);

    // with word wrap, each wrapped piece is a line
    e->RichEdit1->setText(QString(400, 'w') + "\nend");
    // QAction::setChecked does not emit triggered, so the wrap handler is then called by hand.
    e->A.WordWrap1->setChecked(true);
    e->WordWrap1Click();
    e->resize(400, 300);
    // The short wait lets the resize and rewrap take effect before the display lines are counted.
    QTest::qWait(50);
    int lines = e->DisplayLineCount();
    // 400 w characters in a 400-pixel-wide window wrap into several pieces, so the count must
    // exceed the two document lines.
    QVERIFY2(lines > 2, qPrintable(QString::number(lines)));
    e->GoToLine(lines);
    QCOMPARE(e->Panels[3]->text(), QString::number(lines) + ",1");
    e->GoToLine(2);
    QCOMPARE(e->Panels[3]->text(), QString("2,1"));
    QVERIFY(e->RichEdit1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) > 0);
}

void TextEditTest::HtmlHighlightingByExtension()
{
    TAppEnv env;
    const struct {
        QString name;
        bool html;
    } rows[] = {{"page.HTML", true}, {"page.htm", true}, {"Page.Htm", true}, {"notes.TXT", false},
                {"htm.txt", false}, {"noext", false}};
    for (const auto& r : rows) {
        auto e = Editor(env, "<p>hi</p>", r.name);
        // The extension is matched without regard to case and only the last suffix counts: htm.txt
        // is plain text, and so is a name without one.
        QCOMPARE(e->HtmlHighlighting(), r.html);
        QCOMPARE(e->windowTitle(), "Movrel Edit - [" + r.name + "]");
        e->close();
    }
}

void TextEditTest::SaveWritesTheBytesBack()
{
    TAppEnv env;
    const QByteArray cases[] = {
        QByteArray("crlf\r\nlines\r\n"),
        QByteArray("latin-1 \xe9t\xe9 and \xff\n"),  // not UTF-8: kept byte for byte
        QByteArray("nul\0inside\n", 11),
        QByteArray("utf-8 \xc3\xa9t\xc3\xa9\n"),
        QByteArray(),
    };
    for (const QByteArray& bytes : cases) {
        auto e = Editor(env, bytes);
        QString putBack;
        // The callback receives the saved path and returns an empty string; with it Save1Click
        // returns true in each case, and putBack records the path it was given.
        e->OnPutBack = [&](const QString& path) {
            putBack = path;
            return QString();
        };
        // Before any edit, TextBytes must equal the file's bytes exactly: CRLF, a NUL, non-UTF-8
        // bytes and an empty file included.
        QCOMPARE(e->TextBytes(), bytes);
        // The caret goes to the end so the + lands after the original bytes, which the saved file
        // must then hold unchanged.
        e->RichEdit1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        e->RichEdit1->insert("+");
        QVERIFY(e->Save1Click());
        QCOMPARE(ReadAll(e->FileName()), bytes + "+");
        QCOMPARE(putBack, e->FileName());
        QVERIFY(!e->Modified());
    }
}

void TextEditTest::PrintsToPdf()
{
    if (!HaveTool("pdftotext"))
        QSKIP("pdftotext (poppler-utils) is not installed");
    TAppEnv env;
    QByteArray text;
    // 120 lines are meant to need more than one page, as the page check below requires.
    for (int i = 1; i <= 120; ++i)
        text += "Printed line number " + QByteArray::number(i) + "\n";
    auto e = Editor(env, text);
    QString pdf = env.Path("out.pdf");
    bool asked = false;
    TModalAnswer answer([&](QWidget* w) {
        auto* d = qobject_cast<QPrintDialog*>(w);
        QVERIFY(d);
        asked = true;
        d->reject();
    });
    // Print1Click asks through a QPrintDialog, which the answer rejects.
    e->Print1Click();  // cancelled: nothing printed
    QVERIFY(asked);
    e->Printer1->setOutputFormat(QPrinter::PdfFormat);
    e->Printer1->setOutputFileName(pdf);
    // PrintTo prints straight to the given printer without a dialog, here into the PDF file.
    e->PrintTo(*e->Printer1);
    QString out;
    QCOMPARE(Run("pdftotext " + Q(pdf) + " -", &out), 0);
    QVERIFY(out.contains("Printed line number 1\n"));
    QVERIFY(out.contains("Printed line number 120"));
    QVERIFY(out.indexOf("number 7\n") < out.indexOf("number 8\n"));
    QString pages;
    // The command runs through the shell, so the pipe into grep works and leaves only the Pages
    // line.
    Run("pdfinfo " + Q(pdf) + " | grep Pages", &pages);
    QVERIFY2(!pages.contains(" 1\n"), qPrintable(pages));  // more than one page
}

void TextEditTest::FileInfo()
{
    TAppEnv env;
    QString path = env.WriteFile("dir/report.final.txt", QByteArray(1234, 'x'));
    QStringList v = TInfoTextFrm::Values(path);
    // The five values are the full path, the folder with a trailing slash, the extension after a
    // space, a non-empty fourth value and the size in bytes.
    QCOMPARE(v.size(), 5);
    QCOMPARE(v[0], path);
    QCOMPARE(v[1], env.Path("dir") + "/");
    // Only the last suffix counts: report.final.txt gives .txt.
    QCOMPARE(v[2], QString(" .txt"));
    QVERIFY(!v[3].isEmpty());
    QCOMPARE(v[4], QString("1234 bytes"));
    // A name with no extension yields a lone space.
    QCOMPARE(TInfoTextFrm::Values(env.Path("dir/none"))[2], QString(" "));
    // A 300-character folder name is too long to show whole, so FilenameValue must shorten it.
    TInfoTextFrm shown(QString(300, 'a') + "/" + "x.txt");
    QVERIFY(shown.FilenameValue->text().contains(QChar(0x2026)));  // shortened in the middle
    QVERIFY(shown.FilenameValue->text().endsWith("x.txt"));
}

void TextEditTest::PreferencesAreKept()
{
    TAppEnv env;
    QFont chosen("DejaVu Sans Mono", 13);
    {
        auto e = Editor(env, "x");
        QVERIFY(e->A.WordWrap1->isChecked());  // the defaults
        QVERIFY(e->A.Toolbar1->isChecked());
        QVERIFY(e->ToolBar1->isVisible());
        // trigger toggles the checked action and runs its handler, so wrapping is off at once.
        e->A.WordWrap1->trigger();
        QCOMPARE(e->RichEdit1->wrapMode(), QsciScintilla::WrapNone);
        e->A.Toolbar1->trigger();
        QVERIFY(!e->ToolBar1->isVisible());
        e->FindDialog1->SetFindText("needle");
        e->ReplaceDialog1->SetFindText("old");
        e->ReplaceDialog1->SetReplaceText("new");
        e->SetEditorFont(chosen);
        // Closing stores the settings; the second editor below reads them back.
        e->close();
    }
    // value_or gives ? for a missing value, so an absent key fails the comparison instead of
    // passing.
    QCOMPARE(ReadText(LOCAL_MACHINE, kProductKey, "TextEditorWordWrap").value_or("?"), QString("0"));
    QCOMPARE(ReadText(LOCAL_MACHINE, kProductKey, "TEditToolbar").value_or("?"), QString("0"));
    auto e = Editor(env, "x");
    QVERIFY(!e->A.WordWrap1->isChecked());
    QCOMPARE(e->RichEdit1->wrapMode(), QsciScintilla::WrapNone);
    QVERIFY(!e->ToolBar1->isVisible());
    QCOMPARE(e->FindDialog1->FindText(), QString("needle"));
    QCOMPARE(e->ReplaceDialog1->FindText(), QString("old"));
    QCOMPARE(e->ReplaceDialog1->ReplaceText(), QString("new"));
    QCOMPARE(e->EditorFont().family(), chosen.family());
    QCOMPARE(e->EditorFont().pointSize(), 13);
}

void TextEditTest::ClosingDeletesTheFile()
{
    TAppEnv env;
    {
        auto e = Editor(env, "x");
        QString file = e->FileName();
        // Closing hides the window and deletes the file the editor was opened on.
        e->close();
        QVERIFY(!e->isVisible());
        QVERIFY(!QFile::exists(file));
    }
    {
        // destroyed without being closed
        auto e = Editor(env, "x");
        QString file = e->FileName();
        // reset destroys the editor, which must delete the file just as close does.
        e.reset();
        QVERIFY(!QFile::exists(file));
    }
    {
        // Escape with a change: asked; Cancel keeps the file and the window
        auto e = Editor(env, "x");
        QString file = e->FileName();
        // append changes the text, so reject has a change to ask about.
        e->RichEdit1->append("y");
        TModalAnswer cancel([](QWidget* box) { ClickButton(box, QMessageBox::Cancel); });
        // With a change pending, reject asks in a message box; Cancel keeps both the window and
        // the file.
        e->reject();
        QVERIFY(cancel.Answered());
        QVERIFY(e->isVisible());
        QVERIFY(QFile::exists(file));
        TModalAnswer no([](QWidget* box) { ClickButton(box, QMessageBox::No); });
        // No discards the change; the window closes and the file is deleted as on a plain close.
        e->reject();
        QVERIFY(!e->isVisible());
        QVERIFY(!QFile::exists(file));
    }
}

void TextEditTest::EditMenuFollowsTheTextAndHintsShow()
{
    TAppEnv env;
    auto e = Editor(env, "abc");
    // An empty clipboard leaves Paste disabled.
    QGuiApplication::clipboard()->clear();
    // Edit1Click sets the actions' enabled state from the text, selection, undo history and
    // clipboard; it is called again after each change before the state is checked.
    e->Edit1Click();
    for (QAction* a : {e->A.Undo1, e->A.Redo1, e->A.Cut1, e->A.Copy1, e->A.Paste1})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    e->RichEdit1->insert("x");
    // The insert gives something to undo, and the 0 to 2 selection enables Cut and Copy.
    Select(*e, 0, 2);
    QGuiApplication::clipboard()->setText("clip");
    e->Edit1Click();
    for (QAction* a : {e->A.Undo1, e->A.Cut1, e->A.Copy1, e->A.Paste1})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!e->A.Redo1->isEnabled());
    // After the undo there is something to redo, which the next Edit1Click shows.
    e->A.Undo1->trigger();
    e->Edit1Click();
    QVERIFY(e->A.Redo1->isEnabled());
    // the toolbar's buttons stay enabled whatever the menu shows
    for (QAction* a : e->ToolBar1->actions())
        QVERIFY(a->isSeparator() || a->isEnabled());
    // a hint goes to the first pane
    e->A.Save1->showStatusText(e->RichEdit1);
    // Save1's status tip, sent from the text widget, appears in the first pane.
    QCOMPARE(e->Panels[0]->text(), QString("Save changes to Text File"));
}

QTEST_MAIN(TextEditTest)
#include "TextEditTest.moc"
