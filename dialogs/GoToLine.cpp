/*
 * A modal prompt for a line number, limited to 1 to 1000000 and read back through Line. TIniOut
 * restores the number when the dialog is built and stores it only on OK, so Cancel leaves the
 * stored number as it was.
 */
#include "GoToLine.h"

#include "IniOut.h"
#include "Settings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace movrel {

TGTLine::TGTLine(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GTLine"));
    setWindowTitle(QStringLiteral("Go To Line"));

    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(1, 1000000);
    SpinEdit1->setValue(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Line:"), SpinEdit1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Load runs after SpinEdit1 has its start value of 1, so a stored number replaces that 1, and
    // selectAll marks whichever number is shown.
    iniOut_ = new TIniOut(this);
    iniOut_->SetRegistryRoot(CURRENT_USER);
    iniOut_->SetItems(ItemLines("GTLine"));
    iniOut_->Load();
    SpinEdit1->selectAll();
}

int TGTLine::Line() const
{
    return SpinEdit1->value();
}

void TGTLine::OKBtnClick()
{
    // Commits text typed but not yet taken by the spin box, so value() and the saved number match
    // what is shown.
    SpinEdit1->interpretText();
    iniOut_->Save();
    accept();
}

}  // namespace movrel
