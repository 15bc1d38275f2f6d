/*
 * Presents the entry rows as a flat table of TEntryRow::ColumnCount columns, one row per engine
 * entry in the engine's order. Each row carries its display texts ready-made, its icon, and typed
 * keys that SortRole returns, so dates, times, sizes and ratios compare by value rather than as
 * text. SetRows swaps the whole list in one reset.
 */
#include "EntryModel.h"

namespace movrel {

namespace {

const char* const kCaptions[TEntryRow::ColumnCount] = {"Filename", "Date", "Time", "Type",
                                                         "Size",     "Packed", "Path", "Ratio"};

}  // namespace

TEntryModel::TEntryModel(QObject* parent) : QAbstractTableModel(parent) {}

void TEntryModel::SetRows(QList<TEntryRow> rows)
{
    // This is a reset, not row inserts: views drop every index, and persistent ones such as the
    // list's hot item become invalid.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TEntryModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, which this flat table does not have.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TEntryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TEntryRow::ColumnCount;
}

QVariant TEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const TEntryRow& row = rows_[index.row()];
    int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return row.Text[column];
    case Qt::DecorationRole:
        // Only the Filename column carries the icon.
        return column == TEntryRow::Filename ? QVariant(row.Icon) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == TEntryRow::Size || column == TEntryRow::Packed || column == TEntryRow::Ratio)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case SortRole:
        switch (column) {
        case TEntryRow::Date: return row.DateKey;
        case TEntryRow::Time: return row.TimeKey;
        // Sizes are returned as qint64 so that, say, 9 sorts before 10, not after it as text
        // would.
        case TEntryRow::Size: return qint64(row.SizeKey);
        case TEntryRow::Packed: return qint64(row.PackedKey);
        case TEntryRow::Ratio: return qint64(row.RatioKey);
        // Filename, Type and Path sort by their shown text.
        default: return row.Text[column];
        }
    default:
        return {};
    }
}

QVariant TEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= TEntryRow::ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kCaptions[section]);
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return {};
}

Qt::ItemFlags TEntryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // never editable in place; draggable, so that a press on a selected
    // row keeps the selection for dragging entries out (TListDragDrop)
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

}  // namespace movrel
