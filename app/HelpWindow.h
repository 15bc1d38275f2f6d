// The program's help: HTML pages compiled into the program (app/help/) shown
// in a window of our own with contents, back and forward, find and links
// between pages. Each context number that a window asks for opens a page or
// an anchor in it.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace movrel {

// The page (and anchor) of a help context number; the contents page for a
// number without a topic of its own.
QUrl HelpTopicUrl(int context);

// The help contexts that the windows ask for, with the page of each.
constexpr int kHelpContents = 0;
constexpr int kHelpUsing = 1;
constexpr int kHelpExtract = 100;
constexpr int kHelpAdd = 110;
constexpr int kHelpMakeExe = 130;
constexpr int kHelpTutorial = 190;
constexpr int kHelpOptions = 260;

// The project's web page (a setting of the build).
QString HomePageAddress();

// Opens the project's web page in the desktop's browser with xdg-open.
// `start` starts a detached program; tests give their own.
using TStartDetached = std::function<bool(const QString& program, const QStringList& arguments)>;
bool OpenHomePage(const TStartDetached& start = {});

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the page of a context number, raises the window and keeps the
    // page in the history.
    void ShowContext(int context);
    void ShowUrl(const QUrl& url);

    QTextBrowser* Browser() const { return browser_; }
    // Finds the next occurrence of the text of the find box (from the top
    // again after the last); false when the page does not hold it.
    bool FindNext();

private:
    QTextBrowser* browser_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
};

}  // namespace movrel
