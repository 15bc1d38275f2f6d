/*
 * Gives a folder tree its context menu (new folder, rename, trash, open) and lets a dropped folder
 * choose the tree's folder. Every selection goes through the select_ callback handed in by the
 * tree. chosen_ and chosenRow_ remember the last chosen folder and its row, so KeepChosenFolder
 * can restore the selection when the model drops that row.
 */
#include "FolderTreeActions.h"

#include "DesktopOpen.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTreeView>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace movrel {

namespace {

void SayFailure(QWidget* owner, const QString& title, const QString& text, const char* name)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
    box.setObjectName(QString::fromLatin1(name));
    box.exec();
}

// A dropped folder is only chosen: the drop must not read as a move, after
// which the source would delete its folder.
void AcceptAsChoice(QDropEvent* event)
{
    // A link is preferred when the source offers one, and a copy is used otherwise; Qt::MoveAction
    // is never accepted.
    event->setDropAction(event->possibleActions() & Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
}

}  // namespace

TFolderTreeActions::TFolderTreeActions(QTreeView* tree, QFileSystemModel* model,
                                       std::function<bool(const QString&)> select)
    : QObject(tree), tree_(tree), model_(model), select_(std::move(select))
{
    menu_ = new QMenu(tree);
    menu_->setObjectName(QStringLiteral("FolderTreeMenu"));
    NewFolderAction = menu_->addAction(QStringLiteral("&New Folder"), this, [this] { NewFolder(); });
    RenameAction = menu_->addAction(QStringLiteral("&Rename..."), this, [this] { Rename(); });
    TrashAction = menu_->addAction(QStringLiteral("Move to &Trash"), this, [this] { MoveToTrash(); });
    menu_->addSeparator();
    OpenAction = menu_->addAction(QStringLiteral("&Open in File Manager"), this, [this] { OpenInFileManager(); });

    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, &TFolderTreeActions::ShowMenu);
    tree->setAcceptDrops(true);
    tree->viewport()->setAcceptDrops(true);
    tree->setDragDropMode(QAbstractItemView::DropOnly);
    // Drag events of a scrolling view arrive at its viewport, so the filter goes there; it answers
    // all of them itself, so QTreeView's own drop handling never runs.
    tree->viewport()->installEventFilter(this);

    chosen_ = Folder();
    chosenRow_ = tree->currentIndex();
    // Decided once the model's change is over: when the chosen folder's row
    // is gone while the folder is still there, the model dropped it (it
    // reads folders in the background and may drop a row it learns of
    // again later), and the tree's step to a neighbour is undone.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { QTimer::singleShot(0, this, &TFolderTreeActions::KeepChosenFolder); });
}

void TFolderTreeActions::KeepChosenFolder()
{
    const QString now = Folder();
    if (now == chosen_) {
        chosenRow_ = tree_->currentIndex();  // the row may be a new one
        return;
    }
    // Say /home/a/b is chosen, the model drops its row, and the tree steps to /home/a. chosenRow_
    // is then invalid and /home/a/b still exists, so select_ moves back. The next call finds now
    // equal to chosen_ and stores the fresh row. A click by a person leaves chosenRow_ valid, so
    // it is taken as the new choice.
    if (!chosenRow_.isValid() && QFileInfo(chosen_).isDir() && select_(chosen_))
        return;
    chosen_ = now;
    chosenRow_ = tree_->currentIndex();
}

QString TFolderTreeActions::Folder() const
{
    QModelIndex index = tree_->currentIndex();
    return index.isValid() ? model_->filePath(index) : QString();
}

void TFolderTreeActions::ShowMenu(const QPoint& pos)
{
    QModelIndex at = tree_->indexAt(pos);
    // A right-click on a row selects that row first, so the commands act on the clicked folder; a
    // click on empty space keeps the current folder.
    if (at.isValid())
        select_(model_->filePath(at));
    const QString folder = Folder();
    const bool any = !folder.isEmpty();
    const bool root = QFileInfo(folder).isRoot();
    NewFolderAction->setEnabled(any);
    RenameAction->setEnabled(any && !root);
    // The root can be neither renamed nor trashed, and the home folder cannot be trashed either,
    // matching the checks in Rename and MoveToTrash.
    TrashAction->setEnabled(any && !root && folder != QDir::homePath());
    OpenAction->setEnabled(any);
    menu_->popup(tree_->viewport()->mapToGlobal(pos));
}

QString TFolderTreeActions::NewFolder()
{
    const QString parent = Folder();
    if (parent.isEmpty())
        return {};
    QDir dir(parent);
    QString name = QStringLiteral("New Folder");
    // Picks the first free name: with "New Folder" and "New Folder (2)" present, the result is
    // "New Folder (3)".
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    const QString path = dir.filePath(name);
    std::error_code ec;
    // create_directory answers false with no error code when the name has appeared in the
    // meantime; the message then says it exists already.
    if (!std::filesystem::create_directory(path.toStdString(), ec) || ec) {
        SayFailure(tree_->window(), QStringLiteral("New Folder"),
                   "Cannot make the folder " + path + ":\n" +
                       QString::fromStdString(ec ? ec.message() : std::string("it exists already")),
                   "NewFolderError");
        return {};
    }
    QModelIndex made = model_->index(path);
    // When the model does not yet know the new folder, the folder is left made but unselected and
    // "" is returned.
    if (!made.isValid())
        return {};
    tree_->expand(model_->index(parent));
    select_(path);
    tree_->scrollTo(made);
    // Inline renaming is started only when the model allows writes.
    if (!model_->isReadOnly())
        tree_->edit(made);
    return path;
}

bool TFolderTreeActions::Rename()
{
    const QString folder = Folder();
    QFileInfo info(folder);
    if (folder.isEmpty() || info.isRoot())
        return false;
    QInputDialog box(tree_->window());
    box.setObjectName(QStringLiteral("RenameFolderBox"));
    box.setWindowTitle(QStringLiteral("Rename Folder"));
    box.setLabelText("New name for " + folder + ":");
    box.setTextValue(info.fileName());
    if (box.exec() != QDialog::Accepted)
        return false;
    const QString name = box.textValue().trimmed();
    if (name.isEmpty() || name == info.fileName())
        return false;
    QString why;
    if (name.contains('/') || name == QLatin1String(".") || name == QLatin1String(".."))
        why = QStringLiteral("a folder name cannot contain \"/\" or be \".\" or \"..\"");
    const QString target = info.dir().filePath(name);
    if (why.isEmpty() && QFileInfo::exists(target))
        why = QStringLiteral("a file or folder of that name exists already");
    // The checks run in order and the first reason found is the one shown; errno describes a
    // rename that failed.
    if (why.isEmpty() && std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(target).constData()) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (!why.isEmpty()) {
        SayFailure(tree_->window(), QStringLiteral("Rename Folder"),
                   "Cannot rename " + folder + " to " + name + ":\n" + why, "RenameFolderError");
        return false;
    }
    chosen_ = target;
    // Clearing the row tells KeepChosenFolder that a step away from chosen_ is the model's doing.
    // It then moves back to the new name, even if this select_ fails because the model has not
    // listed the name yet.
    chosenRow_ = QPersistentModelIndex();  // the row of the old name goes
    select_(target);
    return true;
}

bool TFolderTreeActions::MoveToTrash()
{
    const QString folder = Folder();
    QFileInfo info(folder);
    if (folder.isEmpty() || info.isRoot() || folder == QDir::homePath())
        return false;
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Move to Trash"),
                    "Move the folder " + folder + " and everything in it to the trash?",
                    QMessageBox::Yes | QMessageBox::No, tree_->window());
    ask.setObjectName(QStringLiteral("ConfirmTrash"));
    if (ask.exec() != QMessageBox::Yes)
        return false;
    // The parent is taken before the folder goes, so the selection has somewhere to move.
    const QString parent = info.absolutePath();
    QFile file(folder);
    if (!file.moveToTrash()) {
        SayFailure(tree_->window(), QStringLiteral("Move to Trash"),
                   "Cannot move " + folder + " to the trash:\n" + file.errorString(), "TrashFolderError");
        return false;
    }
    select_(parent);
    return true;
}

bool TFolderTreeActions::OpenInFileManager()
{
    const QString folder = Folder();
    return !folder.isEmpty() && OpenWithDesktop(folder);
}

QString TFolderTreeActions::DroppedFolder(const QList<QUrl>& urls)
{
    // The first local URL that names an existing folder wins; files and remote URLs are skipped,
    // and "" means there is none.
    for (const QUrl& url : urls)
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            return QFileInfo(url.toLocalFile()).absoluteFilePath();
    return {};
}

bool TFolderTreeActions::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so this cast is valid
        // for both event types.
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls() && !DroppedFolder(drag->mimeData()->urls()).isEmpty())
            AcceptAsChoice(drag);
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString folder = drop->mimeData()->hasUrls() ? DroppedFolder(drop->mimeData()->urls()) : QString();
        // When select_ cannot choose the folder, the drop is ignored, so the source sees no
        // accepted drop.
        if (folder.isEmpty() || !select_(folder)) {
            drop->ignore();
            return true;
        }
        AcceptAsChoice(drop);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace movrel
