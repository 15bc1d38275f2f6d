/*
 * A non-modal window that follows one engine operation: a label with the current file, a progress
 * bar from 0 to 100, a read-only log, and OK and Cancel buttons. An operation calls
 * OpenForOperation to clear the log, reset progress, place the window and show it. It then feeds
 * Log, SetFileLabel and SetPercent, and ends with Finish or Done, which disable Cancel and focus
 * OK. Cancel and Escape raise OnCancel and close the window, and closing saves its ini items and
 * geometry. ViewLastOutput shows the kept log again.
 */
#include "msgunit.h"

#include "IniOut.h"
#include "RaiseEvent.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace movrel {

TMsgform::TMsgform(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Msgform"));
    setWindowTitle(QStringLiteral("Zip Messages"));
    setModal(false);
    setSizeGripEnabled(true);
    setMinimumSize(395, 250);

    Label1 = new QLabel(QStringLiteral("(none)"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setFixedWidth(150);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Right-clicking the log offers only the actions added to it, here Copy1.
    Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    Copy1 = new QAction(QStringLiteral("Copy"), Memo1);
    Copy1->setObjectName(QStringLiteral("Copy1"));
    connect(Copy1, &QAction::triggered, this, [this] { CopyClick(); });
    Memo1->addAction(Copy1);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Off so that Enter always goes to OK.
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(ProgressBar1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
    layout->addLayout(bottom);
    resize(480, 320);

    iniOut_ = new TIniOut(this);
    iniOut_->SetRegistryRoot(LOCAL_MACHINE);
    iniOut_->SetItems(ItemLines("Msgform"));
    iniOut_->Load();
    // Geometry comes from the bytes closeEvent writes under the same key.
    restoreGeometry(ReadBytes("Msgform"));
}

TMsgform::~TMsgform() = default;

void TMsgform::Log(const QString& line)
{
    Memo1->appendPlainText(line);
}

QString TMsgform::LogText() const
{
    return Memo1->toPlainText();
}

void TMsgform::SetFileLabel(const QString& fileName)
{
    Label1->setText(ShortenFileName(fileName));
}

void TMsgform::SetPercent(int percent)
{
    // Out-of-range values are pinned: 150 shows 100 and -5 shows 0.
    ProgressBar1->setValue(std::clamp(percent, 0, 100));
}

void TMsgform::ResetProgress()
{
    Label1->clear();  // nothing of the previous operation stays
    ProgressBar1->setValue(0);
}

void TMsgform::OpenForOperation(QWidget* over)
{
    Memo1->clear();
    ResetProgress();
    PlaceOver(over);
    show();
    // showEvent only fires when the window was hidden, so an already visible window that Done had
    // left with Cancel off is switched back on here.
    CancelBtn->setEnabled(true);  // also when it was already shown
}

void TMsgform::Finish(const QString& text, bool showEnd)
{
    // appendPlainText starts a new paragraph, so the leading "\n" leaves a blank line before the
    // summary.
    Memo1->appendPlainText("\n" + text);
    Done(showEnd);
}

void TMsgform::Done(bool showEnd)
{
    CancelBtn->setEnabled(false);
    if (isVisible()) {
        // the operation is over: Enter now closes the window
        activateWindow();
        OKBtn->setFocus();
    }
    if (!showEnd)
        return;
    Memo1->moveCursor(QTextCursor::End);
    Memo1->ensureCursorVisible();
}

void TMsgform::ViewLastOutput(QWidget* over)
{
    PlaceOver(over);
    show();
    raise();
    // Cancel is live here even with no operation running; OnCancel then decides what to stop.
    CancelBtn->setEnabled(true);
}

void TMsgform::PlaceOver(QWidget* over)
{
    QRect frame = frameGeometry();
    // Centres on over's frame, or keeps the current top-left without one. The window is then
    // pushed back inside the screen's available area. The top check runs last, so a window taller
    // than the area keeps its top edge visible. QRect's right and bottom are inclusive, hence the
    // +1: a 320-high frame at y 900 on an area ending at 1079 moves to 760.
    QPoint at = over ? over->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2) : frame.topLeft();
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        if (at.x() + frame.width() > area.right() + 1)
            at.setX(area.right() + 1 - frame.width());
        if (at.y() + frame.height() > area.bottom() + 1)
            at.setY(area.bottom() + 1 - frame.height());
        if (at.y() < area.top())
            at.setY(area.top());
    }
    move(at);
}

QString TMsgform::ShortenFileName(const QString& name, int max)
{
    // Trace of "C:\a\b\c\file.txt" with max 14: the folder "\a\b\c\" becomes "\...\b\c\", then
    // "\...\c\", then "\...\". The drive is then dropped and the folder becomes "...\", giving
    // "...\file.txt" (12 characters). The loop stops once drive and folder are empty, so a long
    // bare file name is returned longer than max.
    const QChar sep = name.contains('/') ? QChar('/') : QChar('\\');
    const QString dots = QStringLiteral("...") + sep;
    QString drive = name.size() >= 2 && name[1] == ':' ? name.left(2) : QString();
    QString rest = name.mid(drive.size());
    qsizetype last = rest.lastIndexOf(sep);
    QString folder = rest.left(last + 1);
    const QString file = rest.mid(last + 1);

    while ((drive + folder + file).size() > max && (!drive.isEmpty() || !folder.isEmpty())) {
        // Only "..." is left of the folders: the drive is dropped next.
        if (folder == sep + dots) {
            drive.clear();
            folder = dots;
            continue;
        }
        if (folder.isEmpty()) {
            drive.clear();
            continue;
        }
        // the first folder gives way to "..."
        bool lead = folder.startsWith(sep);
        if (lead)
            folder.remove(0, 1);
        if (folder.startsWith(dots))
            folder.remove(0, dots.size());
        qsizetype cut = folder.indexOf(sep);
        if (cut < 0) {
            folder.clear();  // nothing left to shorten: the folder part goes
            continue;
        }
        folder = dots + folder.mid(cut + 1);
        if (lead)
            folder.prepend(sep);
    }
    return drive + folder + file;
}

void TMsgform::CancelBtnClick()
{
    // OnCancel runs before close(), which triggers closeEvent and its save.
    Raise(OnCancel);
    close();
}

void TMsgform::OKBtnClick()
{
    // hide() sends no close event, so OK saves neither geometry nor ini items.
    hide();
}

void TMsgform::CopyClick()
{
    // Copies the whole log, not just the selection, then drops the selection.
    QGuiApplication::clipboard()->setText(Memo1->toPlainText());
    QTextCursor cursor = Memo1->textCursor();
    cursor.clearSelection();
    Memo1->setTextCursor(cursor);
}

void TMsgform::showEvent(QShowEvent* e)
{
    CancelBtn->setEnabled(true);
    QDialog::showEvent(e);
}

void TMsgform::closeEvent(QCloseEvent* e)
{
    iniOut_->Save();
    WriteBytes("Msgform", saveGeometry());
    // QDialog::closeEvent is not called, so closing from the title bar saves settings but does not
    // raise OnCancel.
    e->accept();
}

void TMsgform::reject()
{
    // Escape arrives here and acts as Cancel.
    CancelBtnClick();
}

}  // namespace movrel
