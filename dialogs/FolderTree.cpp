/*
 * Sets up the file-system tree so that it lists folders only, and selects a folder by its path. A
 * change of the current row is emitted again as FolderChanged, and the context-menu helper gets
 * MoveTo as its way to choose a folder.
 */
#include "FolderTree.h"

#include "FolderTreeActions.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace movrel {

TFolderTree::TFolderTree(const QString& objectName, TOnMove onMove, QWidget* parent)
    : QTreeView(parent), onMove_(onMove)
{
    setObjectName(objectName);
    model_ = new QFileSystemModel(this);
    // No Files flag is set, so only folders and drives are listed; NoDotAndDotDot hides the "."
    // and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::Hidden | QDir::NoDotAndDotDot);
    model_->setRootPath(QDir::rootPath());  // watches what is shown, so the tree stays current
    setModel(model_);
    for (int c = 1; c < model_->columnCount(); ++c)
        hideColumn(c);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TFolderTree::FolderChanged);
    actions_ = new TFolderTreeActions(this, model_, [this](const QString& f) { return MoveTo(f); });
}

QString TFolderTree::Folder() const
{
    QModelIndex index = currentIndex();
    return index.isValid() ? model_->filePath(index) : QString();
}

bool TFolderTree::MoveTo(const QString& folder)
{
    QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    // An existing folder that the model cannot map gives an invalid index, and the selection stays
    // where it was.
    QModelIndex index = model_->index(info.absoluteFilePath());
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    scrollTo(index);
    if (onMove_ == TOnMove::ShowAndExpand)
        expand(index);
    return true;
}

}  // namespace movrel
