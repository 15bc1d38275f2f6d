#include "EntryDelegate.h"

#include "EntryList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace movrel {

TEntryDelegate::TEntryDelegate(TEntryList* list) : QStyledItemDelegate(list), list_(list) {}

void TEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    const TEntryList::TExtendedStyles styles = list_->ExtendedStyles();
    // Only the report view has cells beside the caption; in the other
    // views an item is its caption, so the whole item is selected anyway.
    const bool report = list_->ViewStyle() == TEntryList::vsReport;
    if (report && !(styles & TEntryList::lvxFullRowSelect) && index.column() != 0)
        opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    const bool hot = opt.state & QStyle::State_MouseOver;
    if ((hot && (styles & TEntryList::lvxUnderlineHot)) || (!hot && (styles & TEntryList::lvxUnderlineCold)))
        opt.font.setUnderline(true);
    opt.state &= ~QStyle::State_MouseOver;  // the styles below draw the hot item, not the widget style
    if (hot && (styles & TEntryList::lvxTrackSelect) && !(opt.state & QStyle::State_Selected)) {
        QColor tint = opt.palette.color(QPalette::Highlight);
        tint.setAlpha(70);
        painter->fillRect(opt.rect, tint);
    }
    QStyledItemDelegate::paint(painter, opt, index);
    if (styles & TEntryList::lvxGridLines) {
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        if (report) {
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        } else {
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));  // each item in its own cell
        }
        painter->restore();
    }
}

QSize TEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (auto* view = qobject_cast<const QListView*>(option.widget); view && view->gridSize().isValid())
        size.setWidth(std::min(size.width(), view->gridSize().width() - 4));
    return size;
}

bool TEntryDelegate::TextIsCut(const QAbstractItemView* view, const QStyleOptionViewItem& opt)
{
    if (opt.text.isEmpty() || !(opt.features & QStyleOptionViewItem::HasDisplay))
        return false;
    const QStyle* style = view->style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
    // the style leaves a margin on each side of the text
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    text.adjust(margin, 0, -margin, 0);
    const QFontMetrics metrics(opt.font);
    // as the style draws it: a line longer than the room is elided (a pixel
    // of rounding either way is no cut)
    if (!(opt.features & QStyleOptionViewItem::WrapText))
        return metrics.horizontalAdvance(opt.text) > text.width() + 1;
    QRect needed = metrics.boundingRect(QRect(0, 0, text.width(), 100000), Qt::TextWordWrap | Qt::AlignHCenter, opt.text);
    // a word longer than the line is broken, and then the lines need more height
    return needed.height() > text.height() || needed.width() > text.width();
}

bool TEntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !view || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (TextIsCut(view, opt)) {
        QToolTip::showText(event->globalPos(), opt.text, view->viewport(), view->visualRect(index));
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

}  // namespace movrel
