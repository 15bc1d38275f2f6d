/*
 * A fixed-size comment editor with a plain-text box above OK and Cancel; the text box takes the
 * keyboard focus each time the window is activated.
 */
#include "Comment.h"

#include "DialogLook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

TCommentEditor::TCommentEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CommentEditor"));
    setWindowTitle(QStringLiteral("Comments"));

    CommentMemo = new QPlainTextEdit(this);
    CommentMemo->setObjectName(QStringLiteral("CommentMemo"));
    // Tab types a tab character into the comment instead of moving the focus.
    CommentMemo->setTabChangesFocus(false);
    CommentMemo->setFrameShape(QFrame::StyledPanel);

    LayOutWithOkCancel(this, CommentMemo, OKBtn, CancelBtn);
    FixDialogSize(this, 313, 201);
}

bool TCommentEditor::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        CommentMemo->setFocus();
    return QDialog::event(e);
}

}  // namespace movrel
