// TListDragDrop: drag and drop on the main window's entry list. Files and
// folders dropped from other programs (a text/uri-list of local files) go
// to TMainform::DropFiles. Dragging selected rows out extracts those
// entries into the work folder ExpDir, folders recreated, and offers the
// extracted files as a text/uri-list, every selected entry, with copy as
// the preferred action. The files of a drag are removed when the next drag
// starts and when the window goes: a drop target may still be copying them
// after the drop itself has ended.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDrag;
class QMimeData;

namespace movrel {

class TMainform;

class TListDragDrop : public QObject {
    Q_OBJECT
public:
    explicit TListDragDrop(TMainform& form);
    ~TListDragDrop() override;

    // The local paths of dropped data, in drop order; empty when it holds
    // no local file.
    static QStringList DroppedPaths(const QMimeData* data);

    // The selected entries extracted into ExpDir and offered as mime data
    // (the caller owns it). An extraction failure is thrown after the data
    // is made, as *failure.
    QMimeData* ExtractForDrag(QString* failure);
    // The whole drag out (LMDListBox1MouseMove once the mouse has moved
    // far enough): nothing unless an archive is open and no drag runs.
    void StartDrag();

    // Runs the drag with the actions allowed and the one preferred; tests
    // replace it, since a real one waits for the mouse. Answers the action
    // the target took.
    std::function<Qt::DropAction(QDrag&, Qt::DropActions, Qt::DropAction)> ExecDrag;

    // The files of the last drag out.
    QStringList DraggedFiles() const { return files_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RemoveDraggedFiles();

    TMainform& form_;
    QPoint pressAt_;
    bool pressed_ = false;
    QStringList files_;
};

}  // namespace movrel
