// TImgView ("Movrel ImageViewer"): shows one picture extracted from the
// archive, zoomed in fixed steps, fitted to the window or at its natural
// size, and copies it to the clipboard. Closing it (or destroying it)
// deletes the file.
#pragma once

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;

namespace movrel {

class TPicBox;

class TImgView : public QDialog {
    Q_OBJECT
public:
    explicit TImgView(const QString& fileName, QWidget* parent = nullptr);
    ~TImgView() override;

    // Reads the picture (FormShow does it when it has not been done); false
    // with *error saying why when the file cannot be read.
    bool LoadPicture(QString* error = nullptr);

    QString FileName() const { return fileName_; }
    double Zoom() const;
    bool FitMark() const;
    // The picture area's size (the scroll area's viewport).
    QSize AreaSize() const;

    // min(area width / picture width, area height / picture height) - 0.08,
    // each ratio in single precision from whole pixels.
    static double FitZoom(QSize area, QSize picture);

    // ---- commands ----
    void ZoomPercent(int percent);
    void N2001Click(QAction* item);  // a percent item: its percentage is its data
    void ActualView1Click();
    void FittoWindow1Click();
    void Copy1Click();

    TPicBox* PicBox1;
    QScrollArea* ScrollBox1;
    QLabel* StatusPanel;
    QMenu* PopupMenu1;
    QAction* Close1;
    QAction* Copy1;
    QAction* ActualView1;
    QAction* FittoWindow1;
    QList<QAction*> PercentItems;  // the main menu's, in menu order

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;  // Escape

private:
    void FormShow();
    void FormClose();

    QString fileName_;
    bool loaded_ = false;
    bool shown_ = false;
    bool closed_ = false;
};

}  // namespace movrel
