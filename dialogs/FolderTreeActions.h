// TFolderTreeActions: what a person can do in a dialog's folder tree beyond
// choosing a folder: its context menu (New Folder, Rename, Move to Trash,
// Open in File Manager) and folders dropped onto it from a file manager,
// which become the tree's folder.
#pragma once

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;
class QFileSystemModel;
class QMenu;
class QPoint;
class QTreeView;

namespace movrel {

class TFolderTreeActions : public QObject {
    Q_OBJECT
public:
    // select moves the dialog to a folder, as choosing it in the tree does;
    // it answers whether the folder could be shown.
    TFolderTreeActions(QTreeView* tree, QFileSystemModel* model, std::function<bool(const QString&)> select);

    // The folder the commands act on: the tree's current folder.
    QString Folder() const;

    // "New Folder" inside the current folder ("New Folder", "New Folder (2)"
    // ...), selected and open for renaming in place; a folder that cannot
    // be made is said in a box. The new folder's path, empty on failure.
    QString NewFolder();
    // "Rename": asks for the new name; a name that cannot be used is said.
    bool Rename();
    // "Move to Trash": after a confirmation, the current folder goes to the
    // desktop's trash and its parent becomes the tree's folder.
    bool MoveToTrash();
    // "Open in File Manager": the current folder through xdg-open.
    bool OpenInFileManager();

    // The menu shown at a place of the tree (built afresh each time; the
    // commands act on the folder under that place).
    QMenu* Menu() const { return menu_; }
    QAction* NewFolderAction;
    QAction* RenameAction;
    QAction* TrashAction;
    QAction* OpenAction;

    // The first local folder among the dropped URLs, empty when none is.
    static QString DroppedFolder(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMenu(const QPoint& pos);

    // Selects the chosen folder again when the model took its row away
    // while the folder is still there: the tree would step to a neighbour,
    // and for Extract the destination would change without a word.
    void KeepChosenFolder();

    QTreeView* tree_;
    QFileSystemModel* model_;
    QString chosen_;                    // the folder a person or a command chose last
    QPersistentModelIndex chosenRow_;  // its row, invalid once the model drops it
    std::function<bool(const QString&)> select_;
    QMenu* menu_;
};

}  // namespace movrel
