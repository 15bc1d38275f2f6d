// The folder trees of the Add Files, Extract and Select Folder dialogs:
// their context menu (New Folder, Rename, Move to Trash, Open in File
// Manager) and folders dropped onto them.
#include "AppTestSupport.h"
#include "Addunit.h"
#include "FolderTree.h"
#include "FolderTreeActions.h"
#include "RecentCombo.h"
#include "SelFolder.h"
#include "extrunit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace movrel;
using movrel::test::TAppEnv;
using movrel::test::TModalAnswer;

namespace {

// One dialog with its tree: how to move it to a folder and read its folder
// back as the dialog does.
struct TTreeDialog {
    std::unique_ptr<QDialog> dialog;
    QTreeView* tree;
    TFolderTreeActions* actions;
    std::function<bool(const QString&)> moveTo;
    std::function<QString()> folder;
};

TTreeDialog Make(int which)
{
    TTreeDialog d;
    if (which == 0) {
        auto* add = new TAddForm(nullptr, true);
        d = {std::unique_ptr<QDialog>(add), add->DirTree1, add->TreeActions, [add](const QString& f) { return add->MoveTree(f); },
             [add] { return add->CurrentFolder(); }};
    } else if (which == 1) {
        auto* x = new TExtract(nullptr, true);
        d = {std::unique_ptr<QDialog>(x), x->PTShellTree1, x->TreeActions, [x](const QString& f) { return x->MoveTree(f); },
             [x] { return x->Edit1->Text(); }};  // the tree's folder is the destination
    } else {
        auto* s = new TBrowseFolderDlg;
        d = {std::unique_ptr<QDialog>(s), s->PTShellTree1, s->TreeActions,
             [s](const QString& f) { return s->SetStartFolder(f); }, [s] { return s->TreePath(); }};
    }
    return d;
}

const char* const kNames[] = {"Add Files", "Extract", "Select Folder"};

// Drops urls on the tree's viewport; answers whether the drop was taken.
bool Drop(QTreeView* tree, const QList<QUrl>& urls, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    // a move would tell the file manager to delete what it dragged
    return drop.isAccepted() && drop.dropAction() != Qt::MoveAction;
}

}  // namespace

class FolderTreeTest : public QObject {
    Q_OBJECT
private slots:
    void ContextMenuCommands();
    void CommandsThatCannotBeDoneSayWhy();
    void DroppedFolderBecomesTheFolder();
};

void FolderTreeTest::ContextMenuCommands()
{
    for (int which = 0; which < 3; ++which) {
        TAppEnv env;
        const QString name = kNames[which];
        // a stand-in xdg-open that notes what it was given
        const QString bin = env.Path("bin");
        QDir().mkpath(bin);
        const QString log = env.Path("opened.txt");
        env.WriteFile("bin/xdg-open", ("#!/bin/sh\necho \"$1\" >> '" + log + "'\n").toUtf8());
        QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":" + path);

        const QString parent = env.Path("p");
        QDir().mkpath(parent + "/New Folder");
        TTreeDialog d = Make(which);
        const QStringList captions = {"&New Folder", "&Rename...", "Move to &Trash", "&Open in File Manager"};
        QStringList shown;
        for (QAction* a : d.actions->Menu()->actions())
            if (!a->isSeparator())
                shown << a->text();
        QCOMPARE(shown, captions);
        QCOMPARE(d.tree->contextMenuPolicy(), Qt::CustomContextMenu);

        // New Folder: the next free name, which becomes the dialog's folder
        QVERIFY2(d.moveTo(parent), qPrintable(name));
        QCOMPARE(d.actions->NewFolder(), parent + "/New Folder (2)");
        QVERIFY(QFileInfo(parent + "/New Folder (2)").isDir());
        QTRY_COMPARE(d.folder(), parent + "/New Folder (2)");
        if (QWidget* editor = d.tree->indexWidget(d.tree->currentIndex()))  // named in place: left as it is
            QTest::keyClick(editor, Qt::Key_Escape);

        // Rename, through its box
        {
            TModalAnswer rename([](QWidget* w) {
                auto* box = qobject_cast<QInputDialog*>(w);
                QCOMPARE(box->objectName(), QString("RenameFolderBox"));
                QCOMPARE(box->textValue(), QString("New Folder (2)"));
                box->setTextValue("Photos");
                box->accept();
            });
            d.actions->RenameAction->trigger();
            QVERIFY(rename.Answered());
        }
        QVERIFY(QFileInfo(parent + "/Photos").isDir() && !QFileInfo::exists(parent + "/New Folder (2)"));
        QCOMPARE(d.folder(), parent + "/Photos");

        // Open in File Manager: the folder through xdg-open
        d.actions->OpenAction->trigger();
        QTRY_COMPARE(QFile::exists(log), true);
        QTRY_COMPARE(QString::fromUtf8([&] { QFile f(log); f.open(QIODevice::ReadOnly); return f.readAll(); }()).trimmed(),
                     parent + "/Photos");

        // Move to Trash: asked first; No keeps the folder, Yes moves it
        // to the desktop's trash and the parent becomes the folder
        env.WriteFile("p/Photos/keep.txt", "k");
        QTest::qWait(300);  // the model learns of the changes: the chosen folder stays chosen
        QCOMPARE(d.folder(), parent + "/Photos");
        {
            TModalAnswer no([](QWidget* w) { movrel::test::ClickButton(w, QMessageBox::No); });
            QVERIFY(!d.actions->MoveToTrash());
        }
        QVERIFY(QFileInfo(parent + "/Photos/keep.txt").isFile());
        {
            TModalAnswer yes([](QWidget* w) { movrel::test::ClickButton(w, QMessageBox::Yes); });
            QVERIFY(d.actions->MoveToTrash());
        }
        QVERIFY2(!QFileInfo::exists(parent + "/Photos"), qPrintable(name + ": " + QDir(parent).entryList().join(",") + " / " + QDir(env.Path("data/Trash/files")).entryList().join(",")));
        QVERIFY(QFileInfo(env.Path("data/Trash/files/Photos/keep.txt")).isFile());
        QCOMPARE(d.folder(), parent);
        qputenv("PATH", path);
    }
}

void FolderTreeTest::CommandsThatCannotBeDoneSayWhy()
{
    TAppEnv env;
    const QString parent = env.Path("q");
    QDir().mkpath(parent + "/a");
    QDir().mkpath(parent + "/b");
    TTreeDialog d = Make(2);
    QVERIFY(d.moveTo(parent + "/a"));
    const struct {
        const char* typed;
        const char* why;
    } rows[] = {{"b", "exists already"}, {"x/y", "cannot contain"}, {"..", "cannot contain"}};
    for (const auto& r : rows) {
        movrel::test::TModalScript script([&](QWidget* w, int n) {
            if (n == 0) {
                auto* box = qobject_cast<QInputDialog*>(w);
                box->setTextValue(r.typed);
                return box->accept();
            }
            movrel::test::ClickButton(w, QMessageBox::Ok);
        });
        QVERIFY(!d.actions->Rename());
        QCOMPARE(script.Count(), 2);
        QVERIFY2(script.Boxes().value(0).contains(r.why), qPrintable(script.Boxes().join('\n')));
        QVERIFY(QFileInfo(parent + "/a").isDir());
    }
    // the root and the home folder are not renamed or thrown away
    QVERIFY(d.moveTo("/"));
    QVERIFY(!d.actions->Rename() && !d.actions->MoveToTrash());
}

void FolderTreeTest::DroppedFolderBecomesTheFolder()
{
    for (int which = 0; which < 3; ++which) {
        TAppEnv env;
        QDir().mkpath(env.Path("start"));
        QDir().mkpath(env.Path("dropped"));
        const QString file = env.WriteFile("file.txt", "f");
        TTreeDialog d = Make(which);
        QVERIFY(d.moveTo(env.Path("start")));
        // a file alone does not move the tree (the Add Files dialog takes
        // it as an entry to add); a folder among files is taken
        const bool taken = Drop(d.tree, {QUrl::fromLocalFile(file)});
        QVERIFY2(taken == (which == 0), kNames[which]);
        QCOMPARE(d.folder(), env.Path("start"));
        QVERIFY(!Drop(d.tree, {QUrl("https://example.org/folder/")}) || which == 0);
        QCOMPARE(d.folder(), env.Path("start"));
        QVERIFY(Drop(d.tree, {QUrl::fromLocalFile(file), QUrl::fromLocalFile(env.Path("dropped"))}));
        QCOMPARE(d.folder(), env.Path("dropped"));
        QVERIFY(Drop(d.tree, {QUrl::fromLocalFile(env.Path("start"))}, Qt::MoveAction | Qt::LinkAction));
        QCOMPARE(d.folder(), env.Path("start"));
    }
}

QTEST_MAIN(FolderTreeTest)
#include "FolderTreeTest.moc"
