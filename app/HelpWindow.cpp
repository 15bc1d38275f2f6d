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
#define MOVREL_HOME_PAGE "https://github.com/brenhold/movrel"
#endif

namespace movrel {

QUrl HelpTopicUrl(int context)
{
    const char* page = "index.html";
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
    if (start)
        return start(program, arguments);
    return QProcess::startDetached(program, arguments);
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Movrel Help"));
    resize(720, 560);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);  // web addresses go to the desktop's browser

    auto tool = [this](const char* name, const QString& text, const QKeySequence& key) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(key.isEmpty() ? text : text + " (" + key.toString(QKeySequence::NativeText) + ")");
        b->setAutoRaise(true);
        if (!key.isEmpty())
            b->setShortcut(key);
        return b;
    };
    QToolButton* contents = tool("HelpContents", QStringLiteral("Contents"), QKeySequence(Qt::ALT | Qt::Key_Home));
    m_back = tool("HelpBack", QStringLiteral("Back"), QKeySequence::Back);
    m_forward = tool("HelpForward", QStringLiteral("Forward"), QKeySequence::Forward);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(contents, &QToolButton::clicked, this, [this] { ShowContext(kHelpContents); });
    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        QString title = m_browser->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("Movrel Help") : "Movrel Help - " + title);
    });

    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("HelpFind"));
    m_findEdit->setPlaceholderText(QStringLiteral("Find in this page"));
    m_findEdit->setClearButtonEnabled(true);
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    findLabel->setBuddy(m_findEdit);
    QToolButton* findNext = tool("HelpFindNext", QStringLiteral("Next"), QKeySequence(Qt::Key_F3));
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(findNext, &QToolButton::clicked, this, [this] { FindNext(); });
    auto* focusFind = new QShortcut(QKeySequence::Find, this);
    connect(focusFind, &QShortcut::activated, this, [this] {
        m_findEdit->setFocus();
        m_findEdit->selectAll();
    });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto* bar = new QHBoxLayout;
    bar->addWidget(contents);
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addStretch();
    bar->addWidget(findLabel);
    bar->addWidget(m_findEdit);
    bar->addWidget(findNext);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);
}

void THelpWindow::ShowContext(int context)
{
    ShowUrl(HelpTopicUrl(context));
}

void THelpWindow::ShowUrl(const QUrl& url)
{
    m_browser->setSource(url);
    show();
    raise();
    activateWindow();
}

bool THelpWindow::FindNext()
{
    const QString text = m_findEdit->text();
    if (text.isEmpty())
        return false;
    if (m_browser->find(text))
        return true;
    QTextCursor top = m_browser->textCursor();
    top.movePosition(QTextCursor::Start);
    m_browser->setTextCursor(top);
    return m_browser->find(text);
}

}  // namespace movrel
