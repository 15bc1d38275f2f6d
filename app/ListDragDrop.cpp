/*
 * Wires drag and drop on the entry list's two views through an event filter on their viewports.
 * Drops from other programs become local paths, handed queued to the form's DropFiles. A left
 * press on a selected row, then a move of the start-drag distance, runs StartDrag. StartDrag
 * extracts the selected entries below ExpDir with the form's zip engine and drags their file URLs.
 * The files stay until the next drag or the destructor removes them. The form's DragInProgress
 * flag refuses a second drag during extraction.
 */
#include "ListDragDrop.h"

#include "EngineErrors.h"
#include "EntryList.h"
#include "mainunit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>

namespace movrel {

TListDragDrop::TListDragDrop(TMainform& form) : QObject(&form), form_(form)
{
    setObjectName(QStringLiteral("DragDrop1"));
    // The default runs Qt's modal drag loop; tests swap ExecDrag to avoid waiting on the mouse.
    ExecDrag = [](QDrag& drag, Qt::DropActions allowed, Qt::DropAction preferred) {
        return drag.exec(allowed, preferred);
    };
    for (QAbstractItemView* view :
         std::initializer_list<QAbstractItemView*>{form.LMDListBox1->ReportView(), form.LMDListBox1->IconView()}) {
        // a press on a selected row keeps the selection until the release,
        // so that a drag takes every selected row
        view->setDragEnabled(true);
        view->viewport()->setAcceptDrops(true);
        // The filter sits on the viewport because mouse and drag events arrive there, not at the
        // view itself.
        view->viewport()->installEventFilter(this);
    }
}

TListDragDrop::~TListDragDrop()
{
    RemoveDraggedFiles();
}

QStringList TListDragDrop::DroppedPaths(const QMimeData* data)
{
    QStringList paths;
    // Null data or data without URLs gives an empty list.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << QDir::cleanPath(url.toLocalFile());
    return paths;
}

void TListDragDrop::RemoveDraggedFiles()
{
    for (const QString& file : std::as_const(files_))
        if (QFileInfo(file).isFile() || QFileInfo(file).isSymLink())
            QFile::remove(file);
    files_.clear();
}

QMimeData* TListDragDrop::ExtractForDrag(QString* failure)
{
    // The previous drag's files go first, giving its drop target the whole time between drags to
    // copy them.
    RemoveDraggedFiles();
    QString dest = form_.ExpDir;
    // ExpDir may come with or without a trailing slash; stored names are joined after one.
    if (!dest.endsWith('/'))
        dest += '/';
    QDir().mkpath(dest);

    // each selected row in list order: its stored name, and where the
    // engine writes it (its folders recreated below ExpDir)
    TKestroZip& z = form_.KestroZip1;
    z.FilesList.clear();
    QStringList paths;
    for (int row : form_.LMDListBox1->SelectedViewRows()) {
        const int i = form_.LMDListBox1->EngineIndexAt(row);
        if (i < 0 || i >= z.EntryCount() || z.EntryFileName(i).empty())
            continue;  // a folder entry is no file to hand over
        // Example: stored "docs\\" plus "a.txt" becomes ExpDir + "docs/a.txt" on disk.
        const std::string stored = z.EntryPath(i) + z.EntryFileName(i);
        const QString path = dest + QString::fromStdString(stored).replace('\\', '/');
        if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
            QFile::remove(path);  // never offer a stale copy
        z.FilesList.push_back(stored);
        paths << QDir::cleanPath(path);
    }

    if (!paths.isEmpty()) {
        // The engine's root folder is saved and emptied so stored paths are recreated in full
        // below dest. It is restored after the try block, failure or not.
        const std::string root = z.RootDir();
        // StartDrag refuses another drag while this flag is set.
        form_.DragInProgress = true;
        try {
            TBusyCursor busy;
            try {
                z.SetZipName(form_.CurrentArchive.toStdString());
            } catch (const EIncompleteZip&) {
            }
            z.SetDestDir(dest.toStdString());
            z.SetRootDir({});
            z.RecreateDirs = true;
            z.OverwriteMode = Always;
            try {
                z.ExtractFiles();
            } catch (const EIncompleteZip&) {
            }
        } catch (const std::exception& e) {
            // Any other failure goes to *failure, and the data is still built from the planned
            // paths, some of which may not exist.
            if (failure)
                *failure = QString::fromUtf8(e.what());
        }
        z.SetRootDir(root);
        form_.DragInProgress = false;
        form_.ShowProgress(false);
    }

    // Kept for removal at the next drag or in the destructor.
    files_ = paths;
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : std::as_const(paths))
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    // copy preferred, in the form Windows programs under Wine and some
    // file managers read it: a 32-bit little-endian DROPEFFECT_COPY
    data->setData(QStringLiteral("Preferred DropEffect"), QByteArray("\x01\x00\x00\x00", 4));
    return data;
}

void TListDragDrop::StartDrag()
{
    // EngineBusy is checked too, so no drag starts while the engine runs other work.
    if (form_.CurrentArchive.isEmpty() || form_.DragInProgress || form_.EngineBusy())
        return;
    QString failure;
    QMimeData* data = ExtractForDrag(&failure);
    // The drag is parented to the list, and deleteLater frees it once control returns to the event
    // loop.
    auto* drag = new QDrag(form_.LMDListBox1);
    drag->setMimeData(data);
    // The action the target chose is not used; the extracted files stay whatever it did.
    ExecDrag(*drag, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    drag->deleteLater();
    // The error shows only after the drag ends, so no message box interrupts the drag loop.
    if (!failure.isEmpty())
        QMessageBox::critical(&form_, QStringLiteral("Movrel"), failure);
}

bool TListDragDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        // source() is null only for drags from other programs. A drag out of this list that comes
        // back has a source and is refused, so entries are never added again from their own
        // extraction.
        if (e->source() == nullptr && !DroppedPaths(e->mimeData()).isEmpty()) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else
            e->ignore();
        // Returning true consumes the event, so the view's own drop handling never sees it.
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList paths = DroppedPaths(e->mimeData());
        if (e->source() != nullptr || paths.isEmpty()) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Shift held at the drop becomes DropFiles' second argument.
        const bool ask = e->modifiers().testFlag(Qt::ShiftModifier);
        // the source waits for the drop to end: the dialog and the add run after it
        QMetaObject::invokeMethod(
            &form_, [this, paths, ask] { form_.DropFiles(paths, ask); }, Qt::QueuedConnection);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        pressed_ = e->button() == Qt::LeftButton;
        pressAt_ = e->position().toPoint();
        // false lets the view still handle the press and select.
        return false;
    }
    case QEvent::MouseButtonRelease:
        pressed_ = false;
        return false;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton))
            return false;
        if ((e->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
            return false;
        // only a press on a selected row drags; elsewhere the press selects
        auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
        const QModelIndex at = view ? view->indexAt(pressAt_) : QModelIndex();
        // A press on empty space or an unselected row returns false, so the view's own selection
        // by dragging goes on.
        if (!at.isValid() ||
            !(view->selectionModel()->isSelected(at) || view->selectionModel()->isRowSelected(at.row(), at.parent())))
            return false;
        // Cleared so later moves of the same press do not start another drag.
        pressed_ = false;
        StartDrag();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace movrel
