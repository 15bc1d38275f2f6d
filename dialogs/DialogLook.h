// The look shared by the small dialogs: a fixed border at least as large as
// the dialog's design size, and bold or emphasised label text.
#pragma once

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace movrel {

// Fixes the dialog's size: its layout's size, at least width x height.
inline void FixDialogSize(QDialog* dialog, int width, int height)
{
    dialog->adjustSize();
    dialog->setFixedSize(dialog->sizeHint().expandedTo(QSize(width, height)));
}

// Lays out a small dialog: body above a right-aligned row of OK (the
// default button) and Cancel, named OKBtn and CancelBtn and wired to accept
// and reject.
inline void LayOutWithOkCancel(QDialog* dialog, QWidget* body, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(body);
    layout->addLayout(buttons);
}

inline QLabel* BoldLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace movrel
