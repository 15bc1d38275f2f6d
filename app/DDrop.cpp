/*
 * Builds the drop-confirmation dialog, reads its kept answers and saves them back. The constructor
 * lays out three radio buttons and the don't-ask box in one group. It then has TIniOut load the
 * kept states, and it enables Add only when an archive is open. The destructor has TIniOut save
 * the states again. Choice reads the buttons of a shown dialog, while StoredChoice and
 * StoredDontAsk read the kept values without making a dialog. Cancel, Escape and the close box all
 * end in BitBtn2Click, which rewrites the answer to Ignore and clears the box before closing, so
 * that is what gets saved.
 */
#include "DDrop.h"

#include "DialogLook.h"
#include "IniOut.h"
#include "Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace movrel {

namespace {

// A kept check box: "1" (or a text beginning with T or Y) is checked.
bool StoredChecked(const char* name)
{
    // Only the first character counts: "1", "Yes" or "true" are checked, while "0", "No" or an
    // empty text are not; the empty test keeps text[0] from being read on an empty string.
    const QString text = ReadString(name);
    return !text.isEmpty() && QStringLiteral("1TtYy").contains(text[0]);
}

}  // namespace

TDragDrop::TDragDrop(bool archiveOpen, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DragDrop"));
    setWindowTitle(QStringLiteral("Confirm Action"));

    auto* group = new QGroupBox(QStringLiteral(" Drag and Drop Options "));
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    auto* text = new QLabel(QStringLiteral("<font color=\"#000080\">You have drag and dropped files from an external "
                                           "application.</font> What do you wish to do with the dropped files?"));
    text->setWordWrap(true);
    RadioButton1 = new QRadioButton(QStringLiteral("Open First Selected ZIP File"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // Open stands checked until the kept states are loaded at the end of the constructor.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Add Selected File(s) to ZIP"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(QStringLiteral("Ignore the Dropped Files"));
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    CheckBox1 = new QCheckBox(QStringLiteral("Do not ask again (hold Shift while dropping to be asked)"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    QFont normal = font();
    normal.setBold(false);  // set explicitly, so that the bold group title does not pass on
    for (QWidget* w : std::initializer_list<QWidget*>{text, RadioButton1, RadioButton2, RadioButton3, CheckBox1})
        w->setFont(normal);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(text);
    inner->addWidget(RadioButton1);
    inner->addWidget(RadioButton2);
    inner->addWidget(RadioButton3);
    inner->addWidget(CheckBox1);

    BitBtn1 = new QPushButton(QStringLiteral("&OK"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("&Cancel"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Only OK is a default button, so Enter in the dialog presses OK, never Cancel.
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    iniOut_ = new TIniOut(this);
    iniOut_->SetRegistryRoot(LOCAL_MACHINE);
    iniOut_->SetItems(ItemLines("DragDrop"));
    iniOut_->Load();
    // "Add" stays chosen when it was, even where it cannot be taken now
    RadioButton2->setEnabled(archiveOpen);
    FixDialogSize(this, 333, 174);
}

// The body runs before QObject deletes the children, so iniOut_ and the buttons whose states it
// saves still exist here.
TDragDrop::~TDragDrop()
{
    iniOut_->Save();
}

TDragDrop::TChoice TDragDrop::Choice() const
{
    // When neither of the first two is checked the answer is Ignore, so a dialog with no button
    // checked also answers Ignore.
    return RadioButton1->isChecked() ? OpenFirst : RadioButton2->isChecked() ? AddSelected : Ignore;
}

TDragDrop::TChoice TDragDrop::StoredChoice()
{
    // Add is tested before Ignore, so if both are kept as checked Add wins; with neither, the
    // answer is Open.
    if (StoredChecked("DDAddSelected"))
        return AddSelected;
    if (StoredChecked("DDIgnore"))
        return Ignore;
    return OpenFirst;
}

bool TDragDrop::StoredDontAsk()
{
    return StoredChecked("DDDontAsk");
}

void TDragDrop::BitBtn1Click()
{
    accept();
}

void TDragDrop::BitBtn2Click()
{
    // Set before closing so that the state the destructor saves is Ignore with asking left on; the
    // next drop then shows the dialog again.
    RadioButton3->setChecked(true);
    CheckBox1->setChecked(false);
    // The base reject is called by name: the override below calls this method, so an unqualified
    // reject() would loop forever.
    QDialog::reject();
}

void TDragDrop::reject()
{
    BitBtn2Click();
}

}  // namespace movrel
