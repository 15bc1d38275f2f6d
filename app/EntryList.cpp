/*
 * Shows the engine's entries in one widget that switches between a tree view and a list view. A
 * stack holds both views, and both show one sorting proxy over the model and share one selection
 * model. The view style only picks the page and, for the list view, its grid. Double-clicks,
 * context menus and selection changes from either view come out as the list's own signals, with
 * proxy rows mapped back to engine indices. Hot tracking runs through a single-shot timer started
 * when an item is entered and cleared when the mouse leaves or reaches empty space. Sort state,
 * column widths and column order are read from and written to the report header.
 */
#include "EntryList.h"

#include "EntryDelegate.h"
#include "EntryModel.h"
#include "EntrySortProxy.h"

#include <QEvent>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace movrel {

namespace {

// The hot-track scroll bars: a flat bar without arrows, its handle a plain
// block in the palette's colours.
const char* const kFlatScrollBars =
    "QScrollBar { border: none; background: palette(base); margin: 0; }"
    "QScrollBar:vertical { width: 10px; } QScrollBar:horizontal { height: 10px; }"
    "QScrollBar::handle { background: palette(mid); border: none; }"
    "QScrollBar::handle:hover { background: palette(dark); }"
    "QScrollBar::handle:vertical { min-height: 24px; } QScrollBar::handle:horizontal { min-width: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

// How long the mouse rests on an item before hot tracking selects it.
constexpr int kHoverSelectMs = 500;

}  // namespace

TEntryList::TEntryList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LMDListBox1"));
    setStatusTip(QStringLiteral("Movrel"));

    model_ = new TEntryModel(this);
    // Both views show the proxy, so every view row is a proxy row and engine indices come from
    // mapping it back to model_.
    proxy_ = new TEntrySortProxy(this);
    proxy_->setSourceModel(model_);

    report_ = new QTreeView(this);
    report_->setObjectName(QStringLiteral("ReportView"));
    report_->setModel(proxy_);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setUniformRowHeights(true);
    report_->setAllColumnsShowFocus(true);
    report_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    report_->setSelectionBehavior(QAbstractItemView::SelectRows);
    report_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    report_->setContextMenuPolicy(Qt::CustomContextMenu);
    report_->header()->setSectionsMovable(true);
    report_->header()->setSortIndicatorShown(true);
    report_->header()->setStretchLastSection(false);
    report_->setSortingEnabled(true);
    report_->sortByColumn(0, Qt::AscendingOrder);
    // Starting widths in pixels, by column number in TEntryRow order.
    const int widths[TEntryRow::ColumnCount] = {170, 90, 70, 160, 70, 70, 110, 50};
    for (int c = 0; c < TEntryRow::ColumnCount; ++c)
        report_->header()->resizeSection(c, widths[c]);

    icons_ = new QListView(this);
    icons_->setObjectName(QStringLiteral("IconView"));
    icons_->setModel(proxy_);
    // One selection model serves both views, so a selection survives a change of view style, and
    // both Selection() and the selectionChanged hookup below cover both views.
    icons_->setSelectionModel(report_->selectionModel());
    icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    icons_->setContextMenuPolicy(Qt::CustomContextMenu);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setMovement(QListView::Static);

    stack_ = new QStackedWidget(this);
    stack_->addWidget(report_);
    stack_->addWidget(icons_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    hoverTimer_ = new QTimer(this);
    hoverTimer_->setSingleShot(true);
    hoverTimer_->setInterval(kHoverSelectMs);
    connect(hoverTimer_, &QTimer::timeout, this, &TEntryList::SelectHotItem);
    auto* delegate = new TEntryDelegate(this);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        view->setItemDelegate(delegate);
        view->setMouseTracking(true);
        view->viewport()->setAttribute(Qt::WA_Hover);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
            // Column 0 stands for the row whatever cell the mouse is on, and it is the index
            // SelectHotItem selects; each entered restarts the timer, so it fires only after 500
            // ms without entering another cell.
            hot_ = QPersistentModelIndex(index.siblingAtColumn(0));
            if (extended_ & lvxTrackSelect)
                hoverTimer_->start();
        });
        connect(view, &QAbstractItemView::viewportEntered, this, [this] {
            // The mouse is over empty viewport space: nothing is hot and a pending select is
            // dropped.
            hot_ = QPersistentModelIndex();
            hoverTimer_->stop();
        });
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { emit RowActivated(proxy_->mapToSource(index).row()); });
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { emit ContextMenuAt(view->viewport()->mapToGlobal(pos)); });
    }
    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit SelectionChanged(); });
    SetViewStyle(vsReport);
}

void TEntryList::SetViewStyle(TViewStyle style)
{
    // Stored first so that CurrentView and the delegate, which reads ViewStyle when it paints,
    // already see the new style.
    style_ = style;
    if (style == vsReport) {
        stack_->setCurrentWidget(report_);
        return;
    }
    // Every item has the cell of the grid: a name longer than the cell is
    // wrapped (large icons) or elided, and its tooltip shows it whole.
    switch (style) {
    case vsIcon:
        icons_->setViewMode(QListView::IconMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setIconSize(QSize(32, 32));
        // A 100 x 76 cell holds the 32-pixel icon with wrapped caption lines beneath it; the
        // delegate's sizeHint keeps each item at most 96 pixels wide.
        icons_->setGridSize(QSize(100, 76));
        icons_->setWordWrap(true);
        icons_->setTextElideMode(Qt::ElideRight);
        break;
    case vsSmallIcon:
        // Small icons run left to right across rows, one 170 x 22 cell each, with names elided.
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(QSize(170, 22));
        icons_->setWordWrap(false);
        icons_->setTextElideMode(Qt::ElideRight);
        break;
    case vsList:
    case vsReport:
        icons_->setViewMode(QListView::ListMode);
        // The list flows top to bottom and, with the wrapping set below, starts a new column when
        // the height is filled.
        icons_->setFlow(QListView::TopToBottom);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(QSize(170, 22));
        icons_->setWordWrap(false);
        icons_->setTextElideMode(Qt::ElideRight);
        break;
    }
    icons_->setWrapping(true);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setMovement(QListView::Static);
    stack_->setCurrentWidget(icons_);
}

void TEntryList::SetExtendedStyles(TExtendedStyles styles)
{
    extended_ = styles;
    const bool flat = styles.testFlag(lvxFlatScrollBar);
    const bool track = styles.testFlag(lvxTrackSelect);
    // Turning tracking off drops a select that is already waiting.
    if (!track)
        hoverTimer_->stop();
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
            bar->setStyleSheet(flat ? QString::fromLatin1(kFlatScrollBars) : QString());
        // the hand over items shows that resting on one selects it
        if (track)
            view->viewport()->setCursor(Qt::PointingHandCursor);
        else
            view->viewport()->unsetCursor();
        // The delegate reads the extended styles when it paints, so grid lines and underlines
        // change only after a repaint.
        view->viewport()->update();
    }
}

bool TEntryList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave) {  // the mouse left the list: nothing rests on an item
        hot_ = QPersistentModelIndex();
        hoverTimer_->stop();
    }
    // Events are only watched, never eaten, so the views still handle Leave themselves.
    return QWidget::eventFilter(watched, event);
}

void TEntryList::SelectHotItem()
{
    // hot_ is invalid after the mouse left, when it is over empty space, or when a model reset
    // removed its row.
    if (!(extended_ & lvxTrackSelect) || !hot_.isValid())
        return;
    // hot_ is a proxy index of column 0; Rows selects its whole row, ClearAndSelect drops any
    // other selection, and the item also becomes current.
    Selection()->setCurrentIndex(hot_, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QAbstractItemView* TEntryList::CurrentView() const
{
    return style_ == vsReport ? static_cast<QAbstractItemView*>(report_) : static_cast<QAbstractItemView*>(icons_);
}

QItemSelectionModel* TEntryList::Selection() const
{
    return report_->selectionModel();
}

int TEntryList::RowCount() const
{
    return proxy_->rowCount();
}

QString TEntryList::CaptionAt(int viewRow) const
{
    // A viewRow out of range gives an invalid index and so an empty caption; the encrypted mark,
    // when there is one, is part of the text.
    return proxy_->index(viewRow, 0).data(Qt::DisplayRole).toString();
}

int TEntryList::EngineIndexAt(int viewRow) const
{
    // A viewRow out of range gives -1, the row of the invalid mapped index.
    return proxy_->mapToSource(proxy_->index(viewRow, 0)).row();
}

int TEntryList::ViewRowOf(int engineIndex) const
{
    return proxy_->mapFromSource(model_->index(engineIndex, 0)).row();
}

QList<int> TEntryList::SelectedViewRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : Selection()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TEntryList::SelectAll()
{
    if (RowCount() == 0)
        return;
    // The range spans every column so that selectedRows, which needs whole rows, sees each row.
    QItemSelection all(proxy_->index(0, 0), proxy_->index(RowCount() - 1, TEntryRow::ColumnCount - 1));
    Selection()->select(all, QItemSelectionModel::ClearAndSelect);
}

void TEntryList::SelectNone()
{
    Selection()->clearSelection();
}

void TEntryList::InvertSelection()
{
    if (RowCount() == 0)
        return;
    QItemSelection all(proxy_->index(0, 0), proxy_->index(RowCount() - 1, TEntryRow::ColumnCount - 1));
    // Toggle flips each row: with rows 0 and 2 of four selected, rows 1 and 3 end up selected.
    Selection()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

int TEntryList::SortColumn() const
{
    return report_->header()->sortIndicatorSection();
}

bool TEntryList::SortAscending() const
{
    return report_->header()->sortIndicatorOrder() == Qt::AscendingOrder;
}

void TEntryList::SetSort(int column, bool ascending)
{
    // A stored column out of range, such as 9, falls back to Filename.
    if (column < 0 || column >= TEntryRow::ColumnCount)
        column = 0;
    // With sorting enabled this also sorts the proxy and moves the header's indicator, which
    // SortColumn and SortAscending read back.
    report_->sortByColumn(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QList<int> TEntryList::ColumnSizes() const
{
    QList<int> sizes;
    // Widths are by logical column, whatever place the column is shown at.
    for (int c = 0; c < TEntryRow::ColumnCount; ++c)
        sizes << report_->header()->sectionSize(c);
    return sizes;
}

void TEntryList::SetColumnSizes(const QList<int>& sizes)
{
    // Extra entries are ignored, and missing entries or widths of 0 or less leave the column as it
    // is.
    for (int c = 0; c < sizes.size() && c < TEntryRow::ColumnCount; ++c)
        if (sizes[c] > 0)
            report_->header()->resizeSection(c, sizes[c]);
}

QList<int> TEntryList::ColumnOrder() const
{
    QList<int> order;
    // logicalIndex gives the column at place v: with Date dragged to the front the list begins 1,
    // 0.
    for (int v = 0; v < TEntryRow::ColumnCount; ++v)
        order << report_->header()->logicalIndex(v);
    return order;
}

void TEntryList::SetColumnOrder(const QList<int>& order)
{
    // only a permutation of the columns is taken
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // A wrong count returns at the first pass; otherwise a list like {0, 0, 2, ...} fails where
    // sorted[1] is 0.
    for (int c = 0; c < TEntryRow::ColumnCount; ++c)
        if (sorted.size() != TEntryRow::ColumnCount || sorted[c] != c)
            return;
    QHeaderView* header = report_->header();
    for (int v = 0; v < TEntryRow::ColumnCount; ++v)
        header->moveSection(header->visualIndex(order[v]), v);
}

}  // namespace movrel
