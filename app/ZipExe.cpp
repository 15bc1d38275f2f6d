/*
 * Builds the two-tab dialog, restores its saved choices, and on "Create &EXE" hands the archive
 * and those choices to a TMovrelSFX and reports the result. The constructor makes every widget
 * first, then has TIniOut load the saved values, then calls RadioGroup1Click so the enabled
 * options match the loaded platform. BitBtn3Click fills created_, which CreatedFile reads after
 * the dialog has closed.
 */
#include "ZipExe.h"

#include "DialogLook.h"
#include "IniOut.h"
#include "MovrelSFX.h"
#include "RadioGroup.h"
#include "Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace movrel {

namespace {

QLineEdit* NamedEdit(const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QCheckBox* NamedCheck(const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Turns MakeSFX's negative result codes into the end of the error sentence; any code not listed,
// e.g. -4, reads "error -4".
QString FailureText(int code)
{
    switch (code) {
    case -1: return QStringLiteral("the file cannot be created");
    case -2: return QStringLiteral("the file cannot be written");
    case -3: return QStringLiteral("the stub or the archive cannot be read");
    case -9: return QStringLiteral("the file came out with the wrong size");
    default: return QStringLiteral("error %1").arg(code);
    }
}

}  // namespace

TZIPEXE::TZIPEXE(const QString& archive, TEngineUi* ui, QWidget* parent) : QDialog(parent), archive_(archive), ui_(ui)
{
    setObjectName(QStringLiteral("ZIPEXE"));
    setWindowTitle(QStringLiteral("Create Self-Extracting ZIP"));

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(MakeGeneralPage(), QStringLiteral("General"));
    PageControl1->addTab(MakeAdvancedPage(), QStringLiteral("Advanced"));

    Button1 = new QPushButton(QStringLiteral("Help"));
    Button1->setObjectName(QStringLiteral("Button1"));
    // Only "Create &EXE" is the default button, so Enter in a text field starts the build; with
    // autoDefault off, Help and Cancel do not take that role when they get focus.
    Button1->setAutoDefault(false);
    BitBtn3 = new QPushButton(QStringLiteral("Create &EXE"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    // 130 is the help context the dialog's owner receives through HelpRequested; the dialog itself
    // only emits the signal.
    connect(Button1, &QPushButton::clicked, this, [this] { emit HelpRequested(130); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    // Load comes after both pages are built, so the widgets whose choices are kept exist when it
    // runs; RadioGroup1Click follows it so the enabled state matches the loaded platform rather
    // than the default index 0.
    iniOut_ = new TIniOut(this);
    iniOut_->SetRegistryRoot(CURRENT_USER);
    iniOut_->SetItems(ItemLines("ZIPEXE"));
    iniOut_->Load();
    RadioGroup1Click();
    FixDialogSize(this, 477, 321);
}

TZIPEXE::~TZIPEXE()
{
    // Saving here also keeps the choices when the dialog is cancelled or closed without a build.
    iniOut_->Save();
}

QWidget* TZIPEXE::MakeGeneralPage()
{
    auto* page = new QWidget;
    CaptionEdit = NamedEdit("CaptionEdit");
    DirectoryEdit = NamedEdit("DirectoryEdit");
    CommandEdit = NamedEdit("CommandEdit");
    PlusLabel1 = new QLabel(QStringLiteral(
        "Special Command Line Symbols:<br>"
        "A vertical bar '|' separates the program name from the argument list<br>"
        "The following example runs notepad to display readme.txt in extract dir:<br>"
        "<b><font color=\"#000080\">notepad|&gt;&lt;readme.txt</font></b>"));
    PlusLabel1->setObjectName(QStringLiteral("PlusLabel1"));
    PlusLabel1->setAlignment(Qt::AlignCenter);
    PlusLabel1->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Caption of the Self Extracting Archive Program:")));
    layout->addWidget(CaptionEdit);
    layout->addWidget(new QLabel(QStringLiteral(
        "Default Extract Directory on User's Computer\n(if '><' then the temporary directory will be used):")));
    layout->addWidget(DirectoryEdit);
    layout->addWidget(new QLabel(QStringLiteral("Command Line to Execute After Extraction:")));
    layout->addWidget(CommandEdit);
    layout->addWidget(PlusLabel1);
    layout->addStretch();
    return page;
}

QWidget* TZIPEXE::MakeAdvancedPage()
{
    auto* page = new QWidget;
    // The chosen index is cast straight to TSfxPlatform in RadioGroup1Click and BitBtn3Click, so
    // these five texts must stay in that enum's order.
    RadioGroup1 = new TRadioGroup(QStringLiteral(" Platform: "),
                                  {QStringLiteral("Win32 Enh."), QStringLiteral("Win32 Std."), QStringLiteral("Win16"),
                                   QStringLiteral("DOS"), QStringLiteral("Linux")},
                                  2);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // Defaults that hold until saved choices are loaded: Win32 Enh. here, and Ask User for the
    // overwrite group.
    RadioGroup1->SetItemIndex(0);
    connect(RadioGroup1, &TRadioGroup::Clicked, this, [this] { RadioGroup1Click(); });

    auto* options = new QGroupBox(QStringLiteral(" Options: "));
    options->setObjectName(QStringLiteral("GroupBox1"));
    QFont bold = options->font();
    bold.setBold(true);
    options->setFont(bold);
    DfltOverWriteGrp = new TRadioGroup(QStringLiteral("Overwrite:"),
                                       {QStringLiteral("Ask User"), QStringLiteral("Always Overwrite"),
                                        QStringLiteral("Skip extraction")},
                                       1);
    DfltOverWriteGrp->setObjectName(QStringLiteral("DfltOverWriteGrp"));
    DfltOverWriteGrp->SetItemIndex(0);
    CmdLineCB = NamedCheck("CmdLineCB", QStringLiteral("Allow User to avoid running the command line"));
    FileListCB = NamedCheck("FileListCB", QStringLiteral("Allow User to modify the file list to be extracted"));
    HideOverwriteCB = NamedCheck("HideOverwriteCB", QStringLiteral("Hide the Overwrite Action group box at run time"));
    // Taken from the dialog, not from the group box, whose font is now bold.
    QFont normal = font();
    normal.setBold(false);  // set explicitly, so that the bold group title does not pass on
    for (QWidget* w : std::initializer_list<QWidget*>{DfltOverWriteGrp, CmdLineCB, FileListCB, HideOverwriteCB})
        w->setFont(normal);
    auto* inner = new QVBoxLayout(options);
    inner->addWidget(DfltOverWriteGrp);
    inner->addWidget(CmdLineCB);
    inner->addWidget(FileListCB);
    inner->addWidget(HideOverwriteCB);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(RadioGroup1);
    layout->addWidget(options);
    layout->addStretch();
    return page;
}

QString TZIPEXE::StubDir()
{
    // A set but empty MOVREL_SFX_DIR counts as unset. Otherwise cleanPath folds the ".." after the
    // program's folder, so a folder ending in '/', such as /opt/m/bin/, gives /opt/m/sfx; an empty
    // program folder gives an empty result.
    QByteArray env = qgetenv("MOVREL_SFX_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    QString program = QString::fromStdString(TMovrelSFX::ProgramDirectory());
    return program.isEmpty() ? QString() : QDir::cleanPath(program + QStringLiteral("../sfx"));
}

void TZIPEXE::RadioGroup1Click()
{
    // An index of -1 (nothing checked) is taken as 0. The seven widgets are switched together, so
    // none of the block's texts or options can be edited for a platform without the block.
    const bool options = SfxHasBlock(TSfxPlatform(qMax(0, RadioGroup1->ItemIndex())));
    for (QWidget* w : std::initializer_list<QWidget*>{DfltOverWriteGrp, CmdLineCB, FileListCB, HideOverwriteCB,
                                                      CaptionEdit, DirectoryEdit, CommandEdit})
        w->setEnabled(options);
}

void TZIPEXE::BitBtn3Click()
{
    // Cleared first, so CreatedFile answers empty after a run that made nothing.
    created_.clear();
    const int index = RadioGroup1->ItemIndex();
    TMovrelSFX sfx(ui_);
    // Indices outside 0..sfxLinux fall back to 0, as RadioGroup1Click does for -1.
    sfx.Platform = TSfxPlatform(index < 0 || index > sfxLinux ? 0 : index);
    sfx.SetZipFilename(archive_.toStdString());
    sfx.SFXStubDir = StubDir().toStdString();
    // For platforms without the block the options and texts are not passed at all, so TMovrelSFX
    // keeps its own values even when the fields hold text.
    if (SfxHasBlock(sfx.Platform)) {
        if (CmdLineCB->isChecked())
            sfx.SFXOptions.insert(SFXAskCmdLine);
        if (FileListCB->isChecked())
            sfx.SFXOptions.insert(SFXAskFiles);
        if (HideOverwriteCB->isChecked())
            sfx.SFXOptions.insert(SFXHideOverWriteBox);
        const int overwrite = DfltOverWriteGrp->ItemIndex();
        // Index 1 gives OvrAlways, 2 gives OvrNever, and 0 or an unchecked group (-1) gives
        // OvrConfirm.
        sfx.SFXOverWriteMode = overwrite == 1 ? OvrAlways : overwrite == 2 ? OvrNever : OvrConfirm;
        sfx.SFXCaption = CaptionEdit->text().toStdString();
        sfx.SFXDefaultDir = DirectoryEdit->text().toStdString();
        sfx.SFXCommandLine = CommandEdit->text().toStdString();
    }
    // The dialog takes no clicks or edits while MakeSFX runs, even if the engine's UI lets pending
    // events through in the meantime.
    setEnabled(false);
    const int code = sfx.MakeSFX();
    setEnabled(true);
    // Saved after each build, whatever its result.
    iniOut_->Save();

    created_ = QString::fromStdString(sfx.CreatedFile());
    // A created file decides success whatever the code is. With code 0 and no file, nothing is
    // shown; the error text works the name out again from the archive and the platform, because no
    // file exists to name.
    if (!created_.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Movrel Self-Extractor"),
                        "The self-extracting EXE: " + created_ + " was succesfully created", QMessageBox::Ok, this);
        box.exec();
    } else if (code != 0) {
        // MakeSFX reports only its checks itself; a failed write is told here
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Movrel Self-Extractor"),
                        "Error - the self-extracting file " +
                            QString::fromStdString(TMovrelSFX::OutputName(archive_.toStdString(), sfx.Platform)) +
                            " was not made: " + FailureText(code),
                        QMessageBox::Ok, this);
        box.exec();
    }
    // The dialog closes as accepted after every build, failed ones included; callers tell them
    // apart by CreatedFile.
    accept();
}

}  // namespace movrel
