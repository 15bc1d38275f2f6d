// TFolderTree: the folder tree of Add Files, Extract and Select Folder.
// It shows the file system's folders from the root, hidden ones too, in one
// column without a header, and stays current as folders come and go. Its
// context menu and the folders dropped onto it are TFolderTreeActions'.
#pragma once

#include <QString>
#include <QTreeView>

class QFileSystemModel;

namespace movrel {

class TFolderTreeActions;

class TFolderTree : public QTreeView {
    Q_OBJECT
public:
    // Whether moving to a folder also opens it, showing its subfolders.
    enum class TOnMove { Show, ShowAndExpand };

    TFolderTree(const QString& objectName, TOnMove onMove, QWidget* parent = nullptr);

    // The folder selected in the tree, empty when none is.
    QString Folder() const;
    // Selects folder and scrolls to it; false when it is not an existing
    // folder (the selection then stays where it was).
    bool MoveTo(const QString& folder);

    QFileSystemModel* Model() const { return model_; }
    TFolderTreeActions* Actions() const { return actions_; }

signals:
    // The selected folder changed (by a person, MoveTo or a command).
    void FolderChanged();

private:
    QFileSystemModel* model_;
    TFolderTreeActions* actions_;
    TOnMove onMove_;
};

}  // namespace movrel
