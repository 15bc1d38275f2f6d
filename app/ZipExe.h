// TZIPEXE ("Create Self-Extracting ZIP"): turns the open archive into a
// self-extracting program for one of five platforms through TMovrelSFX.
// "Win32 Enh." and "Linux" write the stub, the configuration block made of
// the dialog's texts and options, and the archive; "Win32 Std.", "Win16"
// and "DOS" the stub and the archive only, so their options are disabled.
// The eight choices are kept between runs ("SFXPlatform" and the rest);
// "Create &EXE" keeps them too. A successful build is confirmed in a
// message box; MakeSFX's own errors are its own message boxes.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace movrel {

class TEngineUi;
class TIniOut;
class TRadioGroup;

class TZIPEXE : public QDialog {
    Q_OBJECT
public:
    // ui answers MakeSFX's message boxes and shows its busy cursor.
    TZIPEXE(const QString& archive, TEngineUi* ui, QWidget* parent = nullptr);
    ~TZIPEXE() override;

    // The stub folder handed to TMovrelSFX: $MOVREL_SFX_DIR, else the
    // build tree's sfx/ beside the program's folder. The program's own
    // folder and the install location are searched by TMovrelSFX itself.
    static QString StubDir();

    // The file the last "Create &EXE" made; empty when none.
    QString CreatedFile() const { return created_; }

    // ---- commands ----
    void RadioGroup1Click();  // the platform: the options follow it
    void BitBtn3Click();      // "Create &EXE"

    QTabWidget* PageControl1;
    QLineEdit* CaptionEdit;
    QLineEdit* DirectoryEdit;
    QLineEdit* CommandEdit;
    QLabel* PlusLabel1;
    TRadioGroup* RadioGroup1;
    TRadioGroup* DfltOverWriteGrp;
    QCheckBox* CmdLineCB;
    QCheckBox* FileListCB;
    QCheckBox* HideOverwriteCB;
    QPushButton* Button1;  // "Help"
    QPushButton* BitBtn3;  // "Create &EXE"
    QPushButton* BitBtn2;  // "Cancel"

signals:
    void HelpRequested(int context);

private:
    QWidget* MakeGeneralPage();
    QWidget* MakeAdvancedPage();

    QString archive_;
    TEngineUi* ui_;
    TIniOut* iniOut_;
    QString created_;
};

}  // namespace movrel
