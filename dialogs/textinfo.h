// TInfoTextFrm ("File Info"): facts of the edited file in five lines: its
// full path, its folder, its extension, its last-write date and time, and
// its size in bytes. The two path lines are shortened in the middle with
// an ellipsis to fit their labels.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

namespace movrel {

class TInfoTextFrm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoTextFrm(const QString& path, QWidget* parent = nullptr);

    // The five value texts before shortening: path; folder (up to and
    // including the last "/"); " " + extension with its dot (" " alone
    // without one); date and time in the locale's short format; size +
    // " bytes".
    static QStringList Values(const QString& path);

    QLabel* FilenameValue;
    QLabel* PathValue;
    QLabel* ExtensionValue;
    QLabel* DateValue;
    QLabel* SizeValue;
    QPushButton* OKBtn;
};

}  // namespace movrel
