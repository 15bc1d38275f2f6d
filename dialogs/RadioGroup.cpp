/*
 * Builds a titled group box of radio buttons held in one exclusive QButtonGroup, where each
 * button's id is its item index. ItemIndex and SetItemIndex go through that group's checked id,
 * and each click on a button is re-emitted as Clicked with its index.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace movrel {

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this))
{
    auto* grid = new QGridLayout(this);
    // Rows per column, rounded up: 5 items in 2 columns give 3 rows, so item 3 lands in row 0 of
    // column 1. Zero or fewer columns put every item in one column.
    int rows = columns > 0 ? (int(items.size()) + columns - 1) / columns : int(items.size());
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(QStringLiteral("Item%1").arg(i));
        group_->addButton(b, i);
        buttons_ << b;
        // filled column by column, so the items read downwards in order
        grid->addWidget(b, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : i);
    }
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

int TRadioGroup::ItemIndex() const
{
    // -1 when no button is checked.
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // QList::value gives a null pointer for an index out of range, which falls through to clearing
    // every button.
    if (QRadioButton* b = buttons_.value(index)) {
        b->setChecked(true);
        return;
    }
    // exclusive groups refuse to uncheck their last button
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_)
        b->setChecked(false);
    group_->setExclusive(true);
}

}  // namespace movrel
