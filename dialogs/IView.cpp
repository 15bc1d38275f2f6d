/*
 * Shows one picture file in a TPicBox inside a scroll area and deletes that file when the dialog
 * goes away. Zoom changes come from the fixed percent items of the View menu and the context menu,
 * from Actual View and from Fit to Window, and each ends in PicBox1->SetZoom. The picture is read
 * on the first show. Closing, Escape or destruction removes the file, and the window geometry is
 * stored on the first close only. Status tips of the menu actions go to StatusPanel.
 */
#include "IView.h"

#include "PicBox.h"
#include "PictureFile.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

namespace movrel {

namespace {

// Percentages offered under Zoom In and Zoom Out, in menu order; zoomMenus passes them element by
// element, so a changed count needs a changed list there too.
const int kZoomIn[] = {200, 300, 400, 600, 800};
const int kZoomOut[] = {75, 67, 50, 33, 25, 10};

}  // namespace

TImgView::TImgView(const QString& fileName, QWidget* parent) : QDialog(parent), fileName_(fileName)
{
    setObjectName(QStringLiteral("ImgView"));
    setWindowTitle(QStringLiteral("Movrel ImageViewer"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    PicBox1 = new TPicBox(this);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setAlignment(Qt::AlignCenter);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Button);  // the button face behind the picture
    ScrollBox1->setWidget(PicBox1);
    ScrollBox1->setContextMenuPolicy(Qt::CustomContextMenu);

    auto make = [this](const char* name, const QString& caption, const QString& hint) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setStatusTip(hint);
        return a;
    };
    Close1 = make("Close1", QStringLiteral("&Close"), QStringLiteral("Close"));
    connect(Close1, &QAction::triggered, this, &QWidget::close);
    Copy1 = make("Copy1", QStringLiteral("&Copy"), QStringLiteral("Copy to Clipboard"));
    Copy1->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
    ActualView1 = make("ActualView1", QStringLiteral("Actual View (1:1)"), QStringLiteral("Actual View (1:1)"));
    connect(ActualView1, &QAction::triggered, this, [this] { ActualView1Click(); });
    FittoWindow1 = make("FittoWindow1", QStringLiteral("Fit to Window"), QStringLiteral("Fit Image to Window"));
    FittoWindow1->setCheckable(true);
    connect(FittoWindow1, &QAction::triggered, this, [this] { FittoWindow1Click(); });

    // the percent items of one menu: each carries its percentage
    auto percents = [this](QMenu* menu, const char* prefix, std::initializer_list<int> values, bool keep) {
        for (int p : values) {
            QAction* a = menu->addAction(QString::number(p) + '%');
            a->setObjectName(QString::fromLatin1(prefix) + QString::number(p));
            // The percentage travels in the action's data, so one handler, N2001Click, serves
            // every percent item of both menus; 33 becomes a zoom of 0.33.
            a->setData(p);
            connect(a, &QAction::triggered, this, [this, a] { N2001Click(a); });
            // Only the main menu's items (keep true) are collected, so PercentItems holds its five
            // Zoom In items, then its six Zoom Out items, and not the context menu's copies.
            if (keep)
                PercentItems << a;
        }
    };
    auto zoomMenus = [&](QMenu* parent, const char* prefix, bool keep) {
        QMenu* in = parent->addMenu(QStringLiteral("Zoom In"));
        in->setObjectName(QString::fromLatin1(prefix) + "ZoomIn");
        percents(in, prefix, {kZoomIn[0], kZoomIn[1], kZoomIn[2], kZoomIn[3], kZoomIn[4]}, keep);
        QMenu* out = parent->addMenu(QStringLiteral("Zoom Out"));
        out->setObjectName(QString::fromLatin1(prefix) + "ZoomOut");
        percents(out, prefix, {kZoomOut[0], kZoomOut[1], kZoomOut[2], kZoomOut[3], kZoomOut[4], kZoomOut[5]}, keep);
    };

    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(Close1);
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(Copy1);
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    zoomMenus(view, "N", true);
    view->addAction(ActualView1);
    view->addSeparator();
    view->addAction(FittoWindow1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(Copy1);
    PopupMenu1->addSeparator();
    // The context menu shares the Copy1 and ActualView1 actions with the main menu but gets its
    // own percent actions, named with the P prefix instead of N.
    zoomMenus(PopupMenu1, "P", false);
    PopupMenu1->addAction(ActualView1);
    connect(ScrollBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ScrollBox1->mapToGlobal(at)); });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setMinimumWidth(50);
    status->addWidget(StatusPanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(bar);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(status);

    resize(546, 382);
    // restoreGeometry fails when nothing usable is stored; the window then keeps the 546 by 382
    // size set above and is centred on the primary screen's available area.
    if (!restoreGeometry(ReadBytes("ImgView"))) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

TImgView::~TImgView()
{
    // The file is removed here only when FormClose never ran, as when the dialog is deleted
    // without being closed.
    if (!closed_)
        QFile::remove(fileName_);
}

bool TImgView::LoadPicture(QString* error)
{
    QString why;
    QImage image = ReadPicture(fileName_, &why);
    if (image.isNull()) {
        if (error)
            *error = why;
        // On failure loaded_ stays false, and error is written only when the caller passed a
        // pointer.
        return false;
    }
    PicBox1->SetPicture(image);
    loaded_ = true;
    return true;
}

double TImgView::Zoom() const
{
    return PicBox1->Zoom();
}

bool TImgView::FitMark() const
{
    return FittoWindow1->isChecked();
}

QSize TImgView::AreaSize() const
{
    return ScrollBox1->viewport()->size();
}

double TImgView::FitZoom(QSize area, QSize picture)
{
    // A null or empty picture gives nothing to divide by; 1.0 leaves it at its natural scale.
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1.0;
    float wide = float(area.width()) / float(picture.width());
    float high = float(area.height()) / float(picture.height());
    // Example: area 800x600 and picture 1600x1000 give 0.5 and 0.6, so 0.5 and a zoom of 0.42;
    // area 100x100 and picture 1000x1000 give 0.1, below 0.16, so 0.05.
    double ratio = double(std::min(wide, high));
    // the margin taken off may not make the picture vanish: below a ratio
    // of 0.16 half the ratio is taken (the same 0.08 at 0.16)
    return ratio > 0.16 ? ratio - 0.08 : ratio / 2;
}

void TImgView::ZoomPercent(int percent)
{
    PicBox1->SetZoom(percent / 100.0);
}

void TImgView::N2001Click(QAction* item)
{
    ZoomPercent(item->data().toInt());
}

void TImgView::ActualView1Click()
{
    ZoomPercent(100);
}

// Turning the mark off returns to 1:1 whatever percent was in force before fitting.
void TImgView::FittoWindow1Click()
{
    // the action's own mark was flipped by the click
    if (FittoWindow1->isChecked())
        PicBox1->SetZoom(FitZoom(AreaSize(), PicBox1->Picture().size()));
    else
        PicBox1->SetZoom(1.0);
}

void TImgView::Copy1Click()
{
    if (!PicBox1->Picture().isNull())
        QApplication::clipboard()->setImage(PicBox1->Picture());
}

void TImgView::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // shown_ limits FormShow to the first show, so showing the dialog again after hiding it
    // neither reloads the picture nor repeats an error box.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TImgView::FormShow()
{
    QString error;
    if (!loaded_ && !LoadPicture(&error)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Movrel"),
                        "Error - cannot show " + fileName_ + ": " + error, QMessageBox::Ok, this);
        box.exec();
    }
    setWindowTitle("Movrel ImageViewer - [" + fileName_ + "]");
}

void TImgView::closeEvent(QCloseEvent* e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void TImgView::reject()
{
    FormClose();
    QDialog::reject();
}

void TImgView::FormClose()
{
    // FormClose can be reached from both closeEvent and reject; closed_ keeps the file removal and
    // the geometry save to the first call.
    if (!closed_) {
        QFile::remove(fileName_);
        closed_ = true;
        WriteBytes("ImgView", saveGeometry());
    }
    // Zoom and the fit mark are reset on every call, so a dialog shown again starts at 1:1 without
    // fitting.
    PicBox1->SetZoom(1.0);
    FittoWindow1->setChecked(false);
}

bool TImgView::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        StatusPanel->setText(static_cast<QStatusTipEvent*>(e)->tip());
        // Returning true keeps the base class from handling the tip; its text replaces the panel's
        // text.
        return true;
    }
    return QDialog::event(e);
}

}  // namespace movrel
