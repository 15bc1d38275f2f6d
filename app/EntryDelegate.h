// TEntryDelegate: draws the cells of the entry list in every view style with
// the list's extended styles (grid lines, caption-only or full-row
// selection, the hot item highlighted or underlined), and shows a caption
// that does not fit its cell whole in a tooltip.
#pragma once

#include <QStyledItemDelegate>

namespace movrel {

class TEntryList;

class TEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TEntryDelegate(TEntryList* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // In the icon and list views an item is no wider than its cell of the
    // grid: a longer name is cut there, not drawn over its neighbour.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the cell's text is cut off (elided, or wrapped past its
    // height) when drawn in view with opt, made by initStyleOption.
    static bool TextIsCut(const QAbstractItemView* view, const QStyleOptionViewItem& opt);

private:
    TEntryList* list_;
};

}  // namespace movrel
