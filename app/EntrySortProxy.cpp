/*
 * Sorts the entry list by the keys the model gives under its sort role. Dates, times and 64-bit
 * numbers compare by value, and texts compare as numbers or by locale. Equal keys fall back to the
 * source row.
 */
#include "EntrySortProxy.h"

#include "EntryModel.h"

#include <QDate>
#include <QTime>

namespace movrel {

TEntrySortProxy::TEntrySortProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(TEntryModel::SortRole);
    // With dynamic sorting on, rows added to or changed in the source are placed again at once.
    setDynamicSortFilter(true);
}

bool TEntrySortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    QVariant a = left.data(TEntryModel::SortRole), b = right.data(TEntryModel::SortRole);
    int order = 0;
    switch (a.typeId()) {
    case QMetaType::QDate: order = a.toDate() < b.toDate() ? -1 : (b.toDate() < a.toDate() ? 1 : 0); break;
    case QMetaType::QTime: order = a.toTime() < b.toTime() ? -1 : (b.toTime() < a.toTime() ? 1 : 0); break;
    case QMetaType::LongLong: order = a.toLongLong() < b.toLongLong() ? -1 : (a.toLongLong() > b.toLongLong() ? 1 : 0); break;
    default: {
        // texts that both read as numbers ("10" and "9" as names) compare as numbers
        const QString x = a.toString(), y = b.toString();
        bool xNumber = false, yNumber = false;
        const double dx = x.trimmed().toDouble(&xNumber), dy = y.trimmed().toDouble(&yNumber);
        // Example: "10" and "9" both parse, and 9 < 10 puts "9" first. "a10" and "a9" do not
        // parse, so localeAwareCompare decides them.
        if (xNumber && yNumber)
            order = dx < dy ? -1 : (dy < dx ? 1 : 0);
        else
            order = QString::localeAwareCompare(x, y);
        break;
    }
    }
    if (order != 0)
        return order < 0;
    // lessThan gets source indexes, so equal keys keep their model order and the sort is the same
    // each time.
    return left.row() < right.row();
}

}  // namespace movrel
