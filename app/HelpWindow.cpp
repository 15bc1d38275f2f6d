/*
 * Builds the help window: a text browser showing HTML pages from the program's resources, with a
 * bar for contents, back, forward and find. Context numbers map to page URLs under qrc:/help/, and
 * a number without a page of its own gives the index. The browser's history signals enable back
 * and forward, and each page change retitles the window. The web page opens through xdg-open, or
 * through a starter a test passes in.
 */
#include "HelpWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef MOVREL_HOME_PAGE
// Used only when the build defines no value of its own.
#define MOVREL_HOME_PAGE "https://github.com/brenhold/movrel"
#endif

namespace movrel {

QUrl HelpTopicUrl(int context)
{
    const char* page = "index.html";
    // Example: 110 gives qrc:/help/add.html; 0 or 5 gives index.html.
    switch (context) {
    case kHelpUsing: page = "using.html"; break;
    case kHelpExtract: page = "extract.html"; break;
    case kHelpAdd: page = "add.html"; break;
    case kHelpMakeExe: page = "makeexe.html"; break;
    case kHelpTutorial: page = "tutorial.html"; break;
    case kHelpOptions: page = "options.html"; break;
    default: break;
    }
    return QUrl(QStringLiteral("qrc:/help/") + QLatin1String(page));
}

QString HomePageAddress()
{
    return QStringLiteral(MOVREL_HOME_PAGE);
}

bool OpenHomePage(const TStartDetached& start)
{
    const QString program = QStringLiteral("xdg-open");
    const QStringList arguments{HomePageAddress()};
    // An empty std::function falls through to QProcess, so a default call really starts xdg-open.
    if (start)
        return start(program, arguments);
    // Answers whether xdg-open could be started, not whether the page loaded.
    return QProcess::startDetached(program, arguments);
}

// Qt::Window makes it a top-level window even when it has a parent.
THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Movrel Help"));
    resize(720, 560);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(true);  // web addresses go to the desktop's browser

    auto tool = [this](const char* name, const QString& text, const QKeySequence& key) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        // Example tooltip: Back with its native key text in parentheses. A button without a key
        // shows only its text.
        b->setToolTip(key.isEmpty() ? text : text + " (" + key.toString(QKeySequence::NativeText) + ")");
        b->setAutoRaise(true);
        if (!key.isEmpty())
            b->setShortcut(key);
        return b;
    };
    QToolButton* contents = tool("HelpContents", QStringLiteral("Contents"), QKeySequence(Qt::ALT | Qt::Key_Home));
    back_ = tool("HelpBack", QStringLiteral("Back"), QKeySequence::Back);
    forward_ = tool("HelpForward", QStringLiteral("Forward"), QKeySequence::Forward);
    // Both start disabled because the history is empty; backwardAvailable and forwardAvailable
    // enable them later.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(contents, &QToolButton::clicked, this, [this] { ShowContext(kHelpContents); });
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Movrel Help") : "Movrel Help - " + title);
    });

    findEdit_ = new QLineEdit(this);
    findEdit_->setObjectName(QStringLiteral("HelpFind"));
    findEdit_->setPlaceholderText(QStringLiteral("Find in this page"));
    findEdit_->setClearButtonEnabled(true);
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    // The & in the label makes Alt+F move focus into the find box.
    findLabel->setBuddy(findEdit_);
    QToolButton* findNext = tool("HelpFindNext", QStringLiteral("Next"), QKeySequence(Qt::Key_F3));
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(findNext, &QToolButton::clicked, this, [this] { FindNext(); });
    auto* focusFind = new QShortcut(QKeySequence::Find, this);
    // Selecting all means typing after the Find key replaces the old search text.
    connect(focusFind, &QShortcut::activated, this, [this] {
        findEdit_->setFocus();
        findEdit_->selectAll();
    });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // close hides the window; ShowUrl shows it again.
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto* bar = new QHBoxLayout;
    bar->addWidget(contents);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addStretch();
    bar->addWidget(findLabel);
    bar->addWidget(findEdit_);
    bar->addWidget(findNext);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    // Stretch 1 gives the browser all the extra height.
    layout->addWidget(browser_, 1);
}

void THelpWindow::ShowContext(int context)
{
    ShowUrl(HelpTopicUrl(context));
}

void THelpWindow::ShowUrl(const QUrl& url)
{
    // setSource puts the page into the browser's history, which back and forward walk.
    browser_->setSource(url);
    show();
    // raise and activateWindow bring a window that is already open to the front.
    raise();
    activateWindow();
}

bool THelpWindow::FindNext()
{
    const QString text = findEdit_->text();
    if (text.isEmpty())
        return false;
    // find searches forward from the cursor and selects the match, so each call moves on to the
    // next one.
    if (browser_->find(text))
        return true;
    // On a miss the search wraps: the cursor goes to the start and find runs once more. A second
    // miss means the page lacks the text.
    QTextCursor top = browser_->textCursor();
    top.movePosition(QTextCursor::Start);
    browser_->setTextCursor(top);
    return browser_->find(text);
}

}  // namespace movrel
