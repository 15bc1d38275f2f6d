// Drag and drop on the entry list: files dropped from elsewhere (synthetic
// drop events carrying a text/uri-list) go through the "Confirm Action"
// dialog to the Add Files dialog or open as the archive; the choice is
// kept. Entries dragged out are extracted into the work folder and offered
// as one uri-list of every selected entry, copy preferred.
#include "Addunit.h"
#include "DDrop.h"
#include "EntryList.h"
#include "ListDragDrop.h"
#include "TestSupport.h"
#include "WindowDriver.h"
#include "mainunit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QDrag>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

using namespace movrel;
using namespace movrel::test;

namespace {

// Drops paths on the list's report view as another program would.
void DropOnList(TMainform& form, const QStringList& paths, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // Item views take drag and drop events on their viewport, not on the view itself, so the
    // synthetic events go straight to the report view's viewport.
    QWidget* target = form.LMDListBox1->ReportView()->viewport();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    // Only a text/uri-list is set: a drop from another program carries local file URLs, one per
    // path, in the order given.
    data.setUrls(urls);
    const QPointF at(10, 10);
    // The enter event must be accepted before the drop is sent, as a real drag would need. Copy
    // and Move are both offered so that the check on the drop shows the list itself picks Copy.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    // The same keyboard modifiers go with the drop, which lets a caller hold Shift to force the
    // question.
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // Without this the modal scripts would see nothing: the dialog is only posted while the drop
    // is handled.
    QCoreApplication::processEvents();  // the dialog runs once the drop has ended
}

// Answers the drop dialog with the button of choice (0, 1, 2), optionally
// "Do not ask again"; records whether "Add" could be chosen.
std::function<void(QWidget*)> Choose(int choice, bool dontAsk = false, bool* addEnabled = nullptr)
{
    // The lambda captures by value, so choice and dontAsk stay valid after Choose returns. The
    // addEnabled pointer must still point at a live bool when the dialog runs.
    return [=](QWidget* w) {
        auto* d = qobject_cast<TDragDrop*>(w);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QString("Confirm Action"));
        if (addEnabled)
            *addEnabled = d->RadioButton2->isEnabled();
        // choice indexes this array with no range check, so only 0, 1 and 2 are valid. The tests
        // use 0 for opening the dropped archive, 1 for adding (stored as AddSelected) and 2 for
        // Ignore.
        QRadioButton* buttons[] = {d->RadioButton1, d->RadioButton2, d->RadioButton3};
        buttons[choice]->setChecked(true);
        d->CheckBox1->setChecked(dontAsk);
        // BitBtn1 confirms the dialog; the Cancel case below clicks BitBtn2 instead.
        d->BitBtn1->click();
    };
}

}  // namespace

// Each slot makes its own TAppEnv and settings, but TDragDrop's stored choice carries from one
// drop to the next within a slot.
class DragDropTest : public QObject {
    Q_OBJECT
private slots:
    void DroppedFilesAndFolderGoToAddFiles();
    void IgnoreCancelAndTheKeptChoice();
    void OpenFirstWithoutArchive();
    void DragOutOffersEverySelectedEntry();
    void MouseDragStartsOnASelectedRow();
};

// The stored choice starts out unset here, so the first drop always shows the Confirm Action
// dialog.
void DragDropTest::DroppedFilesAndFolderGoToAddFiles()
{
    TAppEnv env;
    Prefs(env, false);
    const QString zip = env.WriteZip("a.zip", {E("old.txt", "old\n")});
    const QStringList files = {env.WriteFile("in/one.txt", "1"), env.WriteFile("in/two words.txt", "2"),
                               env.WriteFile("in/three.bin", "3")};
    QDir().mkpath(env.Path("in/folder"));
    TMainform form;
    OpenArchive(form, zip);
    // The Add dialog is given one entry beforehand, so the expected list shows that dropped paths
    // are added after it and do not replace it.
    form.AddForm->ClearEntries();
    form.AddForm->AddEntry(env.Path("before.txt"));

    QStringList listed;
    // n counts the modal windows in turn: 0 is Confirm Action and 1 is the Add Files dialog.
    // Cancelling that dialog means nothing is added to the archive.
    TModalScript script([&](QWidget* w, int n) {
        if (n == 0)
            return Choose(1)(w);
        auto* add = qobject_cast<TAddForm*>(w);
        QVERIFY(add);
        listed = add->Entries();
        add->CancelBut->click();
    });
    DropOnList(form, files + QStringList{env.Path("in/folder")});
    // QTRY waits because both dialogs open from the event loop after the drop has returned.
    QTRY_COMPARE(script.Count(), 2);
    QCOMPARE(listed, QStringList({env.Path("before.txt"), files[0], files[1], files[2], env.Path("in/folder/*.*")}));
    QCOMPARE(TDragDrop::StoredChoice(), TDragDrop::AddSelected);
}

// Every block drops on the same form, so the choice kept by one block decides what the next block
// sees.
void DragDropTest::IgnoreCancelAndTheKeptChoice()
{
    TAppEnv env;
    Prefs(env, false);
    const QString zip = env.WriteZip("a.zip", {E("old.txt", "old\n")});
    const QString other = env.WriteZip("other.zip", {E("x.txt", "x\n"), E("y.txt", "y\n")});
    TMainform form;
    OpenArchive(form, zip);

    {  // Ignore: nothing happens
        TModalScript script([](QWidget* w, int) { Choose(2)(w); });
        DropOnList(form, {other});
        QTRY_COMPARE(script.Count(), 1);
        QCOMPARE(form.CurrentArchive, zip);
    }
    {  // Cancel is kept as Ignore
        // Open First is checked before Cancel is clicked, yet Ignore is kept: when the dialog is
        // cancelled its radio buttons count for nothing.
        TModalScript script([](QWidget* w, int) {
            auto* d = qobject_cast<TDragDrop*>(w);
            QVERIFY(d);
            d->RadioButton1->setChecked(true);
            d->BitBtn2->click();
        });
        DropOnList(form, {other});
        QTRY_COMPARE(script.Count(), 1);
        QCOMPARE(form.CurrentArchive, zip);
        QCOMPARE(TDragDrop::StoredChoice(), TDragDrop::Ignore);
    }
    {  // Open First, not to be asked again: the next drop opens at once
        // "Do not ask again" is ticked here, which makes Open First the answer for later drops
        // without a dialog.
        TModalScript script([](QWidget* w, int) { Choose(0, true)(w); });
        DropOnList(form, {other});
        QTRY_COMPARE(script.Count(), 1);
        QCOMPARE(form.CurrentArchive, other);
        QCOMPARE(form.KestroZip1.EntryCount(), 2);
    }
    {
        // Any dialog that did appear would be rejected and counted, so a count of 0 proves the
        // kept choice opened zip without asking.
        TModalScript none([](QWidget* w, int) { qobject_cast<QDialog*>(w)->reject(); });
        DropOnList(form, {zip});
        // QTRY waits because the open happens after the drop has returned.
        QTRY_COMPARE(form.CurrentArchive, zip);
        QCOMPARE(none.Count(), 0);
    }
    {  // Shift asks anyway
        TModalScript script([](QWidget* w, int) { Choose(2)(w); });
        // Shift brings the dialog back despite "do not ask again"; answering Ignore leaves zip
        // open.
        DropOnList(form, {other}, Qt::ShiftModifier);
        QTRY_COMPARE(script.Count(), 1);
        QCOMPARE(form.CurrentArchive, zip);
    }
}

// With no archive open, adding has no target. Dropping a zip together with a plain text file opens
// the zip and lists its one entry.
void DragDropTest::OpenFirstWithoutArchive()
{
    TAppEnv env;
    Prefs(env, false);
    const QString text = env.WriteFile("notes.txt", "not an archive at all\n");
    const QString zip = env.WriteZip("b.zip", {E("x.txt", "x\n")});
    TMainform form;
    // addEnabled starts as true, so only the dialog's disabled Add button can turn it false.
    bool addEnabled = true;
    TModalScript script([&](QWidget* w, int) { Choose(0, false, &addEnabled)(w); });
    DropOnList(form, {zip, text});
    QTRY_COMPARE(script.Count(), 1);
    QVERIFY(!addEnabled);  // no archive: nothing to add to
    QCOMPARE(form.CurrentArchive, zip);
    QCOMPARE(form.KestroZip1.EntryCount(), 1);
}

void DragDropTest::DragOutOffersEverySelectedEntry()
{
    TAppEnv env;
    Prefs(env, false);
    // a.txt is given 200000 bytes so the check can see that the whole entry reached the work
    // folder.
    const QByteArray big = Text(200000, 5);
    const QString zip = env.WriteZip("a.zip", {E("docs/a.txt", big.toStdString()), E("b.txt", "bee\n"),
                                               E("c.txt", "not dragged\n")});
    const QString work = env.Path("work");
    // A stale b.txt sits in the work folder beforehand; the drag must overwrite it with the
    // entry's own bytes.
    env.WriteFile("work/b.txt", "stale copy");
    QStringList offered;
    QStringList formats;
    Qt::DropAction preferred = Qt::IgnoreAction;
    {
        TMainform form;
        OpenArchive(form, zip);
        form.DragDrop1->ExecDrag = [&](QDrag& drag, Qt::DropActions allowed, Qt::DropAction pref) {
            for (const QUrl& u : drag.mimeData()->urls())
                offered << u.toLocalFile();
            formats = drag.mimeData()->formats();
            preferred = pref;
            return allowed.testFlag(pref) ? pref : Qt::IgnoreAction;
        };
        // Captions leave out the folder, so "a.txt" selects docs/a.txt. Its copy keeps the docs/
        // folder inside the work folder, and c.txt, which is not selected, is never extracted.
        SelectCaptions(form, {"a.txt", "b.txt"});
        form.DragDrop1->StartDrag();
        offered.sort();
        QCOMPARE(offered, QStringList({work + "/b.txt", work + "/docs/a.txt"}));
        QVERIFY(formats.contains("text/uri-list"));
        QCOMPARE(preferred, Qt::CopyAction);
        QCOMPARE(ReadAll(work + "/docs/a.txt"), big);
        QCOMPARE(ReadAll(work + "/b.txt"), QByteArray("bee\n"));
        QVERIFY(!QFile::exists(work + "/c.txt"));
        // DragInProgress is back to false once StartDrag returns, so later drops on the list are
        // not taken for this drag.
        QVERIFY(!form.DragInProgress);

        // nothing selected: an empty list
        offered.clear();
        // Starting a drag with nothing selected offers an empty uri-list and removes the files the
        // previous drag left in the work folder.
        form.LMDListBox1->SelectNone();
        form.DragDrop1->StartDrag();
        QVERIFY(offered.isEmpty());
        QVERIFY(!QFile::exists(work + "/b.txt"));  // the last drag's files went
    }
}

// The window is sized and shown so that the view has a real layout and visualRect gives points
// inside the viewport.
void DragDropTest::MouseDragStartsOnASelectedRow()
{
    TAppEnv env;
    Prefs(env, false);
    const QString zip = env.WriteZip("a.zip", {E("a.txt", "a\n"), E("b.txt", "b\n")});
    TMainform form;
    form.resize(600, 400);
    form.show();
    OpenArchive(form, zip);
    int drags = 0;
    form.DragDrop1->ExecDrag = [&](QDrag&, Qt::DropActions, Qt::DropAction) {
        ++drags;
        return Qt::CopyAction;
    };
    SelectCaptions(form, {"a.txt", "b.txt"});
    QTreeView* view = form.LMDListBox1->ReportView();
    QModelIndex selected;
    // The row is searched for by caption because the list is sorted and its order is not fixed
    // here.
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == "a.txt")
            selected = view->model()->index(r, 0);
    QVERIFY(selected.isValid());
    const QPoint at = view->visualRect(selected).center();
    QWidget* vp = view->viewport();
    // Each event carries both the viewport point and the matching global point, and is delivered
    // at once with sendEvent.
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, p, vp->mapToGlobal(p), button, held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    // The press lands on a row that is already part of a two-row selection. A drag must start from
    // it without shrinking the selection to that one row.
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // A 1 pixel move is below QApplication::startDragDistance, so no drag may start yet.
    send(QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(drags, 0);  // not yet past the threshold
    // Moving 2 pixels past the start distance crosses it, and exactly one drag runs through
    // ExecDrag.
    send(QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 2, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(drags, 1);
    QStringList dragged = form.DragDrop1->DraggedFiles();
    dragged.sort();
    QCOMPARE(dragged, QStringList({env.Path("work") + "/a.txt", env.Path("work") + "/b.txt"}));  // the press kept both
    // The release clears the held button, so the view is not left mid-press after the test.
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

QTEST_MAIN(DragDropTest)
#include "DragDropTest.moc"
