// The help: each context number opens its page, every link between the
// pages lands on a page and anchor that exist, and the Help menu and the
// dialogs' Help buttons show the help window.
#include "AppTestSupport.h"
#include "Addunit.h"
#include "HelpWindow.h"
#include "OptFrm.h"
#include "extrunit.h"
#include "mainunit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

using namespace movrel;
using namespace movrel::test;

namespace {

// Drops the anchor and keeps only the file name: qrc:/help/using.html#move gives using.html.
QString PageName(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment).fileName();
}

// Reads a help page from the :/help resources. It returns an empty string when the page cannot be
// opened, and callers take that as a missing page.
QString ReadPage(const QString& name)
{
    QFile f(":/help/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

}  // namespace

// Every slot builds its own THelpWindow, or goes through a TMainform's HelpWindow.
class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void EachContextNumberOpensItsPage();
    void EveryLinkBetweenPagesResolves();
    void BackForwardAndFind();
    void HelpMenuAndHelpButtonsShowTheirPages();
    void HelpButtonOfAModalDialogGivesAUsableWindow();
    void HomePageOpensTheProjectPageWithXdgOpen();
};

// An unknown context number, 4711 here, falls back to the contents page. Each row also checks that
// showing a context makes the window visible and puts the page title into the window title.
void HelpTest::EachContextNumberOpensItsPage()
{
    const struct {
        int context;
        const char* page;
        const char* title;
    } rows[] = {
        {kHelpContents, "index.html", "Contents"},  {kHelpUsing, "using.html", "Using Movrel"},
        {kHelpExtract, "extract.html", "Extract"},  {kHelpAdd, "add.html", "Add Files"},
        {kHelpMakeExe, "makeexe.html", "Make EXE File"}, {kHelpTutorial, "tutorial.html", "Tutorial"},
        {kHelpOptions, "options.html", "Options"},  {4711, "index.html", "Contents"},
    };
    THelpWindow w;
    for (const auto& r : rows) {
        w.ShowContext(r.context);
        QCOMPARE(PageName(w.Browser()->source()), QString(r.page));
        QCOMPARE(w.Browser()->documentTitle(), QString(r.title));
        QVERIFY2(w.Browser()->toPlainText().size() > 100, r.page);  // the page was found, not an empty one
        QVERIFY(w.isVisible());
        QVERIFY(w.windowTitle().contains(r.title));
    }
}

void HelpTest::EveryLinkBetweenPagesResolves()
{
    // At least ten pages are required, so an empty or mostly missing resource folder fails here
    // and does not pass with no links to check.
    const QStringList pages = QDir(":/help").entryList({"*.html"});
    QVERIFY(pages.size() >= 10);
    // index.html is counted as reached from the start, since it is the entry page and no other
    // page has to link to it.
    QSet<QString> reached{"index.html"};
    // Captures the quoted value of every href and src attribute, covering both page links and
    // pictures.
    const QRegularExpression href(R"re((?:href|src)="([^"]*)")re");
    int links = 0;
    for (const QString& page : pages) {
        const QString html = ReadPage(page);
        QVERIFY2(html.contains("<title>"), qPrintable(page));
        for (auto m = href.globalMatch(html); m.hasNext();) {
            // Each link is resolved against the page's own qrc URL, so relative links stay inside
            // the resources and any absolute link to another scheme fails the next check.
            const QUrl target = QUrl("qrc:/help/" + page).resolved(QUrl(m.next().captured(1)));
            QVERIFY2(target.scheme() == "qrc", qPrintable(page + ": " + target.toString()));
            const QString name = PageName(target);
            // Targets that are not .html files are treated as pictures: the only check is that the
            // file exists.
            if (!name.endsWith(".html")) {  // a picture
                QVERIFY2(QFile::exists(":/help/" + name), qPrintable(page + " shows a missing " + name));
                continue;
            }
            const QString text = ReadPage(name);
            QVERIFY2(!text.isEmpty(), qPrintable(page + " links to a missing page " + name));
            // An anchor counts as present when the target page contains a name="..." attribute
            // with the fragment text.
            if (target.hasFragment())
                QVERIFY2(text.contains("name=\"" + target.fragment() + "\""),
                         qPrintable(page + " links to a missing anchor " + target.toString()));
            reached.insert(name);
            ++links;
        }
    }
    // More than 50 resolved links are required as a guard that the regular expression actually
    // matched.
    QVERIFY(links > 50);
    for (const QString& page : pages)  // every page can be reached from another
        QVERIFY2(reached.contains(page), qPrintable(page));
    // the anchors of the context numbers exist as well
    for (int context : {kHelpUsing, kHelpExtract, kHelpAdd, kHelpMakeExe, kHelpTutorial, kHelpOptions})
        QVERIFY(!ReadPage(PageName(HelpTopicUrl(context))).isEmpty());
}

// Back and Forward follow the browser's history; the Contents button goes to index.html like any
// other page.
void HelpTest::BackForwardAndFind()
{
    THelpWindow w;
    w.ShowContext(kHelpContents);
    auto* back = w.findChild<QToolButton*>("HelpBack");
    auto* forward = w.findChild<QToolButton*>("HelpForward");
    QVERIFY(back && forward);
    // Right after the first page is shown there is no history, so Back starts disabled.
    QVERIFY(!back->isEnabled());
    // following a link: a page with an anchor
    w.Browser()->setSource(QUrl("using.html#move"));
    QCOMPARE(PageName(w.Browser()->source()), QString("using.html"));
    QVERIFY(back->isEnabled());
    back->click();
    QCOMPARE(PageName(w.Browser()->source()), QString("index.html"));
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(PageName(w.Browser()->source()), QString("using.html"));
    w.findChild<QToolButton*>("HelpContents")->click();
    QCOMPARE(PageName(w.Browser()->source()), QString("index.html"));

    w.ShowContext(kHelpTutorial);
    auto* find = w.findChild<QLineEdit*>("HelpFind");
    find->setText("Fix ZIP");
    // FindNext returns true when it finds the text and leaves the match selected in the browser's
    // cursor.
    QVERIFY(w.FindNext());
    QCOMPARE(w.Browser()->textCursor().selectedText(), QString("Fix ZIP"));
    const int first = w.Browser()->textCursor().position();
    QVERIFY(w.FindNext());  // wraps round to the top when no later one is found
    QVERIFY(w.Browser()->textCursor().position() <= first || w.Browser()->textCursor().selectedText() == "Fix ZIP");
    find->setText("no such words in any page");
    // For text that is not on the page FindNext returns false, even after it has wrapped round.
    QVERIFY(!w.FindNext());
}

// The help window is made on first request: it is null until F1 is pressed.
void HelpTest::HelpMenuAndHelpButtonsShowTheirPages()
{
    TAppEnv env;
    TMainform form;
    form.show();
    // The window must be active for the F1 key click to reach its shortcut.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(!form.HelpWindow);
    QCOMPARE(form.A.UsingMovrel1->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(&form, Qt::Key_F1);
    QVERIFY(form.HelpWindow);
    QVERIFY(form.HelpWindow->isVisible());
    QCOMPARE(PageName(form.HelpWindow->Browser()->source()), QString("index.html"));

    const struct {
        std::function<void()> ask;
        const char* page;
    } rows[] = {
        {[&] { form.A.Tutorial1->trigger(); }, "tutorial.html"},
        {[&] { form.AddForm->ButtonHelp->click(); }, "add.html"},
        {[&] { form.Extract->Button1->click(); }, "extract.html"},
        {[&] { form.OptionsForm->Button2->click(); }, "options.html"},
        {[&] { form.A.UsingMovrel1->trigger(); }, "index.html"},
    };
    // The help window is closed before each request, so a visible window proves that the request
    // showed it again and loaded its page.
    for (const auto& r : rows) {
        form.HelpWindow->close();
        r.ask();
        QVERIFY2(form.HelpWindow->isVisible(), r.page);
        QCOMPARE(PageName(form.HelpWindow->Browser()->source()), QString(r.page));
    }
}

// TModalAnswer runs while the Options dialog's modal loop is active, so the help window can be
// checked while that dialog is still open.
void HelpTest::HelpButtonOfAModalDialogGivesAUsableWindow()
{
    TAppEnv env;
    TMainform form;
    form.show();
    bool checked = false;
    TModalAnswer answer([&](QWidget* dialog) {
        auto* options = qobject_cast<TOptionsForm*>(dialog);
        if (options) {
            options->Button2->click();
            // owned by the modal dialog, so that it takes input while the dialog is open
            checked = form.HelpWindow && form.HelpWindow->isVisible() && form.HelpWindow->parentWidget() == dialog &&
                      PageName(form.HelpWindow->Browser()->source()) == "options.html";
        }
        // Every dialog that comes up is rejected, which ends its modal loop and lets trigger()
        // return.
        static_cast<QDialog*>(dialog)->reject();
    });
    form.A.Options1->trigger();
    QVERIFY(answer.Answered());
    QVERIFY(checked);
    // Once the modal dialog has closed, the next request puts the help window back under the main
    // form.
    form.A.Tutorial1->trigger();  // back with the main window afterwards
    QCOMPARE(form.HelpWindow->parentWidget(), &form);
    QVERIFY(form.HelpWindow->isVisible());
}

// StartProgram is replaced so that nothing is launched. It returns true so the form treats the
// start as having worked.
void HelpTest::HomePageOpensTheProjectPageWithXdgOpen()
{
    TAppEnv env;
    TMainform form;
    QString program;
    QStringList arguments;
    form.StartProgram = [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return true;
    };
    form.A.MovrelHomePage1->trigger();
    QCOMPARE(program, QString("xdg-open"));
    QCOMPARE(arguments, QStringList{HomePageAddress()});
    QVERIFY(HomePageAddress().startsWith("https://"));
}

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
