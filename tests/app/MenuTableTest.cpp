// Every menu item, toolbar button and context-menu item of the main window
// against one table: caption, shortcut, hint and whether it starts disabled,
// in menu order, with nothing missing and nothing extra.
#include "AppTestSupport.h"
#include "mainunit.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

using namespace movrel;
using namespace movrel::test;

namespace {

// One expected row of a menu, toolbar or popup. The shortcut text is turned into a QKeySequence
// before it is compared, so "" expects an action with no key sequence. The hint must equal the
// action's status tip exactly. startsDisabled describes the window as it is built with no archive
// open.
struct TItem {
    const char* caption;
    const char* shortcut;
    const char* hint;
    bool startsDisabled;
};

// The items of a menu in order; separators and the recent-archive items
// (captions made at run time) left out; a submenu as its caption.
QList<QAction*> Items(const QList<QAction*>& actions)
{
    QList<QAction*> items;
    // Both prefixes are tested because "DropRecent" does not start with "Recent". Any action whose
    // object name starts with either one is dropped, whatever its caption.
    for (QAction* a : actions)
        if (!a->isSeparator() && !a->objectName().startsWith("Recent") && !a->objectName().startsWith("DropRecent"))
            items << a;
    return items;
}

// Compares a menu with its table in order, one row per remaining action. A failed QVERIFY2 or
// QCOMPARE returns from Check only, so the slot still goes on to check the next menu.
void Check(const QString& where, const QList<QAction*>& actions, const std::vector<TItem>& table)
{
    const QList<QAction*> items = Items(actions);
    QStringList captions;
    for (QAction* a : items)
        captions << a->text();
    // The count is checked first, and the captions that were actually found go into the failure
    // text. A missing or extra item therefore shows the whole real menu rather than a shifted,
    // row-by-row mismatch.
    QVERIFY2(items.size() == qsizetype(table.size()), qPrintable(where + ": " + captions.join(", ")));
    for (size_t i = 0; i < table.size(); ++i) {
        const TItem& row = table[i];
        QAction* a = items[qsizetype(i)];
        const QString what = where + ": " + row.caption;
        QCOMPARE(a->text(), QString(row.caption));
        // Both sides are QKeySequence values, so a table entry such as "Ctrl+N" is compared after
        // it has been parsed, not as raw text.
        QVERIFY2(a->shortcut() == QKeySequence(QString(row.shortcut)), qPrintable(what + " " + a->shortcut().toString()));
        QVERIFY2(a->statusTip() == QString(row.hint), qPrintable(what + ": " + a->statusTip()));
        // Enabled state here is only the initial one: the form has just been built and no archive
        // is open.
        QVERIFY2(a->isEnabled() == !row.startsDisabled, qPrintable(what));
    }
}

}  // namespace

class MenuTableTest : public QObject {
    Q_OBJECT
private slots:
    void MenusToolbarAndContextMenuFollowTheTable();
};

void MenuTableTest::MenusToolbarAndContextMenuFollowTheTable()
{
    TAppEnv env;
    TMainform form;  // no archive open
    const QList<QAction*> bar = form.menuBar()->actions();
    QStringList menus;
    for (QAction* a : bar)
        menus << a->text();
    // Top-level captions keep their '&' mnemonic markers, because QAction::text() returns them
    // unchanged.
    QCOMPARE(menus, (QStringList{"&File", "&Actions", "&Tools", "&Help"}));

    // Only New, Open and Exit start enabled here. Every command that needs an open archive starts
    // disabled.
    Check("File", form.FileMenu->actions(), {
        {"&New...", "Ctrl+N", "New ZIP File", false},
        {"&Open...", "Ctrl+O", "Open ZIP File", false},
        {"Close...", "", "Close ZIP File...", true},
        {"Save As...", "Ctrl+S", "Save ZIP File As", true},
        {"Copy ZIP File...", "Ctrl+C", "Copy ZIP File to Another Location", true},
        {"Move ZIP File...", "Ctrl+M", "Move ZIP File to Another Location", true},
        {"Delete ZIP File...", "Ctrl+D", "Delete ZIP File from Disk", true},
        {"ZIP Information", "Ctrl+I", "Get Information About the current ZIP File...", true},
        {"Fix ZIP...", "", "Fix ZIP", true},
        {"Mail ZIP...", "", "Send ZIP File to...", true},
        {"Exit", "Ctrl+X", "Exit Movrel", false},
    });
    // Select All, Select None and Invert Selection start enabled in this menu, but the same
    // captions start disabled in the list popup checked below.
    Check("Actions", form.ActionsMenu->actions(), {
        {"Add Files...", "Ctrl+A", "Add Files to ZIP", true},
        {"Remove Files...", "Del", "Remove Files from ZIP...", true},
        {"Extract Files...", "Ctrl+E", "Extract Files From ZIP", true},
        {"Execute", "F9", "Executes the Selected File", true},
        {"Edit", "F7", "Edit File Using an Internal TextEditor", true},
        {"View Image", "F5", "View Image", true},
        {"Virus Scan", "Ctrl+V", "Virus Scan ZIP File", true},
        {"UUEncode", "Ctrl+U", "UUEncode ZIP File", true},
        {"Select All", "", "", false},
        {"Select None", "", "", false},
        {"Invert Selection", "", "", false},
        {"Make EXE File", "Ctrl+K", "Convert ZIP file to EXE", true},
        {"ZIP Comment", "Ctrl+Z", "Edit ZIP Comment", true},
    });
    // The first row is the View Style submenu, which Items keeps as one action with its own
    // caption.
    Check("Tools", form.ToolsMenu->actions(), {
        {"View Style", "", "", false},
        {"View Toolbar", "", "View Toolbar", false},
        {"Font...", "", "Configure the Font...", false},
        {"View Last Output...", "", "View Last ZIP-UNZIP Output", false},
        {"Options...", "", "Options", false},
    });
    // Item 0 of the Tools menu is View Style, and its submenu holds the four view modes.
    Check("View Style", form.ToolsMenu->actions().value(0)->menu()->actions(), {
        {"Lar&ge Icons", "", "", false},
        {"S&mall Icons", "", "", false},
        {"&List", "", "", false},
        {"&Details", "", "", false},
    });
    Check("Help", form.HelpMenu->actions(), {
        {"Using Movrel...", "F1", "Using Movrel", false},
        {"Tutorial...", "", "Tutorial...", false},
        {"Movrel Home Page", "", "Movrel Home Page...", false},
        {"About Movrel...", "", "About Movrel", false},
    });
    // Toolbar buttons carry short captions, such as "Extract" rather than "Extract Files...", and
    // no shortcuts. Their hints differ from those of the matching menu items.
    Check("Toolbar", form.Toolbar971->actions(), {
        {"New", "", "New ZIP File...", false},
        {"Open", "", "Open Existing ZIP File...", false},
        {"Extract", "", "Extract Files from ZIP", true},
        {"Add", "", "Add Files to ZIP", true},
        {"Edit", "", "Edit File Using an Internal Text Viewer", true},
        {"Execute", "", "Execute File Using its Windows Association", true},
    });
    // Items is applied again so that separators are not compared.
    for (QAction* a : Items(form.Toolbar971->actions()))
        QCOMPARE(a->toolTip(), a->statusTip());  // the hint is also the button's tooltip
    // Every popup item starts disabled and has an empty hint, though each shortcut matches its
    // Actions menu counterpart.
    Check("List", form.ListPopup->actions(), {
        {"Execute", "F9", "", true},
        {"Add Files...", "Ctrl+A", "", true},
        {"Remove Files...", "Del", "", true},
        {"Extract Files...", "Ctrl+E", "", true},
        {"View Image", "F5", "", true},
        {"Edit", "F7", "", true},
        {"Select All", "", "", true},
        {"Select None", "", "", true},
        {"Invert Selection", "", "", true},
    });
    // The popup's default action must be its own Execute2, not the Actions menu's Execute1. QMenu
    // shows its default action emphasised.
    QCOMPARE(form.ListPopup->defaultAction(), form.A.Execute2);
}

QTEST_MAIN(MenuTableTest)
#include "MenuTableTest.moc"
