/*
 * Shows a Dataset's rows in an editable grid. GridModel, GridView, GridDelegate, the two headers
 * and the footer all keep a raw pointer to one DataGrid::Private and read and change its state
 * directly. Private maps view rows to dataset rows in one of three modes (plain, filtered,
 * grouped), and its folded-text, filter-result and prefix-sum caches keep filtering and totals
 * cheap. The source model's reset, insert, remove and change signals either trigger a full rebuild
 * inside a model reset or patch the row tables in place. The dataset's current row drives the
 * view's current index, with the syncing flag telling those moves apart from the user's. Cell
 * edits pass through the column's validate rule in commitValue before they are written into the
 * dataset.
 */
#include "datagrid.h"

#include "dialogs.h"
#include "numberformat.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Width of the row indicator; IndicatorHeader::sizeHint returns it as a fixed value instead of
// measuring the sections.
const int kIndicatorWidth = 14;
// Height of the band at the bottom of the column header that holds the filter line edits;
// GridHeader adds it to the caption height and places the edits inside it.
const int kFilterRowHeight = 20;
// Upper bound on the width of the in-cell button of Ellipsis and Lookup columns and of
// EllipsisEdit's button; the cell's height or half its width can make it narrower still.
const int kEditButtonWidth = 18;
// A click within this many pixels of a group header's left edge toggles the group instead of
// selecting it; paintCell starts the group text just after this band.
const int kExpandBoxWidth = 18;
// In fitColumns the least width a column keeps is min(own width, this), so a column designed 20
// wide keeps 20 and one designed 200 wide keeps 24, unless its footer needs more.
const int kMinFitWidth = 24; // a column narrowed to fit the grid keeps at least this
// A footer text stands this far inside its cell, left and right.
const int kFooterTextLeft = 4;
// Together with the left margin this adds 9 pixels to a footer text's measured width in fitFooter,
// and both margins frame the text in FooterBar.
const int kFooterTextRight = 5;

// Invalid and null variants both count as "no value": summaries skip them, sameValue treats two of
// them as equal, and cells show them as empty text.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Only these stored types count as numbers. A string of digits does not, so summand parses strings
// separately and the group sort compares such keys as text.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::Long:
        return true;
    default:
        return false;
    }
}

// What a summary adds for one cell: numbers as they are, numeric text by its value.
bool summand(const QVariant &v, double *out)
{
    // Returns false and leaves *out untouched for a null value and for any type that is neither
    // one of the numeric types nor a string. A string counts when numfmt::tryToNumber accepts it.
    if (isNull(v))
        return false;
    if (isNumeric(v)) {
        *out = v.toDouble();
        return true;
    }
    if (v.typeId() == QMetaType::QString)
        return numfmt::tryToNumber(v.toString(), out);
    return false;
}

// Two nulls are equal, a null and a non-null are not; everything else is compared by QVariant's
// own equality. Lookup matching, combo preselection and commitValue's "did it change" test rely on
// this.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNull(a) || isNull(b))
        return isNull(a) == isNull(b);
    return a == b;
}

// Layers one style item onto another: top's background and text colour replace base's only where
// they are valid, while the font is taken from top in every case.
GridStyleItem overlay(GridStyleItem base, const GridStyleItem &top)
{
    if (top.background.isValid())
        base.background = top.background;
    if (top.textColor.isValid())
        base.textColor = top.textColor;
    base.font = top.font;
    return base;
}

// One view row. In Grouped mode type tells data rows, group headers and group footers apart. row
// holds a dataset row for Data and a group index for the other two. entryAt returns Data with row
// -1 for an out-of-range view row.
struct Entry {
    enum Type : quint8 { Data, Group, GroupFooter };
    Type type = Data;
    int row = -1; // dataset row, or group index
};

// One distinct display text of the group field. key is the raw value of the first row met with
// that text, rows are dataset rows in filter order, sums hold one value per group summary, and
// headerViewRow is the view row of the header.
struct Group {
    QVariant key;
    QString text;
    QVector<int> rows;
    QVector<QVariant> sums;
    bool expanded = true;
    int headerViewRow = -1;
};

// Running sums in the order of the rows shown: prefix[k] is the sum of the first k
// rows, added one after the other as a fresh sum would, so appending a row costs one
// addition and the total never drifts from a recount.
struct SumCache {
    // counted[k] is how many of the first k rows had a summand. A total over rows that hold no
    // numbers therefore reads as null instead of zero.
    QVector<double> prefix{0.0};
    QVector<int> counted{0};
    // How many leading prefix entries are up to date. invalidateSums lowers it, and ensureSums
    // recomputes only from there. Example: with 5 rows, a change at position 3 sets valid to 3,
    // and the next read recomputes prefix[4] and prefix[5] only.
    int valid = 0;
};

// A line edit with a tool button at its right edge that calls the given callback. The button takes
// no focus, so pressing it leaves focus in the editor.
class EllipsisEdit : public QLineEdit
{
public:
    EllipsisEdit(QWidget *parent, std::function<void()> click) : QLineEdit(parent)
    {
        m_button = new QToolButton(this);
        m_button->setText(QStringLiteral("\u2026"));
        m_button->setFocusPolicy(Qt::NoFocus);
        // The line edit's text cursor would otherwise show over the button as well.
        m_button->setCursor(Qt::ArrowCursor);
        // The callback is captured by value, so it lives as long as the connection.
        QObject::connect(m_button, &QToolButton::clicked, this, [click] { click(); });
    }
    QToolButton *button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLineEdit::resizeEvent(e);
        // The button is as wide as the edit is high, capped at kEditButtonWidth. Example: at
        // height 16 it is 16 wide, at height 22 it is 18. The right text margin keeps typed text
        // from running under it.
        const int w = std::min(height(), kEditButtonWidth);
        m_button->setGeometry(width() - w, 0, w, height());
        setTextMargins(0, 0, w, 0);
    }

private:
    QToolButton *m_button;
};

} // namespace

// ====================================================================== Private

class GridModel;
class GridView;
class GridDelegate;
class GridHeader;
class IndicatorHeader;
class FooterBar;

// All of the grid's state. The helper classes below hold a pointer to it and call its methods, so
// every rule about rows, editing and painting lives in one place.
struct DataGrid::Private {
    // How view rows map to dataset rows: Plain is the identity over plainRows, Filtered goes
    // through rows, Grouped through entries. rebuild picks Grouped whenever a group field
    // resolves, even when filters are set.
    enum class Mode { Plain, Filtered, Grouped };

    DataGrid *q;
    // A QPointer, so it reads null once the model is destroyed. ownModel is the DatasetModel that
    // setDataset created and the grid deletes itself; it is null for a model passed to setModel.
    QPointer<DatasetModel> model;
    DatasetModel *ownModel = nullptr;
    // The connections to the current model, kept so that setModel and the destructor can cut them
    // before anything they call into goes away.
    QVector<QMetaObject::Connection> modelConnections;

    QVector<GridColumn> columns;
    // One dataset field index per column, filled by resolveFields; -1 for a column without a field
    // name or with a name the dataset does not know.
    QVector<int> fieldIdx;
    // One filter text per column, empty meaning no filter on it. addColumn and setFilter keep it
    // at least as long as columns.
    QStringList filters;
    QVector<GridSummary> summaries;
    // The field index of each footer summary, parallel to summaries.
    QVector<int> sumField;
    QVector<int> footerNeeds;      // by column: the width its footer text needs; 0 without one
    // Mutable because summaryValue is const yet fills the caches lazily through ensureSums. There
    // is one per summary; resolveFields resizes it and rebuild resets it.
    mutable QVector<SumCache> caches;
    QVector<GridSummary> groupSummaries;
    // Field indexes for the per-group summaries, which buildGroups computes eagerly at each
    // rebuild.
    QVector<int> groupSumField;
    QString groupField;
    // A value of 0 or more turns on Grouped mode at the next rebuild; it is -1 when groupField is
    // empty or unknown to the dataset.
    int groupFieldIdx = -1;

    // options
    bool editable = true;
    bool allowInsert = false;
    bool allowAppend = false;
    bool allowDelete = false;
    bool confirmDelete = true;
    // When on, moveDatasetTo drops an inserted row that nothing was typed into instead of posting
    // it.
    bool cancelNewRowOnExit = true;
    bool enterMovesNext = false;
    // When on, maybeOpenEditor opens an editor on each cell the user moves to, provided the view
    // has focus.
    bool alwaysShowEditor = false;
    bool showEditButtons = false;
    bool headersCentered = false;
    bool footerVisible = false;
    bool groupFootersVisible = true;
    bool groupsExpandedByDefault = true;
    bool filterRowVisible = false;
    bool filterBoxVisible = false;
    bool fitWidth = false;
    bool sizingColumns = false; // the grid itself sets the columns' widths
    QString noRowsText;
    // A floor only: contentRowHeight uses the larger of this and the font's height plus 6.
    int rowHeight = 0;
    GridLines gridLines = GridLines::Both;
    QColor gridLineColor = QColor(0xA0, 0xA0, 0xA0);
    GridStyle style;
    NavButtons navButtons;
    bool navInfoVisible = false;

    // the rows shown
    Mode mode = Mode::Plain;
    // The row count in Plain mode and 0 otherwise. Inserts and removals adjust it by their count
    // inside the model's begin/end pair, so the view needs no reset.
    int plainRows = 0;
    QVector<int> rows;             // Filtered: visible rows ascending; Grouped: data rows in group order
    QVector<Entry> entries;        // Grouped: every row of the view
    QVector<Group> groups;
    // Dataset row to view row, holding only the rows of expanded groups. groupOfRow maps every
    // grouped row to its group index, which lets the current row land on the header of a collapsed
    // group.
    QHash<int, int> viewOfRow;     // Grouped
    QHash<int, int> groupOfRow;    // Grouped
    // Expanded state by group text. Group indexes change at every rebuild, so the text is what
    // lets a group keep its state when rows are added or changed.
    QHash<QString, bool> expandedByText;
    // In Grouped mode the footer totals are computed here by buildGroups over all grouped rows,
    // collapsed ones included, instead of through the prefix caches.
    QVector<QVariant> groupedTotals;

    // Filtering a long list: each row's shown text of a filtered column, read once,
    // folded for the comparison without regard to case and kept up to date with the
    // rows; the rows recent filters showed, so that taking a letter back costs
    // nothing; a longer filter looks only at the rows the shorter one showed.
    mutable QHash<int, QVector<QString>> foldedTexts;
    // Rows shown for a full set of folded filters, keyed by those filters joined with a separator.
    // Example: typing "ab" and then deleting the "b" finds the rows for "a" here without a scan.
    // The map is emptied when it reaches 16 entries.
    QHash<QString, QVector<int>> recentResults;
    // The filters case-folded, refreshed at each rebuild. setFilter compares a new text with this
    // to tell whether the filter only grew.
    QStringList foldedFilters;

    // widgets
    GridModel *gm = nullptr;
    GridView *view = nullptr;
    GridDelegate *delegate = nullptr;
    GridHeader *header = nullptr;
    IndicatorHeader *indicator = nullptr;
    FooterBar *footer = nullptr;
    QWidget *filterBox = nullptr;
    QLabel *filterBoxLabel = nullptr;
    QWidget *navBar = nullptr;
    QLabel *navInfo = nullptr;
    QHash<int, QToolButton *> navButtonWidgets;

    // editing
    QPointer<QWidget> editor;
    QPersistentModelIndex editIndex;
    // The text of the last refusal. A new keystroke, a successful commit, closing an unchanged
    // editor and a cancel all clear it.
    QString validationError;
    // True while commitValue runs. commitAndClose then returns false, and editorEvent ignores
    // focus-outs, so a dialog opened by the column's rule cannot start a second commit.
    bool committing = false;
    bool busy = false;     // showing a message of our own
    bool syncing = false;  // the view follows the dataset; its moves are not the user's
    // Nesting count of beginUpdate/endUpdate. While it is above zero, the current row is not
    // scrolled into view and fitFooter does nothing; endUpdate catches up on both.
    int updateLock = 0;
    // The dataset row saved by NavSaveBookmark, or -1 when none is saved.
    int bookmark = -1;
    // The view cell whose button or check box is held down. It is painted sunken, and a release
    // over the same cell fires it.
    int pressedRow = -1;
    int pressedCol = -1;

    explicit Private(DataGrid *grid) : q(grid), style(gridstyle::StandardYUX()) {}

    // Null when no model is set or when the model has been destroyed.
    Dataset *ds() const { return model ? model->dataset() : nullptr; }
    bool active() const { return ds() && ds()->isActive(); }

    // ---- mapping
    int viewRowCount() const;
    Entry entryAt(int viewRow) const;
    int dataCount() const;
    int dataRowAt(int k) const;
    int dataPosOf(int datasetRow) const;
    int viewRowOf(int datasetRow) const;
    QVariant raw(int datasetRow, int field) const;
    QString fieldText(int datasetRow, int field) const;
    QString cellText(int datasetRow, int col) const;
    QString editText(int datasetRow, int col) const;
    QString lookupText(const GridColumn &c, const QVariant &key) const;
    bool isBooleanColumn(int col) const;
    bool cellEditable(int col) const;
    bool canStartEdit(const QModelIndex &idx) const;
    Qt::Alignment alignmentOf(int col) const;
    QString captionOf(int col) const;
    int contentRowHeight() const;

    // ---- structure
    void resolveFields();
    bool filterActive() const;
    bool passesFilter(int datasetRow) const;
    const QString &foldedText(int col, int datasetRow) const;
    void dropFilterCaches();
    void rebuild(const QVector<int> *candidates = nullptr, bool keepFilterCaches = false);
    void buildGroups();
    void applyColumn(int col);
    int designWidth(int col) const;
    int ownWidth(int col) const;
    void fitColumns();
    QVector<QString> footerTexts() const;
    void fitFooter();
    void invalidateSums(int fromPos);
    void ensureSums(int i) const;
    void onSourceReset();
    void onSourceInserted(int first, int last);
    void onSourceRemoved(int first, int last);
    void onSourceChanged(int first, int last);
    void afterChange();

    // ---- current row
    void syncCurrentFromDataset();
    // Repaints the rows whose look depends on being current: the one that was and the one that is.
    void repaintCurrentRows(int viewRow);
    // The view row last painted as current, so that the next change repaints it along with the new
    // current row.
    int paintedCurrent = -1;
    void viewCurrentChanged(const QModelIndex &cur, const QModelIndex &prev);
    bool moveDatasetTo(int datasetRow);
    void maybeOpenEditor();
    int firstVisibleColumn() const;
    QVector<int> visibleColumnsInOrder() const;
    void moveToNextCell(int dir);

    // ---- editing
    bool editorOpen() const;
    QWidget *createEditor(QWidget *parent, const QModelIndex &idx);
    void setEditorData(QWidget *w, const QModelIndex &idx);
    QVariant editorValue(QWidget *w) const;
    void setEditorValue(QWidget *w, const QVariant &v);
    void editorEdited();
    bool editorEvent(QObject *obj, QEvent *ev);
    bool commitAndClose();
    bool commitValue(int col, int datasetRow, QVariant value, QWidget *w);
    void closeEditor();
    void cancelEditing();
    void refuse(const QString &text, bool asError);
    void buttonClicked(int col);
    void toggleCheck(int col, int datasetRow);
    bool handleViewKey(QKeyEvent *e);
    void deleteCurrent();

    // ---- painting
    bool hasFocusWithin() const;
    void paintCell(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const;
    QRect editButtonRect(const QRect &cell) const;
    bool showsEditButton(int col, int viewRow) const;
    void applyStyle();

    // ---- navigator, filter box
    void buildNavigator();
    void updateNavigator();
    void updateFilterBox();
    void setFilter(int col, const QString &text);
    QString navigatorInfo() const;
};

// ====================================================================== GridModel

class GridModel : public QAbstractTableModel
{
public:
    // Presents the grid's view rows as a flat table to the QTableView. It stores nothing of its
    // own and reads everything through Private on each call.
    explicit GridModel(DataGrid::Private *p) : d(p) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : d->viewRowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : d->columns.size();
    }
    QVariant data(const QModelIndex &idx, int role) const override
    {
        if (!idx.isValid())
            return QVariant();
        // Group headers show the group's text in the display role only. Footers show the texts of
        // the group summaries whose column resolves to this column. Data rows answer display,
        // edit, raw value and alignment roles.
        const Entry e = d->entryAt(idx.row());
        const int col = idx.column();
        if (e.type == Entry::Group) {
            if (role == Qt::DisplayRole && e.row >= 0 && e.row < d->groups.size())
                return d->groups[e.row].text;
            return QVariant();
        }
        if (e.type == Entry::GroupFooter) {
            if (role != Qt::DisplayRole)
                return QVariant();
            QStringList texts;
            // Several group summaries on one column share the cell. Example: a count of 3 and a
            // sum of 12.5 show as "3 12.5".
            for (int s = 0; s < d->groupSummaries.size(); ++s)
                if (d->q->columnIndex(d->groupSummaries[s].column) == col)
                    texts << d->q->groupSummaryText(e.row, s);
            return texts.join(QLatin1Char(' '));
        }
        switch (role) {
        case Qt::DisplayRole:
            return d->cellText(e.row, col);
        case Qt::EditRole:
            // The edit role is the field's plain text, without lookup or display format, so an
            // editor starts from the stored value.
            return d->editText(e.row, col);
        case Qt::UserRole:
            return d->fieldIdx.value(col, -1) >= 0 ? d->raw(e.row, d->fieldIdx[col]) : QVariant();
        case Qt::TextAlignmentRole:
            // Whatever the horizontal alignment, text is centred vertically.
            return QVariant::fromValue(d->alignmentOf(col) | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < d->columns.size())
            return d->captionOf(section);
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex &idx) const override
    {
        if (!idx.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Boolean check columns are left out so that the view's edit triggers do not open a text
        // editor over a check box; toggleCheck changes them instead.
        if (d->entryAt(idx.row()).type == Entry::Data && d->cellEditable(idx.column())
            && !d->isBooleanColumn(idx.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Private passes a lambda that changes its row tables. The lambda runs between the begin and
    // end notifications, so the row count changes exactly where Qt's model rules require it.
    void reset(const std::function<void()> &change)
    {
        beginResetModel();
        change();
        endResetModel();
    }
    void insertRowsWith(int first, int last, const std::function<void()> &change)
    {
        beginInsertRows(QModelIndex(), first, last);
        change();
        endInsertRows();
    }
    void removeRowsWith(int first, int last, const std::function<void()> &change)
    {
        beginRemoveRows(QModelIndex(), first, last);
        change();
        endRemoveRows();
    }
    // Signals all columns of rows first to last; it does nothing when there are no columns or the
    // range is empty.
    void rowsChanged(int first, int last)
    {
        if (columnCount() > 0 && first <= last)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }

private:
    DataGrid::Private *d;
};

// ====================================================================== GridView

class GridView : public QTableView
{
public:
    // The table widget. It routes edit requests through Private's rules and repaints only the new
    // band when rows were just appended. It also turns clicks on buttons, check boxes and group
    // headers into grid actions, and paints the no-rows text.
    GridView(DataGrid::Private *p, QWidget *parent) : QTableView(parent), d(p) {}
    using QTableView::edit;

    // Gives Private access to the protected closeEditor, which runs the override below and then
    // the base class.
    void closeEditorNow(QWidget *w, QAbstractItemDelegate::EndEditHint hint) { closeEditor(w, hint); }
    // updateGeometries is protected; applyStyle and setFilterRowVisible call it after the header's
    // height changes.
    void relayout() { updateGeometries(); }
    // Rows that fit in the viewport at the default row height, at least 1. Example: a 200 pixel
    // viewport with 22 pixel rows gives 9. NavPriorPage and NavNextPage move by this.
    int pageRows() const
    {
        const int h = verticalHeader()->defaultSectionSize();
        return std::max(1, h > 0 ? viewport()->height() / h : 1);
    }

protected:
    bool edit(const QModelIndex &idx, EditTrigger trigger, QEvent *event) override
    {
        // canStartEdit refuses non-data rows, columns that cannot be edited and rows that are not
        // the dataset's current record.
        if (!d->canStartEdit(idx))
            return false;
        // Opening another cell first commits the open editor. If that value is refused, the old
        // editor stays and no new one opens.
        if (d->editorOpen() && QModelIndex(d->editIndex) != idx && !d->commitAndClose())
            return false;
        return QTableView::edit(idx, trigger, event);
    }

    void closeEditor(QWidget *w, QAbstractItemDelegate::EndEditHint hint) override
    {
        // Forgets the editor before the base class disposes of it, so editorOpen turns false and
        // editorEvent ignores anything the closing widget still sends.
        if (w == d->editor) {
            d->editor = nullptr;
            d->editIndex = QPersistentModelIndex();
        }
        QTableView::closeEditor(w, hint);
    }

    void currentChanged(const QModelIndex &cur, const QModelIndex &prev) override
    {
        // The base class runs first, so the view's current index is already set when Private
        // reacts by moving the dataset.
        QTableView::currentChanged(cur, prev);
        d->viewCurrentChanged(cur, prev);
    }

    // Rows added at the end (a scanned line) change nothing above them: the layout
    // that follows repaints from the first new row down instead of the whole viewport,
    // so that a long receipt is not redrawn at every scan.
    void rowsInserted(const QModelIndex &parent, int start, int end) override
    {
        const bool atEnd = !parent.isValid() && model() && end == model()->rowCount() - 1;
        // An insert at the end records start when the slot holds a negative value or a later row,
        // and otherwise keeps the recorded row; an insert anywhere else sets -2. Example: rows 10
        // and 11 added in two scans before a layout leave 10.
        m_appendFrom = atEnd && (m_appendFrom < 0 || start < m_appendFrom) ? start : (atEnd ? m_appendFrom : -2);
        QTableView::rowsInserted(parent, start, end);
    }

    // The viewport's resizes come here too: a vertical scroll bar that appears or
    // goes leaves the columns less or more room.
    void resizeEvent(QResizeEvent *e) override
    {
        QTableView::resizeEvent(e);
        if (d->fitWidth)
            d->fitColumns();
    }

    // A scroll moves what is on screen, including areas already marked for repainting
    // at their old place: after a vertical scroll the whole viewport is redrawn, so
    // that the partial repaints above can never leave a stale row behind.
    void scrollContentsBy(int dx, int dy) override
    {
        QTableView::scrollContentsBy(dx, dy);
        if (dy != 0) {
            viewport()->update();
            verticalHeader()->viewport()->update();
        }
    }

    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override
    {
        // Removals shift the rows below them, so the next layout must be a full one.
        m_appendFrom = -2;
        QTableView::rowsAboutToBeRemoved(parent, start, end);
    }

    void reset() override
    {
        // A reset replaces every row, so the next layout must be a full one.
        m_appendFrom = -2;
        QTableView::reset();
    }

    void doItemsLayout() override
    {
        const int from = m_appendFrom;
        // The mark is consumed here, whichever path follows.
        m_appendFrom = -1;
        // With nothing appended, a mix of changes, or a hidden view, the base class lays out and
        // repaints everything.
        if (from < 0 || !isVisible()) {
            QTableView::doItemsLayout();
            return;
        }
        updateGeometries();
        if (!verticalHeader()->updatesEnabled())
            verticalHeader()->setUpdatesEnabled(true);
        const int last = model()->rowCount() - 1;
        // A first new row scrolled above the viewport has a negative position, so the band starts
        // at 0.
        const int top = std::max(0, rowViewportPosition(from));
        // The band runs from the first new row to the bottom of the last row. Example: one row at
        // y 220 with height 22 repaints y 220 to 242 in both the viewport and the indicator. When
        // the first new row is row 0, the whole viewport height is repainted.
        const int bottom = from == 0 ? viewport()->height() : rowViewportPosition(last) + rowHeight(last);
        viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
        verticalHeader()->viewport()->update(QRect(0, top, verticalHeader()->viewport()->width(), bottom - top));
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        // Grid keys go first: Enter, Escape, Insert, Ctrl+Delete, Down on the last row, Space, and
        // the group keys. Anything they leave goes to the table's own navigation.
        if (d->handleViewKey(e))
            return;
        QTableView::keyPressEvent(e);
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // Any press disarms a button or check box armed by an earlier press.
        d->pressedRow = d->pressedCol = -1;
        if (d->editorOpen()) {
            // A refused editor took the focus back on the way out: the click is void.
            if (d->editor->hasFocus() || !d->commitAndClose()) {
                e->accept();
                return;
            }
        }
        const QModelIndex idx = indexAt(e->position().toPoint());
        if (idx.isValid() && e->button() == Qt::LeftButton) {
            const Entry en = d->entryAt(idx.row());
            // On a group header, the expand box toggles the group; anywhere else on the header
            // makes the header current.
            if (en.type == Entry::Group) {
                const QRect r = visualRect(idx);
                if (e->position().toPoint().x() - r.left() < kExpandBoxWidth)
                    d->q->setGroupExpanded(en.row, !d->q->isGroupExpanded(en.row));
                else
                    setCurrentIndex(idx);
                e->accept();
                return;
            }
            if (en.type == Entry::Data) {
                const GridColumn &c = d->columns[idx.column()];
                // Button columns react anywhere in the cell, Ellipsis columns only inside their
                // drawn button, and check columns only while editable.
                const bool button = c.editor == GridColumn::Editor::Button;
                const bool ellipsis = c.editor == GridColumn::Editor::Ellipsis && d->showsEditButton(idx.column(), idx.row())
                    && d->editButtonRect(visualRect(idx)).contains(e->position().toPoint());
                const bool check = d->isBooleanColumn(idx.column()) && d->cellEditable(idx.column());
                if (button || ellipsis || check) {
                    setCurrentIndex(idx);
                    // The press is armed only if the dataset actually moved to this row. A refused
                    // move leaves recNo elsewhere, and then nothing fires on release.
                    if (d->ds() && d->ds()->recNo() == en.row) {
                        d->pressedRow = idx.row();
                        d->pressedCol = idx.column();
                        viewport()->update(visualRect(idx));
                    }
                    e->accept();
                    return;
                }
            }
        }
        QTableView::mousePressEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const QModelIndex idx = indexAt(e->position().toPoint());
        // An armed press fires only when the release lands on the same cell; releasing elsewhere
        // just clears the sunken look.
        if (d->pressedRow >= 0) {
            const int row = d->pressedRow, col = d->pressedCol;
            d->pressedRow = d->pressedCol = -1;
            // The whole viewport is repainted so that the cell painted sunken comes up again.
            viewport()->update();
            e->accept();
            if (idx.isValid() && idx.row() == row && idx.column() == col) {
                const Entry en = d->entryAt(row);
                if (d->isBooleanColumn(col))
                    d->toggleCheck(col, en.row);
                else
                    d->buttonClicked(col);
            }
            return;
        }
        // Taken before the base class handles the release. The editor opens only when the release
        // lands on the current cell, so a drag that ends on another cell opens nothing.
        const QModelIndex pressed = currentIndex();
        QTableView::mouseReleaseEvent(e);
        // A click on a cell opens its editor at once, as the cashier expects.
        if (e->button() == Qt::LeftButton && idx.isValid() && idx == pressed && !d->editorOpen()
            && d->canStartEdit(idx))
            edit(idx, QAbstractItemView::AllEditTriggers, nullptr);
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        const QModelIndex idx = indexAt(e->position().toPoint());
        // A double click on a group header toggles it; anywhere else the base class handles it,
        // and its DoubleClicked edit trigger can open an editor.
        if (idx.isValid() && d->entryAt(idx.row()).type == Entry::Group) {
            const int g = d->entryAt(idx.row()).row;
            d->q->setGroupExpanded(g, !d->q->isGroupExpanded(g));
            e->accept();
            return;
        }
        QTableView::mouseDoubleClickEvent(e);
    }

    void focusInEvent(QFocusEvent *e) override
    {
        QTableView::focusInEvent(e);
        // The current row's colours and the dotted frame around the current cell depend on focus,
        // so the viewport is repainted on each focus change.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QTableView::focusOutEvent(e);
        viewport()->update();
    }

    void paintEvent(QPaintEvent *e) override
    {
        QTableView::paintEvent(e);
        // The no-rows text is drawn over the empty viewport in the disabled text colour, in a band
        // at the top two rows high and at least 30 pixels.
        if (d->viewRowCount() == 0 && !d->noRowsText.isEmpty()) {
            QPainter p(viewport());
            p.setFont(d->style.content.font);
            p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
            const QRect r(0, 0, viewport()->width(), std::max(d->contentRowHeight() * 2, 30));
            p.drawText(r, Qt::AlignCenter, d->noRowsText);
        }
    }

private:
    DataGrid::Private *d;
    int m_appendFrom = -1; // first row appended since the last layout; -2 when not only appends
};

// ====================================================================== delegate

class GridDelegate : public QStyledItemDelegate
{
public:
    // Hands editor creation, loading and painting to Private. setModelData is empty, so values
    // reach the dataset only through commitValue.
    GridDelegate(DataGrid::Private *p, QObject *parent) : QStyledItemDelegate(parent), d(p) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &idx) const override
    {
        return d->createEditor(parent, idx);
    }
    void setEditorData(QWidget *w, const QModelIndex &idx) const override { d->setEditorData(w, idx); }
    // The grid writes values itself, after the column's rule (commitValue).
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *w, const QStyleOptionViewItem &opt, const QModelIndex &) const override
    {
        // One pixel smaller on the right and at the bottom, so that the grid lines drawn along
        // those edges of the cell stay visible around the editor.
        w->setGeometry(opt.rect.adjusted(0, 0, -1, -1));
    }
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        d->paintCell(p, opt, idx);
    }
    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(opt, idx);
        // Rows are never shorter than contentRowHeight, whatever the base class measures.
        s.setHeight(std::max(s.height(), d->contentRowHeight()));
        return s;
    }

protected:
    // Replaces the base class's editor filter entirely: keys and focus-outs of the editor are
    // handled by editorEvent alone.
    bool eventFilter(QObject *obj, QEvent *ev) override { return d->editorEvent(obj, ev); }

private:
    DataGrid::Private *d;
};

// ====================================================================== headers

// Column headers with the filter row in their lower part.
class GridHeader : public QHeaderView
{
public:
    // A horizontal header with captions in its upper part and one filter line edit per column in
    // its lower band; typing in an edit calls setFilter for its column.
    GridHeader(DataGrid::Private *p, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), d(p)
    {
        connect(this, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
            // A width the user drags is the column's own from now on.
            if (d->fitWidth && m_pressed && !d->sizingColumns && col < d->columns.size())
                d->columns[col].width = size;
            // A new width can change how captions wrap, and with it the header's height.
            updateGeometry();
            placeEditors();
        });
        connect(this, &QHeaderView::sectionMoved, this, [this] { placeEditors(); });
        connect(this, &QHeaderView::geometriesChanged, this, [this] { placeEditors(); });
        // Runs when columns are added or removed, so the list of filter edits follows.
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { syncEditors(); });
    }

    // Tall enough for the longest caption wrapped into its column (up to three lines).
    int captionHeight() const
    {
        const QFontMetrics fm(d->style.header.font);
        int lines = 1;
        for (int col = 0; col < d->columns.size() && col < count(); ++col) {
            if (isSectionHidden(col))
                continue;
            // Each caption is wrapped into its section minus 6 pixels, at least 10 wide.
            const QRect r = fm.boundingRect(QRect(0, 0, std::max(10, sectionSize(col) - 6), 1000),
                                            Qt::TextWordWrap, d->captionOf(col));
            // The line count is rounded up and capped at 3. Example: a 15 pixel font with a
            // caption wrapping to two lines gives 2 × 15 + 8 = 38 pixels.
            lines = std::max(lines, std::min(3, (r.height() + fm.height() - 1) / fm.height()));
        }
        return lines * fm.height() + 8;
    }
    int filterHeight() const { return d->filterRowVisible ? kFilterRowHeight : 0; }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(captionHeight() + filterHeight());
        return s;
    }

    // Null for a column with no edit, so callers test the result.
    QLineEdit *editorFor(int col) const { return m_edits.value(col); }

    void syncEditors()
    {
        const int n = d->columns.size();
        // Edits are added and removed only at the end, so the column index each edit captured
        // stays right.
        while (m_edits.size() > n)
            delete m_edits.takeLast();
        while (m_edits.size() < n) {
            const int col = m_edits.size();
            auto *e = new QLineEdit(this);
            e->setFrame(false);
            e->setFont(d->style.filterRowInfoText.font);
            e->setPlaceholderText(QString());
            connect(e, &QLineEdit::textChanged, this, [this, col](const QString &t) { d->setFilter(col, t); });
            m_edits.append(e);
        }
        placeEditors();
    }

    void placeEditors()
    {
        const bool on = d->filterRowVisible;
        for (int col = 0; col < m_edits.size(); ++col) {
            QLineEdit *e = m_edits[col];
            if (col >= d->columns.size()) {
                e->hide();
                continue;
            }
            const GridColumn &c = d->columns[col];
            // An edit is shown only when the filter row is on, its section is visible, the column
            // is filterable and it is not a Button column.
            const bool shown = on && !isSectionHidden(col) && c.filterable && c.editor != GridColumn::Editor::Button;
            if (shown) {
                // Placed at the section's position in the bottom band, one pixel smaller each way
                // so that the grid lines stay visible.
                e->setGeometry(sectionViewportPosition(col), height() - kFilterRowHeight, sectionSize(col) - 1,
                               kFilterRowHeight - 1);
                e->show();
            } else {
                e->hide();
            }
        }
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // Marks the resizes that follow as the user's for the sectionResized handler.
        m_pressed = true;
        QHeaderView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QHeaderView::mouseReleaseEvent(e);
        m_pressed = false;
        // After a drag in fit mode the other columns are refitted to take up the change.
        if (d->fitWidth)
            d->fitColumns();
    }

    void paintSection(QPainter *p, const QRect &rect, int logical) const override
    {
        if (logical < 0 || logical >= d->columns.size())
            return;
        QRect r = rect;
        // Captions are painted only in the caption band; the filter band below belongs to the line
        // edits.
        r.setHeight(captionHeight());
        const GridStyleItem &st = d->style.header;
        p->save();
        p->fillRect(r, st.background.isValid() ? st.background : palette().color(QPalette::Button));
        p->setPen(d->gridLineColor);
        p->drawLine(r.topRight(), r.bottomRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->setFont(st.font);
        p->setPen(st.textColor.isValid() ? st.textColor : palette().color(QPalette::ButtonText));
        Qt::Alignment a = d->columns[logical].headerAlignment;
        // A column without a header alignment of its own follows the headersCentered option.
        if (!a)
            a = d->headersCentered ? Qt::AlignHCenter : Qt::AlignLeft;
        p->drawText(r.adjusted(3, 0, -3, 0), (a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextWordWrap,
                    d->captionOf(logical));
        p->restore();
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QHeaderView::resizeEvent(e);
        placeEditors();
    }
    void paintEvent(QPaintEvent *e) override
    {
        QHeaderView::paintEvent(e);
        // A line along the bottom of the filter band closes it off from the first row.
        if (d->filterRowVisible) {
            QPainter p(viewport());
            p.setPen(d->gridLineColor);
            p.drawLine(0, height() - 1, width(), height() - 1);
        }
    }

private:
    DataGrid::Private *d;
    QVector<QLineEdit *> m_edits;
    bool m_pressed = false; // a mouse button is down on the header: resizes are the user's
};

// The row indicator: the focused row and the state of its edit.
class IndicatorHeader : public QHeaderView
{
public:
    // A vertical header that marks the current row when it is a data row: one glyph while the
    // dataset browses, "I" in Edit state and "*" in Insert state.
    IndicatorHeader(DataGrid::Private *p, QWidget *parent) : QHeaderView(Qt::Vertical, parent), d(p)
    {
        setSectionsClickable(true);
    }
    // A fixed width: the base class would measure the sections' contents at every
    // row added, and the indicator shows no text to measure.
    QSize sizeHint() const override { return QSize(kIndicatorWidth, defaultSectionSize()); }

protected:
    void paintSection(QPainter *p, const QRect &rect, int logical) const override
    {
        p->save();
        const GridStyleItem &st = d->style.indicator;
        p->fillRect(rect, st.background.isValid() ? st.background : palette().color(QPalette::Button));
        p->setPen(d->gridLineColor);
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        if (d->view && logical == d->view->currentIndex().row() && d->entryAt(logical).type == Entry::Data) {
            QString glyph = QStringLiteral("\u25B6");
            if (Dataset *ds = d->ds()) {
                if (ds->state() == Dataset::State::Edit)
                    glyph = QStringLiteral("I");
                else if (ds->state() == Dataset::State::Insert)
                    glyph = QStringLiteral("*");
            }
            QFont f = st.font;
            // Two pixels smaller than the indicator font, at least 8. A font sized in points
            // reports a pixel size of -1, which gives 8.
            f.setPixelSize(std::max(8, f.pixelSize() - 2));
            p->setFont(f);
            p->setPen(palette().color(QPalette::ButtonText));
            p->drawText(rect, Qt::AlignCenter, glyph);
        }
        p->restore();
    }

private:
    DataGrid::Private *d;
};

// ====================================================================== footer

class FooterBar : public QWidget
{
public:
    // Draws the footer summaries under their columns, lined up with the view's viewport and
    // clipped to it, so that columns scrolled off to the side do not show next to the indicator.
    FooterBar(DataGrid::Private *p, QWidget *parent) : QWidget(parent), d(p) {}

    QSize sizeHint() const override
    {
        // One line of the footer font plus 10 pixels, at any width; the minimum size hint is the
        // same.
        return QSize(100, QFontMetrics(d->style.footer.font).height() + 10);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const GridStyleItem &st = d->style.footer;
        p.fillRect(rect(), st.background.isValid() ? st.background : palette().color(QPalette::Window));
        if (!d->view)
            return;
        QHeaderView *h = d->view->horizontalHeader();
        // Converts the viewport's left edge into the footer's coordinates; section positions are
        // then added to it. Example: with a 14 pixel indicator and a one pixel frame this is about
        // 15.
        const int left = d->view->viewport()->mapTo(d->q, QPoint(0, 0)).x() - x();
        const int right = left + d->view->viewport()->width();
        p.setClipRect(QRect(left, 0, right - left, height()));
        p.setFont(st.font);
        const QFontMetrics fm(st.font);
        const QVector<QString> texts = d->footerTexts();
        for (int col = 0; col < d->columns.size(); ++col) {
            if (h->isSectionHidden(col) || texts[col].isEmpty())
                continue;
            const QRect cell(left + h->sectionViewportPosition(col), 2, h->sectionSize(col), height() - 4);
            const Qt::Alignment align = d->alignmentOf(col) & Qt::AlignHorizontal_Mask;
            QRect text = cell.adjusted(kFooterTextLeft, 0, -kFooterTextRight, 0);
            const int need = fm.horizontalAdvance(texts[col]);
            // A text wider than its cell takes room from empty cells beside it (see spread).
            if (need > text.width())
                text = spread(col, text, need, align, texts, left, right);
            p.setPen(palette().color(QPalette::Mid));
            // The frame goes around the text widened back by the margins, 3 pixels on the left and
            // 3 on the right.
            p.drawRect(text.adjusted(1 - kFooterTextLeft, 0, kFooterTextRight - 2, -1));
            p.setPen(st.textColor.isValid() ? st.textColor : palette().color(QPalette::WindowText));
            p.drawText(text, align | Qt::AlignVCenter | Qt::TextDontClip, texts[col]);
        }
    }

private:
    // A figure is never shown cut: a text wider than its column (one the user
    // narrowed, or a grid narrower than its footer) takes the room of the empty footer
    // cells beside it, as far as the bar shows.
    QRect spread(int col, QRect text, int need, Qt::Alignment align, const QVector<QString> &texts, int left,
                 int right) const
    {
        QHeaderView *h = d->view->horizontalHeader();
        // The span starts as the text's own cell, margins included, and then widens across empty
        // neighbouring cells, hidden ones skipped, until it meets a cell with text of its own.
        int spanLeft = text.left() - kFooterTextLeft;
        int spanRight = text.right() + kFooterTextRight;
        for (int v = h->visualIndex(col) - 1; v >= 0; --v) {
            const int c = h->logicalIndex(v);
            if (h->isSectionHidden(c))
                continue;
            if (!texts.value(c).isEmpty())
                break;
            spanLeft = left + h->sectionViewportPosition(c);
        }
        for (int v = h->visualIndex(col) + 1; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (h->isSectionHidden(c))
                continue;
            if (!texts.value(c).isEmpty())
                break;
            spanRight = left + h->sectionViewportPosition(c) + h->sectionSize(c) - 1;
        }
        // The span never goes beyond the part of the bar that shows the viewport.
        spanLeft = std::max(spanLeft, left);
        spanRight = std::min(spanRight, right - 1);
        // Right-aligned text grows to the left from its right edge. Other text grows to the right
        // and is pushed back left when it passes the span. Example: a right-aligned text needing
        // 70 pixels in a cell whose text area ends at x 139 starts at x 70.
        if (align & Qt::AlignRight) {
            text.setLeft(text.right() - need + 1);
        } else {
            text.setWidth(need);
            if (text.right() > spanRight - kFooterTextRight)
                text.moveRight(spanRight - kFooterTextRight);
        }
        // The first digits are the ones that count.
        if (text.left() < spanLeft + kFooterTextLeft)
            text.moveLeft(spanLeft + kFooterTextLeft);
        return text;
    }

    DataGrid::Private *d;
};

// ====================================================================== mapping

int DataGrid::Private::viewRowCount() const
{
    // In Grouped mode the count includes group headers and footers, so it can exceed the number of
    // data rows.
    switch (mode) {
    case Mode::Plain:
        return plainRows;
    case Mode::Filtered:
        return rows.size();
    case Mode::Grouped:
        return entries.size();
    }
    return 0;
}

Entry DataGrid::Private::entryAt(int viewRow) const
{
    switch (mode) {
    case Mode::Plain:
        // An out-of-range view row gives a Data entry with row -1, which every caller tests before
        // reading the dataset.
        return viewRow >= 0 && viewRow < plainRows ? Entry{Entry::Data, viewRow} : Entry{Entry::Data, -1};
    case Mode::Filtered:
        return viewRow >= 0 && viewRow < rows.size() ? Entry{Entry::Data, rows[viewRow]} : Entry{Entry::Data, -1};
    case Mode::Grouped:
        return viewRow >= 0 && viewRow < entries.size() ? entries[viewRow] : Entry{Entry::Data, -1};
    }
    return Entry{};
}

int DataGrid::Private::dataCount() const
{
    // Counts data rows only. In Grouped mode this includes the rows of collapsed groups, because
    // rows holds every grouped row in group order.
    return mode == Mode::Plain ? plainRows : rows.size();
}

int DataGrid::Private::dataRowAt(int k) const
{
    // The k-th data row in shown order, or -1 past the end.
    return mode == Mode::Plain ? k : rows.value(k, -1);
}

// A dataset row's position in shown order. Filtered mode uses a binary search because rows ascends
// there; Grouped mode searches linearly because group order does not ascend. Example: for rows {2,
// 5, 9}, position of 5 is 1 and of 6 is -1.
int DataGrid::Private::dataPosOf(int datasetRow) const
{
    if (datasetRow < 0)
        return -1;
    if (mode == Mode::Plain)
        return datasetRow < plainRows ? datasetRow : -1;
    if (mode == Mode::Filtered) {
        const auto it = std::lower_bound(rows.begin(), rows.end(), datasetRow);
        return it != rows.end() && *it == datasetRow ? int(it - rows.begin()) : -1;
    }
    return rows.indexOf(datasetRow);
}

int DataGrid::Private::viewRowOf(int datasetRow) const
{
    // Gives -1 for rows of collapsed groups and for rows filtered out.
    if (mode == Mode::Grouped)
        return viewOfRow.value(datasetRow, -1);
    return dataPosOf(datasetRow);
}

QVariant DataGrid::Private::raw(int datasetRow, int field) const
{
    // The data source's rows are the dataset's: read it directly.
    Dataset *d = ds();
    // An out-of-range field gives an invalid variant, which isNull treats as empty.
    if (!d || field < 0 || field >= d->fieldCount())
        return QVariant();
    return d->cell(datasetRow, field);
}

QString DataGrid::Private::fieldText(int datasetRow, int field) const
{
    Dataset *d = ds();
    if (!d || field < 0 || field >= d->fieldCount())
        return QString();
    // Dataset::text formats the value after its field definition.
    return Dataset::text(d->fieldDef(field), d->cell(datasetRow, field));
}

QString DataGrid::Private::lookupText(const GridColumn &c, const QVariant &key) const
{
    // The lookup dataset is scanned row by row on each call. A row matches when its key equals the
    // value or when the key's text equals the value's string, so a key 7 matches a key field
    // holding "7" as text.
    Dataset *lk = c.lookupDataset;
    if (!lk || !lk->isActive())
        return QString();
    const int k = lk->fieldIndex(c.lookupKeyField);
    // An empty list field makes the key field itself the shown text.
    const int l = c.lookupListField.isEmpty() ? k : lk->fieldIndex(c.lookupListField);
    if (k < 0 || l < 0)
        return QString();
    for (int r = 0; r < lk->recordCount(); ++r)
        if (sameValue(lk->cell(r, k), key) || Dataset::text(lk->fieldDef(k), lk->cell(r, k)) == key.toString())
            return Dataset::text(lk->fieldDef(l), lk->cell(r, l));
    return QString();
}

QString DataGrid::Private::cellText(int datasetRow, int col) const
{
    if (col < 0 || col >= columns.size())
        return QString();
    const GridColumn &c = columns[col];
    // The order of checks: a Button column shows its caption; a cell without a field or with a
    // null value is empty; a lookup shows the looked-up text when found; a display format then
    // applies to numbers.
    if (c.editor == GridColumn::Editor::Button)
        return captionOf(col);
    const int f = fieldIdx.value(col, -1);
    if (f < 0)
        return QString();
    const QVariant v = raw(datasetRow, f);
    if (isNull(v))
        return QString();
    if (c.editor == GridColumn::Editor::Lookup) {
        const QString t = lookupText(c, v);
        if (!t.isEmpty())
            return t;
    }
    if (!c.displayFormat.isEmpty() && isNumeric(v))
        return numfmt::formatFloat(c.displayFormat, v.toDouble());
    // An exact decimal is held as its text; the format shows it all the same.
    if (!c.displayFormat.isEmpty() && ds() && ds()->fieldDef(f).kind == FieldKind::Numeric) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok)
            return numfmt::formatFloat(c.displayFormat, d);
    }
    // Reached only after raw returned a value, which requires a dataset, so ds() is not null here.
    return Dataset::text(ds()->fieldDef(f), v);
}

QString DataGrid::Private::editText(int datasetRow, int col) const
{
    // The field's stored text, without lookup or display format; this is the text an editor starts
    // with.
    return fieldText(datasetRow, fieldIdx.value(col, -1));
}

bool DataGrid::Private::isBooleanColumn(int col) const
{
    const int f = fieldIdx.value(col, -1);
    Dataset *d = ds();
    // A Boolean field shown with the Text editor is drawn as a check box and toggled instead of
    // edited; a Lookup or Button editor on such a field keeps its own behaviour.
    return f >= 0 && d && f < d->fieldCount() && d->fieldDef(f).kind == FieldKind::Boolean
        && columns[col].editor == GridColumn::Editor::Text;
}

bool DataGrid::Private::cellEditable(int col) const
{
    // Editable only when the grid is editable, the dataset is active, the column is neither
    // read-only nor a Button, and its field exists and is neither read-only nor calculated.
    if (!editable || col < 0 || col >= columns.size() || !active())
        return false;
    const GridColumn &c = columns[col];
    if (c.readOnly || c.editor == GridColumn::Editor::Button)
        return false;
    const int f = fieldIdx.value(col, -1);
    if (f < 0 || f >= ds()->fieldCount())
        return false;
    const FieldDef &def = ds()->fieldDef(f);
    return !def.readOnly && !def.calculated;
}

bool DataGrid::Private::canStartEdit(const QModelIndex &idx) const
{
    if (!idx.isValid() || !(gm->flags(idx) & Qt::ItemIsEditable))
        return false;
    const Entry e = entryAt(idx.row());
    // ds() can be used unguarded here, because the editable flag already required an active
    // dataset. The edited row must also be the dataset's current record.
    return e.type == Entry::Data && e.row >= 0 && ds()->recNo() == e.row;
}

Qt::Alignment DataGrid::Private::alignmentOf(int col) const
{
    if (col < 0 || col >= columns.size())
        return Qt::AlignLeft;
    const GridColumn &c = columns[col];
    // The column's own horizontal alignment wins; Buttons are centred, number kinds go right, and
    // everything else goes left.
    if (c.alignment & Qt::AlignHorizontal_Mask)
        return c.alignment & Qt::AlignHorizontal_Mask;
    if (c.editor == GridColumn::Editor::Button)
        return Qt::AlignHCenter;
    const int f = fieldIdx.value(col, -1);
    Dataset *d = ds();
    if (f >= 0 && d && f < d->fieldCount() && isNumberKind(d->fieldDef(f).kind))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QString DataGrid::Private::captionOf(int col) const
{
    // There is no range check; callers pass valid columns.
    const GridColumn &c = columns[col];
    return c.caption.isEmpty() ? c.fieldName : c.caption;
}

int DataGrid::Private::contentRowHeight() const
{
    // Example: a 15 pixel font gives 21; with rowHeight set to 24 the result is 24.
    const int byFont = QFontMetrics(style.content.font).height() + 6;
    return std::max(rowHeight, byFont);
}

// ====================================================================== structure

void DataGrid::Private::resolveFields()
{
    // Binds column, summary and group field names to field indexes of the current dataset. It runs
    // at each rebuild, so a new dataset or field list is picked up. With no dataset every index is
    // -1.
    Dataset *d = ds();
    fieldIdx.resize(columns.size());
    for (int i = 0; i < columns.size(); ++i)
        fieldIdx[i] = d && !columns[i].fieldName.isEmpty() ? d->fieldIndex(columns[i].fieldName) : -1;
    sumField.resize(summaries.size());
    for (int i = 0; i < summaries.size(); ++i)
        sumField[i] = d && !summaries[i].fieldName.isEmpty() ? d->fieldIndex(summaries[i].fieldName) : -1;
    groupSumField.resize(groupSummaries.size());
    for (int i = 0; i < groupSummaries.size(); ++i)
        groupSumField[i] = d && !groupSummaries[i].fieldName.isEmpty() ? d->fieldIndex(groupSummaries[i].fieldName) : -1;
    groupFieldIdx = d && !groupField.isEmpty() ? d->fieldIndex(groupField) : -1;
    // Existing caches keep their entries here; rebuild resets them all afterwards.
    caches.resize(summaries.size());
}

bool DataGrid::Private::filterActive() const
{
    for (const QString &f : filters)
        if (!f.isEmpty())
            return true;
    return false;
}

bool DataGrid::Private::passesFilter(int datasetRow) const
{
    // Every non-empty filter must appear in its column's text, regardless of case. Example: the
    // filter "MILK" passes "Oat milk 1l".
    for (int col = 0; col < filters.size() && col < columns.size(); ++col) {
        const QString &f = filters[col];
        if (f.isEmpty())
            continue;
        // A lookup column shows another list's text, which may change under it.
        if (columns[col].editor == GridColumn::Editor::Lookup) {
            // Lookup columns compare the live text, not the cached folded text.
            if (!cellText(datasetRow, col).contains(f, Qt::CaseInsensitive))
                return false;
            continue;
        }
        if (!foldedText(col, datasetRow).contains(foldedFilters.value(col)))
            return false;
    }
    return true;
}

const QString &DataGrid::Private::foldedText(int col, int datasetRow) const
{
    static const QString none;
    QVector<QString> &texts = foldedTexts[col];
    const int n = model ? model->rowCount() : 0;
    // The cache for a column is built whole on first use, and rebuilt whenever its size differs
    // from the model's row count.
    if (texts.size() != n) {
        texts.clear();
        texts.reserve(n);
        for (int r = 0; r < n; ++r)
            texts.append(cellText(r, col).toCaseFolded()); // folded in place: the text is nobody else's
    }
    // A row outside the cache gets a reference to a static empty string. The reference to a cached
    // text stays good until foldedTexts changes.
    return datasetRow >= 0 && datasetRow < texts.size() ? texts.at(datasetRow) : none;
}

void DataGrid::Private::dropFilterCaches()
{
    // Only the caches that depend on the data are dropped; foldedFilters is remade by rebuild.
    foldedTexts.clear();
    recentResults.clear();
}

// Recomputes every view row from scratch inside a model reset. candidates limits a filtered scan
// to rows shown before. keepFilterCaches keeps folded texts and recent results when only the
// filters changed and the data did not.
void DataGrid::Private::rebuild(const QVector<int> *candidates, bool keepFilterCaches)
{
    resolveFields();
    if (!keepFilterCaches)
        dropFilterCaches();
    foldedFilters.clear();
    for (const QString &f : filters)
        foldedFilters.append(f.toCaseFolded());
    {
        // Current-index changes made by the reset are the grid's own; without this flag
        // viewCurrentChanged would move the dataset.
        QScopedValueRollback<bool> guard(syncing, true);
        gm->reset([this, candidates] {
            const int n = model ? model->rowCount() : 0;
            rows.clear();
            entries.clear();
            groups.clear();
            viewOfRow.clear();
            groupOfRow.clear();
            groupedTotals.clear();
            if (groupFieldIdx >= 0)
                mode = Mode::Grouped;
            else if (filterActive())
                mode = Mode::Filtered;
            else
                mode = Mode::Plain;
            plainRows = mode == Mode::Plain ? n : 0;
            if (mode == Mode::Filtered) {
                // The join separator keeps column boundaries apart, so filters "ab" and "" on two
                // columns give a different key from "a" and "b".
                const QString key = foldedFilters.join(QChar(0x1f));
                if (const auto it = recentResults.constFind(key); it != recentResults.constEnd()) {
                    rows = *it;
                } else {
                    // The candidates are the rows shown before, which ascend, so the result
                    // ascends as Filtered mode requires.
                    if (candidates) {
                        for (int r : *candidates)
                            if (passesFilter(r))
                                rows.append(r);
                    } else {
                        rows.reserve(n);
                        for (int r = 0; r < n; ++r)
                            if (passesFilter(r))
                                rows.append(r);
                    }
                    // The whole map is cleared once it holds 16 results, instead of dropping
                    // single entries.
                    if (recentResults.size() >= 16)
                        recentResults.clear();
                    recentResults.insert(key, rows);
                }
            } else if (mode == Mode::Grouped) {
                rows.reserve(n);
                for (int r = 0; r < n; ++r)
                    if (passesFilter(r))
                        rows.append(r);
            }
            if (mode == Mode::Grouped)
                buildGroups();
        });
        // Header rows move at each rebuild, so old spans are cleared and each header spans all
        // columns, keeping its text from being cut at the first column. With a single column no
        // span is set.
        view->clearSpans();
        if (mode == Mode::Grouped)
            for (const Group &g : groups)
                if (g.headerViewRow >= 0 && columns.size() > 1)
                    view->setSpan(g.headerViewRow, 0, 1, columns.size());
        // Row order or content may have changed, so every prefix sum starts over.
        for (SumCache &c : caches)
            c = SumCache();
    }
    // Runs after the guard ends; it sets syncing itself while it restores the current index to the
    // dataset's record.
    syncCurrentFromDataset();
    afterChange();
}

void DataGrid::Private::buildGroups()
{
    // Groups are keyed by display text, not by raw value, so values with the same text share a
    // group and every null lands in the group with empty text.
    QHash<QString, int> byText;
    for (int r : std::as_const(rows)) {
        const QVariant key = raw(r, groupFieldIdx);
        const QString text = isNull(key) ? QString() : fieldText(r, groupFieldIdx);
        auto it = byText.find(text);
        if (it == byText.end()) {
            Group g;
            g.key = key;
            g.text = text;
            it = byText.insert(text, groups.size());
            groups.append(g);
        }
        groups[*it].rows.append(r);
    }
    // Sorted by value, as the grid sorts a grouped column.
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        // Nulls sort first and two nulls compare equal. Numbers compare by value, so keys 9 and 10
        // order as 9, 10 even though the text "10" sorts before "9". Other keys compare by text
        // regardless of case, with a case-sensitive compare deciding ties.
        if (isNull(a.key) || isNull(b.key))
            return isNull(a.key) && !isNull(b.key);
        if (isNumeric(a.key) && isNumeric(b.key))
            return a.key.toDouble() < b.key.toDouble();
        const int c = a.text.compare(b.text, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.text < b.text;
    });
    rows.clear();
    const bool footers = groupFootersVisible && !groupSummaries.isEmpty();
    for (int gi = 0; gi < groups.size(); ++gi) {
        Group &g = groups[gi];
        // A group takes its remembered state by text, or the default when its text was never
        // toggled.
        g.expanded = expandedByText.value(g.text, groupsExpandedByDefault);
        g.headerViewRow = entries.size();
        entries.append(Entry{Entry::Group, gi});
        for (int r : std::as_const(g.rows)) {
            rows.append(r);
            groupOfRow.insert(r, gi);
            if (g.expanded) {
                viewOfRow.insert(r, entries.size());
                entries.append(Entry{Entry::Data, r});
            }
        }
        // A footer row is added only when group footers are on and there is at least one group
        // summary.
        if (footers)
            entries.append(Entry{Entry::GroupFooter, gi});
        g.sums.resize(groupSummaries.size());
        for (int s = 0; s < groupSummaries.size(); ++s) {
            // A count includes the group's rows whose field is null.
            if (groupSummaries[s].kind == GridSummary::Kind::Count) {
                g.sums[s] = QVariant(int(g.rows.size()));
                continue;
            }
            double sum = 0.0;
            int counted = 0;
            for (int r : std::as_const(g.rows)) {
                double v;
                if (summand(raw(r, groupSumField[s]), &v)) {
                    sum += v;
                    ++counted;
                }
            }
            // A sum over rows without a single summand stays null and shows as empty text.
            g.sums[s] = counted ? QVariant(sum) : QVariant();
        }
    }
    // Footer totals in Grouped mode cover all grouped rows, collapsed groups included.
    groupedTotals.resize(summaries.size());
    for (int s = 0; s < summaries.size(); ++s) {
        if (summaries[s].kind == GridSummary::Kind::Count) {
            groupedTotals[s] = QVariant(int(rows.size()));
            continue;
        }
        double sum = 0.0;
        int counted = 0;
        for (int r : std::as_const(rows)) {
            double v;
            if (summand(raw(r, sumField[s]), &v)) {
                sum += v;
                ++counted;
            }
        }
        groupedTotals[s] = counted ? QVariant(sum) : QVariant();
    }
}

int DataGrid::Private::designWidth(int col) const
{
    const int w = columns[col].width;
    // A column without a set width gets its caption's width plus 12, at least 64.
    return w > 0 ? w : std::max(64, QFontMetrics(style.header.font).horizontalAdvance(captionOf(col)) + 12);
}

// A total of millions must be read whole, whatever width the column was designed with.
int DataGrid::Private::ownWidth(int col) const
{
    return std::max(designWidth(col), footerNeeds.value(col));
}

void DataGrid::Private::applyColumn(int col)
{
    // In fit mode the column is hidden or shown first, so that fitColumns works on the new set of
    // visible columns.
    if (fitWidth) {
        view->setColumnHidden(col, !columns[col].visible);
        fitColumns();
    } else {
        view->setColumnWidth(col, ownWidth(col));
        view->setColumnHidden(col, !columns[col].visible);
    }
    // Widths and visibility changed, so the filter edits are moved after them.
    header->placeEditors();
}

// The visible columns at their own widths; when these do not fit the viewport, all
// of them narrowed in proportion, so that the last one is seen without scrolling.
// A column keeps the width its footer text needs (and a small minimum); what that
// holds back is taken from the others, in proportion again.
void DataGrid::Private::fitColumns()
{
    QVector<int> cols;
    QVector<int> widths;
    QVector<int> floors;
    int total = 0;
    for (int col = 0; col < columns.size(); ++col) {
        if (!columns[col].visible)
            continue;
        cols.append(col);
        widths.append(designWidth(col));
        floors.append(footerNeeds.value(col));
        total += std::max(widths.last(), floors.last());
    }
    const int room = view->viewport()->width();
    // Narrowing happens only in fit mode when the own widths overflow a known viewport; otherwise
    // each column simply gets the larger of its design width and footer need, even if that leaves
    // room to spare.
    if (fitWidth && room > 0 && total > room) {
        const int n = int(widths.size());
        QVector<bool> held(n, false);
        int rest = room;
        int restOwn = 0;
        for (int w : std::as_const(widths))
            restOwn += w;
        // A column whose share would fall below its least width is held at that least width, and
        // the rest is shared again until nothing new is held. Example: room 300, widths 200, 100,
        // 20. The third would get 18 of its least 20, so it is held; the others share 280 and get
        // 186 and 93, and the leftover pixel goes to the first, giving 187.
        for (bool again = true; again && restOwn > 0;) {
            again = false;
            for (int k = 0; k < n; ++k) {
                const int least = std::max(std::min(widths[k], kMinFitWidth), floors[k]);
                // The 64-bit product keeps width × room from overflowing.
                if (!held[k] && qint64(widths[k]) * rest / restOwn < least) {
                    held[k] = true;
                    rest -= least;
                    restOwn -= widths[k];
                    again = true;
                }
            }
        }
        int used = 0;
        for (int k = 0; k < n; ++k) {
            widths[k] = held[k] ? std::max(std::min(widths[k], kMinFitWidth), floors[k])
                                : int(qint64(widths[k]) * rest / restOwn);
            used += widths[k];
        }
        // What the rounding down left over goes one pixel a column, from the first.
        if (held.contains(false))
            for (int k = 0; used < room; k = (k + 1) % n)
                if (!held[k]) {
                    ++widths[k];
                    ++used;
                }
    } else {
        for (int k = 0; k < cols.size(); ++k)
            widths[k] = std::max(widths[k], floors[k]);
    }
    // Marks the resizes below as the grid's, so GridHeader's handler does not store them as widths
    // the user chose.
    QScopedValueRollback<bool> guard(sizingColumns, true);
    for (int k = 0; k < cols.size(); ++k)
        if (view->columnWidth(cols[k]) != widths[k])
            view->setColumnWidth(cols[k], widths[k]);
}

// By column, the texts of the footer summaries shown under it.
QVector<QString> DataGrid::Private::footerTexts() const
{
    QVector<QString> texts(columns.size());
    for (int s = 0; s < summaries.size(); ++s) {
        const int col = q->columnIndex(summaries[s].column);
        // A summary whose column does not resolve has no place in the footer and is skipped.
        if (col < 0)
            continue;
        const QString text = q->summaryText(s);
        texts[col] = texts[col].isEmpty() ? text : texts[col] + QLatin1Char(' ') + text;
    }
    return texts;
}

// A column grows when its footer text no longer fits, and goes back to its own
// width when the text shrinks again, unless the user gave it another meanwhile.
void DataGrid::Private::fitFooter()
{
    // Each column's need is its footer text's width plus both margins; with the footer hidden
    // every need is 0, which lets grown columns shrink back.
    if (!view || updateLock > 0)
        return;
    QVector<int> needs(columns.size(), 0);
    if (footerVisible) {
        const QFontMetrics fm(style.footer.font);
        const QVector<QString> texts = footerTexts();
        for (int col = 0; col < columns.size(); ++col)
            if (!texts[col].isEmpty())
                needs[col] = fm.horizontalAdvance(texts[col]) + kFooterTextLeft + kFooterTextRight;
    }
    if (needs == footerNeeds)
        return;
    const QVector<int> was = std::exchange(footerNeeds, needs);
    if (fitWidth) {
        fitColumns();
        return;
    }
    QScopedValueRollback<bool> guard(sizingColumns, true);
    for (int col = 0; col < columns.size(); ++col) {
        if (needs[col] == was.value(col) || !columns[col].visible)
            continue;
        const int width = view->columnWidth(col);
        // A column is resized when the new text no longer fits or when it still has the width the
        // grid gave it last time. Example: design 80 and a new need of 95 grow it to 95. When the
        // need drops to 60, the width 95 equals max(80, 95), so it returns to 80. A width the user
        // dragged to stays when it still fits.
        if (width < needs[col] || width == std::max(designWidth(col), was.value(col)))
            view->setColumnWidth(col, ownWidth(col));
    }
}

void DataGrid::Private::invalidateSums(int fromPos)
{
    // Marks the rows from this position on as stale in every cache; valid never rises here, and a
    // negative position counts as 0.
    for (SumCache &c : caches)
        c.valid = std::min(c.valid, std::max(0, fromPos));
}

void DataGrid::Private::ensureSums(int i) const
{
    SumCache &c = caches[i];
    const int n = dataCount();
    // valid is clamped first, because rows may have gone since it was set.
    c.valid = std::min(c.valid, n);
    if (c.valid == n && c.prefix.size() == n + 1)
        return;
    c.prefix.resize(n + 1);
    c.counted.resize(n + 1);
    c.prefix[0] = 0.0;
    c.counted[0] = 0;
    const int f = sumField.value(i, -1);
    // Only the stale tail is recomputed, each step adding to the previous prefix as a fresh sum
    // would.
    for (int k = c.valid; k < n; ++k) {
        double v = 0.0;
        const bool ok = summand(raw(dataRowAt(k), f), &v);
        c.prefix[k + 1] = ok ? c.prefix[k] + v : c.prefix[k];
        c.counted[k + 1] = c.counted[k] + (ok ? 1 : 0);
    }
    c.valid = n;
}

void DataGrid::Private::onSourceReset()
{
    // The editor is closed before the rows it refers to are rebuilt.
    if (editorOpen())
        closeEditor();
    rebuild();
}

void DataGrid::Private::onSourceInserted(int first, int last)
{
    // Dataset rows shift, so folded texts and remembered results indexed by row are dropped.
    dropFilterCaches();
    if (mode == Mode::Grouped) {
        rebuild();
        return;
    }
    {
        QScopedValueRollback<bool> guard(syncing, true);
        const int count = last - first + 1;
        if (mode == Mode::Plain) {
            // The count changes inside the insert notification, so the view sees the rows arrive.
            gm->insertRowsWith(first, last, [&] { plainRows += count; });
            invalidateSums(first);
        } else {
            // A new row shows whatever the filter says, so that it can be typed in.
            const int pos = int(std::lower_bound(rows.begin(), rows.end(), first) - rows.begin());
            // New rows are shown whatever the filter says, and later dataset rows shift by the
            // count. Example: for rows {2, 5, 9}, inserting 2 rows at 5 gives {2, 5, 6, 7, 11}.
            gm->insertRowsWith(pos, pos + count - 1, [&] {
                for (int k = pos; k < rows.size(); ++k)
                    rows[k] += count;
                rows.insert(pos, count, 0);
                for (int j = 0; j < count; ++j)
                    rows[pos + j] = first + j;
            });
            invalidateSums(pos);
        }
    }
    afterChange();
}

void DataGrid::Private::onSourceRemoved(int first, int last)
{
    dropFilterCaches();
    if (mode == Mode::Grouped) {
        rebuild();
        return;
    }
    {
        QScopedValueRollback<bool> guard(syncing, true);
        const int count = last - first + 1;
        if (mode == Mode::Plain) {
            gm->removeRowsWith(first, last, [&] { plainRows -= count; });
            invalidateSums(first);
        } else {
            // p to e-1 are the shown rows inside the removed range; shown rows after it move down
            // by the count. Example: for rows {2, 5, 6, 9}, removing 5 to 7 leaves {2, 6}.
            const int p = int(std::lower_bound(rows.begin(), rows.end(), first) - rows.begin());
            const int e = int(std::upper_bound(rows.begin(), rows.end(), last) - rows.begin());
            auto shift = [&] {
                for (int k = e; k < rows.size(); ++k)
                    rows[k] -= count;
            };
            if (e > p) {
                gm->removeRowsWith(p, e - 1, [&] {
                    shift();
                    rows.remove(p, e - p);
                });
            } else {
                // When no shown row was removed the view keeps its rows, but the dataset indexes
                // still shift.
                shift();
            }
            invalidateSums(p);
        }
    }
    afterChange();
}

void DataGrid::Private::onSourceChanged(int first, int last)
{
    // A changed cell can change which rows pass a filter, so remembered results are dropped, while
    // folded texts are refreshed only for the changed rows that are already cached.
    recentResults.clear();
    for (auto it = foldedTexts.begin(); it != foldedTexts.end(); ++it)
        for (int r = std::max(0, first); r <= last && r < it->size(); ++r)
            (*it)[r] = cellText(r, it.key()).toCaseFolded();
    if (mode == Mode::Grouped) {
        rebuild();
        return;
    }
    if (mode == Mode::Plain) {
        // The change is clamped to the rows the view has. The shown rows stay as they are; only
        // their painting and sums are refreshed.
        const int l = std::min(last, plainRows - 1);
        if (first <= l) {
            gm->rowsChanged(first, l);
            invalidateSums(first);
        }
    } else {
        const int p = int(std::lower_bound(rows.begin(), rows.end(), first) - rows.begin());
        const int e = int(std::upper_bound(rows.begin(), rows.end(), last) - rows.begin());
        if (e > p) {
            gm->rowsChanged(p, e - 1);
            invalidateSums(p);
        }
    }
    afterChange();
}

void DataGrid::Private::afterChange()
{
    // Totals may have grown or shrunk, so the footer widths are refitted and the footer repainted
    // before the indicator and the navigator are updated.
    fitFooter();
    if (footer)
        footer->update();
    // The indicator marks the current row only (and its editing state).
    if (indicator && view)
        repaintCurrentRows(paintedCurrent);
    updateNavigator();
}

// ====================================================================== current row

int DataGrid::Private::firstVisibleColumn() const
{
    const QVector<int> cols = visibleColumnsInOrder();
    // Falls back to column 0 when no column is visible.
    return cols.isEmpty() ? 0 : cols.first();
}

QVector<int> DataGrid::Private::visibleColumnsInOrder() const
{
    QVector<int> out;
    QHeaderView *h = view->horizontalHeader();
    // Columns are walked in their visual order, hidden ones skipped.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical >= 0 && !h->isSectionHidden(logical))
            out.append(logical);
    }
    return out;
}

void DataGrid::Private::syncCurrentFromDataset()
{
    if (!view || !gm)
        return;
    const int r = model ? model->currentRow() : -1;
    int v = viewRowOf(r);
    // A row inside a collapsed group shows as its group's header row.
    if (v < 0 && mode == Mode::Grouped && groupOfRow.contains(r))
        v = groups[groupOfRow.value(r)].headerViewRow;
    const QModelIndex cur = view->currentIndex();
    QScopedValueRollback<bool> guard(syncing, true);
    if (v >= 0) {
        // The current column is kept, unless it is hidden.
        int col = cur.isValid() ? cur.column() : firstVisibleColumn();
        if (view->isColumnHidden(col))
            col = firstVisibleColumn();
        const QModelIndex idx = gm->index(v, col);
        if (idx != cur)
            view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        if (updateLock == 0)
            view->scrollTo(idx);
    } else if (cur.isValid()) {
        view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    repaintCurrentRows(v);
    updateNavigator();
}

void DataGrid::Private::repaintCurrentRows(int viewRow)
{
    auto repaintRow = [this](int row) {
        // Rows out of range or off screen are skipped; for the others the indicator's strip is
        // repainted along with the row.
        if (row < 0 || !gm || row >= gm->rowCount())
            return;
        const int y = view->rowViewportPosition(row);
        const int h = view->rowHeight(row);
        if (y + h < 0 || y > view->viewport()->height())
            return;
        view->viewport()->update(QRect(0, y, view->viewport()->width(), h));
        indicator->viewport()->update(QRect(0, y, indicator->viewport()->width(), h));
    };
    repaintRow(paintedCurrent);
    if (viewRow != paintedCurrent)
        repaintRow(viewRow);
    paintedCurrent = viewRow;
}

bool DataGrid::Private::moveDatasetTo(int target)
{
    Dataset *d = ds();
    if (!d || !d->isActive())
        return false;
    // Returns what dialogs::guard returns for the step.
    return dialogs::guard([&] {
        int t = target;
        // Leaving an inserted row posts it when something was typed or when cancelNewRowOnExit is
        // off. Otherwise the new row is cancelled and the target shifts. Example: an insert at 3
        // with target 5 moves to 4.
        if (d->state() == Dataset::State::Insert && t != d->recNo()) {
            if (!cancelNewRowOnExit || d->isModified()) {
                d->post();
            } else {
                // The untouched new row goes away; the rows after it move up by one.
                const int removed = d->recNo();
                d->cancel();
                if (t > removed)
                    --t;
            }
        }
        d->moveTo(t);
    });
}

void DataGrid::Private::viewCurrentChanged(const QModelIndex &cur, const QModelIndex &prev)
{
    // Repaints prev as well when it differs from the painted current row, then puts paintedCurrent
    // back so the next call repaints that row too.
    if (prev.isValid() && prev.row() != paintedCurrent) {
        const int keep = paintedCurrent;
        repaintCurrentRows(prev.row());
        paintedCurrent = keep;
    }
    repaintCurrentRows(cur.isValid() ? cur.row() : -1);
    // Moves made by the grid itself stop here; only the user's moves go on to move the dataset.
    if (syncing || !cur.isValid())
        return;
    const Entry e = entryAt(cur.row());
    Dataset *d = ds();
    if (e.type == Entry::Data && e.row >= 0 && d && d->isActive() && e.row != d->recNo()) {
        // When the move is refused or lands elsewhere, the view is pulled back to the dataset's
        // row.
        if (!moveDatasetTo(e.row) || d->recNo() != e.row) {
            syncCurrentFromDataset();
            return;
        }
    }
    Q_UNUSED(prev);
    updateNavigator();
    maybeOpenEditor();
}

void DataGrid::Private::maybeOpenEditor()
{
    // Opens only while the view itself has focus, so focus in a filter edit or elsewhere is not
    // taken.
    if (!alwaysShowEditor || editorOpen() || !view->hasFocus())
        return;
    const QModelIndex idx = view->currentIndex();
    if (canStartEdit(idx))
        view->edit(idx);
}

void DataGrid::Private::moveToNextCell(int dir)
{
    const QModelIndex cur = view->currentIndex();
    if (!cur.isValid())
        return;
    const QVector<int> cols = visibleColumnsInOrder();
    const int at = cols.indexOf(cur.column());
    if (at < 0 || cols.isEmpty())
        return;
    int row = cur.row();
    // Moving past the last visible column wraps to the first column of the next row, and moving
    // before the first wraps to the previous row.
    int next = at + dir;
    if (next >= cols.size()) {
        next = 0;
        ++row;
    } else if (next < 0) {
        next = cols.size() - 1;
        --row;
    }
    // Group headers and footers are skipped in the direction of travel. Example: from the last
    // column of row 4, when row 5 is a footer the move lands on row 6. At either end of the grid
    // nothing moves.
    while (row >= 0 && row < viewRowCount() && entryAt(row).type != Entry::Data)
        row += dir;
    if (row < 0 || row >= viewRowCount())
        return;
    view->setCurrentIndex(gm->index(row, cols[next]));
}

// ====================================================================== editing

bool DataGrid::Private::editorOpen() const
{
    // The editor counts as open only while its widget exists, is not hidden and its cell still
    // exists.
    return editor && !editor->isHidden() && editIndex.isValid();
}

QWidget *DataGrid::Private::createEditor(QWidget *parent, const QModelIndex &idx)
{
    const int col = idx.column();
    const GridColumn &c = columns[col];
    QWidget *w = nullptr;
    // A Lookup column edits through a combo box whose items show the list field and carry the key
    // as item data. Choosing an item commits at once.
    if (c.editor == GridColumn::Editor::Lookup) {
        auto *cb = new QComboBox(parent);
        cb->setFrame(false);
        if (Dataset *lk = c.lookupDataset; lk && lk->isActive()) {
            const int k = lk->fieldIndex(c.lookupKeyField);
            const int l = c.lookupListField.isEmpty() ? k : lk->fieldIndex(c.lookupListField);
            if (k >= 0 && l >= 0)
                for (int r = 0; r < lk->recordCount(); ++r)
                    cb->addItem(Dataset::text(lk->fieldDef(l), lk->cell(r, l)), lk->cell(r, k));
        }
        QObject::connect(cb, &QComboBox::activated, cb, [this, cb] {
            // A stale combo from an earlier edit is ignored.
            if (editor != cb)
                return;
            editorEdited();
            commitAndClose();
        });
        w = cb;
    } else {
        QLineEdit *le;
        if (c.editor == GridColumn::Editor::Ellipsis) {
            // The button commits the cell first and runs the column's button handler only when the
            // commit succeeded.
            le = new EllipsisEdit(parent, [this, col] {
                if (commitAndClose())
                    buttonClicked(col);
            });
        } else {
            le = new QLineEdit(parent);
        }
        le->setFrame(false);
        le->setAlignment(alignmentOf(col) | Qt::AlignVCenter);
        // textEdited fires for the user's typing only, not for setText, so loading or
        // rule-adjusted values do not mark the cell changed.
        QObject::connect(le, &QLineEdit::textEdited, le, [this, le] {
            if (editor == le)
                editorEdited();
        });
        w = le;
    }
    w->setFont(style.content.font);
    w->setAutoFillBackground(true);
    // The editor and its cell are recorded here, before the view shows the widget.
    editor = w;
    editIndex = idx;
    return w;
}

void DataGrid::Private::setEditorData(QWidget *w, const QModelIndex &idx)
{
    // Only when the editor opens: later changes of the row must not overwrite what
    // the cashier is typing.
    if (w->property("gridLoaded").toBool())
        return;
    w->setProperty("gridLoaded", true);
    const Entry e = entryAt(idx.row());
    const int col = idx.column();
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        const QVariant v = raw(e.row, fieldIdx.value(col, -1));
        int found = -1;
        for (int i = 0; i < cb->count(); ++i)
            if (sameValue(cb->itemData(i), v))
                found = i;
        cb->setCurrentIndex(found);
        return;
    }
    if (auto *le = qobject_cast<QLineEdit *>(w))
        le->setText(editText(e.row, col));
}

QVariant DataGrid::Private::editorValue(QWidget *w) const
{
    if (auto *cb = qobject_cast<QComboBox *>(w))
        return cb->currentIndex() >= 0 ? cb->currentData() : QVariant();
    if (auto *le = qobject_cast<QLineEdit *>(w)) {
        const int col = editIndex.isValid() ? editIndex.column() : -1;
        // With emptyIsNull an empty text becomes null instead of an empty string.
        if (col >= 0 && columns[col].emptyIsNull && le->text().isEmpty())
            return QVariant();
        return le->text();
    }
    return QVariant();
}

void DataGrid::Private::setEditorValue(QWidget *w, const QVariant &v)
{
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < cb->count(); ++i)
            if (sameValue(cb->itemData(i), v)) {
                cb->setCurrentIndex(i);
                return;
            }
        return;
    }
    if (auto *le = qobject_cast<QLineEdit *>(w)) {
        QString t;
        // Doubles are shown in numfmt's general form, and null as empty text.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            t = numfmt::generalForm(v.toDouble());
        else if (!isNull(v))
            t = v.toString();
        // Left alone when unchanged, so the user's text and its cursor stay.
        if (le->text() != t)
            le->setText(t);
    }
}

void DataGrid::Private::editorEdited()
{
    if (editor)
        editor->setProperty("gridModified", true);
    // Marked so that commitAndClose runs the rules; walking through cells without typing runs
    // none.
    validationError.clear(); // a refusal was of the value before this change
    // The row goes into edit with the first keystroke, as the rules of the
    // windows expect to find it.
    Dataset *d = ds();
    if (!d || !d->isActive() || d->isEditing())
        return;
    // When the dataset refuses to enter edit, the editor is dropped without writing anything.
    if (!dialogs::guard([d] { d->edit(); })) {
        QWidget *w = editor;
        editor = nullptr;
        editIndex = QPersistentModelIndex();
        if (w)
            view->closeEditorNow(w, QAbstractItemDelegate::RevertModelCache);
    }
}

bool DataGrid::Private::editorEvent(QObject *obj, QEvent *ev)
{
    auto *w = qobject_cast<QWidget *>(obj);
    if (!w || w != editor || !editIndex.isValid())
        return false;
    if (ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        const bool combo = qobject_cast<QComboBox *>(w) != nullptr;
        switch (ke->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
            // Enter moves on only when enterMovesNext is set and the value was accepted.
            if (commitAndClose() && enterMovesNext)
                moveToNextCell(+1);
            return true;
        case Qt::Key_Tab:
            // Ctrl+Tab and Alt+Tab pass through to the window.
            if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                return false;
            if (commitAndClose())
                moveToNextCell(+1);
            return true;
        case Qt::Key_Backtab:
            if (commitAndClose())
                moveToNextCell(-1);
            return true;
        case Qt::Key_Escape:
            cancelEditing();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // A combo keeps the arrow and page keys for its own list.
            if (combo)
                return false;
            if (commitAndClose()) {
                // The view gets a copy after the commit, so navigation happens once the value is
                // written; sendEvent delivers it at once.
                QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text());
                QCoreApplication::sendEvent(view, &copy);
            }
            return true;
        default:
            return false;
        }
    }
    if (ev->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(ev);
        // Focus-outs caused by the grid's own message, a running commit, a popup or another window
        // becoming active do not commit.
        if (busy || committing || fe->reason() == Qt::PopupFocusReason || fe->reason() == Qt::ActiveWindowFocusReason)
            return false;
        // Focus that moved into a child of the editor, such as the Ellipsis button, stays within
        // the edit.
        for (QWidget *p = QApplication::focusWidget(); p; p = p->parentWidget())
            if (p == w)
                return false;
        // The commit can delete the editor, so it is watched through a QPointer.
        QPointer<QWidget> guard(w);
        if (!commitAndClose() && guard && guard == editor)
            guard->setFocus(Qt::OtherFocusReason); // a refused value keeps the cell
        return false;
    }
    return false;
}

bool DataGrid::Private::commitAndClose()
{
    // With no editor open there is nothing to refuse, so the result is true.
    if (!editorOpen())
        return true;
    // A commit already running blocks a nested one, which reports false.
    if (committing)
        return false;
    QPointer<QWidget> w = editor;
    const Entry e = entryAt(editIndex.row());
    const int col = editIndex.column();
    // Only a value the cashier changed is confirmed: walking through cells runs no rule.
    if (e.type != Entry::Data || e.row < 0 || !w->property("gridModified").toBool()) {
        closeEditor();
        validationError.clear();
        return true;
    }
    // A refused value keeps the editor open and returns false to the caller, which must then not
    // move.
    if (!commitValue(col, e.row, editorValue(w), w))
        return false;
    // The editor is closed only if it is still the one committed; the rule may have closed it or
    // opened another.
    if (w && w == editor)
        closeEditor();
    return true;
}

bool DataGrid::Private::commitValue(int col, int datasetRow, QVariant value, QWidget *w)
{
    Dataset *d = ds();
    const int f = fieldIdx.value(col, -1);
    // Without a dataset or a field there is nothing to write, and the value counts as accepted.
    if (!d || !d->isActive() || f < 0)
        return true;
    QScopedValueRollback<bool> guard(committing, true);
    // Copied because the rule may reconfigure the grid.
    const GridColumn::Validate rule = columns[col].onValidate; // the rule may reconfigure the grid
    const bool wasEditing = d->isEditing();
    QString err;
    bool error = false;
    bool thrown = false;
    // The rule can change the value, set a message and flag an error. An exception it throws also
    // counts as an error and is shown as one, while a flagged error is shown as a message.
    if (rule) {
        try {
            rule(value, err, error);
        } catch (const std::exception &ex) {
            error = thrown = true;
            err = errorText(ex);
        } catch (...) {
            error = thrown = true;
            err = QStringLiteral("Unknown error");
        }
        if (w)
            setEditorValue(w, value); // the editor shows what the rule left
    }
    if (!error) {
        // A rule that posted the row (browse again) or wrote the value itself has
        // settled the cell: writing again would re-open the row.
        const bool postedByRule = wasEditing && !d->isEditing();
        // The value is written only if the dataset is still active and still on the edited row.
        if (!postedByRule && d->isActive() && d->recNo() == datasetRow) {
            try {
                const QVariant v = Dataset::convert(d->fieldDef(f), value);
                // An unchanged value is not written, so the row is not put into edit for nothing.
                if (!sameValue(v, d->cell(datasetRow, f))) {
                    if (!d->isEditing())
                        d->edit();
                    d->field(f).setValue(v);
                }
            } catch (const std::exception &ex) {
                error = thrown = true;
                err = errorText(ex);
            }
        }
    }
    if (error) {
        if (err.isEmpty())
            err = QStringLiteral("Invalid input value. Use escape key to abandon changes");
        refuse(err, thrown);
        // Focus goes back to the editor only while focus is still somewhere inside the grid.
        if (w && w == editor && !w->hasFocus() && q->isAncestorOf(QApplication::focusWidget()))
            w->setFocus(Qt::OtherFocusReason);
        return false;
    }
    validationError.clear();
    return true;
}

void DataGrid::Private::refuse(const QString &text, bool asError)
{
    validationError = text;
    // busy stays set while the dialog is up, so the editor's focus-out caused by that dialog does
    // not commit again.
    QScopedValueRollback<bool> guard(busy, true);
    if (asError)
        dialogs::showError(text);
    else
        dialogs::showMessage(text);
}

void DataGrid::Private::closeEditor()
{
    QWidget *w = editor;
    // Cleared before the view closes the widget, so the closeEditor override and editorEvent
    // already see no editor.
    editor = nullptr;
    editIndex = QPersistentModelIndex();
    if (w)
        view->closeEditorNow(w, QAbstractItemDelegate::NoHint);
}

void DataGrid::Private::cancelEditing()
{
    closeEditor();
    validationError.clear();
    Dataset *d = ds();
    // An edit the grid opened and nothing was written into goes back at once.
    if (d && d->isActive() && d->isEditing() && !d->isModified())
        dialogs::guard([d] { d->cancel(); });
}

void DataGrid::Private::buttonClicked(int col)
{
    if (col < 0 || col >= columns.size() || !columns[col].onButtonClick)
        return;
    // A copy is called, because the handler may change the columns it came from.
    const auto click = columns[col].onButtonClick;
    dialogs::guard([&] { click(); });
}

void DataGrid::Private::toggleCheck(int col, int datasetRow)
{
    Dataset *d = ds();
    const int f = fieldIdx.value(col, -1);
    // Only the dataset's current row of an editable column toggles.
    if (!d || f < 0 || d->recNo() != datasetRow || !cellEditable(col))
        return;
    const QVariant v = raw(datasetRow, f);
    // Null reads as false, so the first toggle sets true. The value goes through commitValue with
    // no editor, so the column's rule still applies.
    commitValue(col, datasetRow, QVariant(!(isNull(v) ? false : v.toBool())), nullptr);
}

void DataGrid::Private::deleteCurrent()
{
    Dataset *d = ds();
    if (!d || !d->isActive() || d->isEmpty())
        return;
    if (confirmDelete) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                        QMessageBox::Ok | QMessageBox::Cancel, q);
        const int r = dialogs::showModal(&box);
        // Either the dialogs module's codes or QMessageBox's own OK and Yes count as confirmation.
        if (r != dialogs::OK && r != dialogs::Yes && r != QMessageBox::Ok && r != QMessageBox::Yes)
            return;
    }
    dialogs::guard([d] { d->deleteRecord(); });
}

bool DataGrid::Private::handleViewKey(QKeyEvent *e)
{
    Dataset *d = ds();
    const QModelIndex cur = view->currentIndex();
    const Entry en = entryAt(cur.row());
    // The keypad modifier is dropped, so the keypad's Insert and Delete act like the main keys.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Unused, Enter goes on to the window (its default button).
        if (enterMovesNext) {
            moveToNextCell(+1);
            return true;
        }
        if (canStartEdit(cur)) {
            view->edit(cur);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // Escape cancels a dataset edit or insert even when no cell editor is open.
        if (d && d->isActive() && d->isEditing()) {
            dialogs::guard([d] { d->cancel(); });
            return true;
        }
        return false;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && editable && allowInsert && d && d->isActive()) {
            dialogs::guard([d] { d->insert(); });
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier && allowDelete && d && d->isActive()) {
            deleteCurrent();
            return true;
        }
        return false;
    case Qt::Key_Down:
        // Down on the last row (or on an empty grid) appends a row, unless the current row is an
        // inserted one nothing was typed into.
        if (mods == Qt::NoModifier && editable && allowAppend && d && d->isActive()
            && (viewRowCount() == 0 || cur.row() == viewRowCount() - 1)
            && !(d->state() == Dataset::State::Insert && !d->isModified())) {
            dialogs::guard([d] { d->append(); });
            return true;
        }
        return false;
    case Qt::Key_Space:
        if (en.type == Entry::Data && cur.isValid()) {
            if (isBooleanColumn(cur.column())) {
                toggleCheck(cur.column(), en.row);
                return true;
            }
            if (columns[cur.column()].editor == GridColumn::Editor::Button) {
                buttonClicked(cur.column());
                return true;
            }
        }
        return false;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // On a group header, plus or right expands it and minus or left collapses it.
        if (en.type == Entry::Group && cur.isValid()) {
            const bool open = e->key() == Qt::Key_Plus || e->key() == Qt::Key_Right;
            q->setGroupExpanded(en.row, open);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ====================================================================== painting

bool DataGrid::Private::hasFocusWithin() const
{
    QWidget *f = QApplication::focusWidget();
    // True when the view or a widget inside it, such as an editor, has focus; the current row then
    // takes the selection style instead of the inactive one.
    return f && (f == view || view->isAncestorOf(f));
}

QRect DataGrid::Private::editButtonRect(const QRect &cell) const
{
    // Example: a cell 100 wide gets an 18 pixel button, a cell 30 wide a 15 pixel one; the button
    // is inset one pixel at the top and bottom.
    const int w = std::min(kEditButtonWidth, cell.width() / 2);
    return QRect(cell.right() - w, cell.top() + 1, w, cell.height() - 2);
}

bool DataGrid::Private::showsEditButton(int col, int viewRow) const
{
    const GridColumn &c = columns[col];
    if (c.editor != GridColumn::Editor::Ellipsis && c.editor != GridColumn::Editor::Lookup)
        return false;
    // Ellipsis and Lookup columns show the button on the current row, or on every row with
    // showEditButtons.
    return showEditButtons || viewRow == view->currentIndex().row();
}

void DataGrid::Private::paintCell(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const
{
    const Entry e = entryAt(idx.row());
    const QRect r = opt.rect;
    const int col = idx.column();
    p->save();
    if (e.type == Entry::Group) {
        const GridStyleItem &st = style.group;
        p->fillRect(r, st.background.isValid() ? st.background : view->palette().color(QPalette::Button));
        // The 9 pixel box shows a minus sign, plus a vertical stroke when the group is collapsed.
        const QRect box(r.left() + 4, r.center().y() - 4, 9, 9);
        p->setPen(view->palette().color(QPalette::ButtonText));
        p->drawRect(box);
        p->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        const bool expanded = e.row >= 0 && e.row < groups.size() && groups[e.row].expanded;
        if (!expanded)
            p->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        p->setFont(st.font);
        if (st.textColor.isValid())
            p->setPen(st.textColor);
        // The caption of the column bound to the group field replaces the field name; when several
        // columns use that field, the last one wins.
        QString caption = groupField;
        for (int c = 0; c < columns.size(); ++c)
            if (fieldIdx.value(c, -1) == groupFieldIdx && groupFieldIdx >= 0)
                caption = captionOf(c);
        const QString text = caption + QStringLiteral(" : ") + (e.row >= 0 && e.row < groups.size() ? groups[e.row].text : QString());
        p->drawText(r.adjusted(kExpandBoxWidth + 2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        p->setPen(gridLineColor);
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->restore();
        return;
    }
    if (e.type == Entry::GroupFooter) {
        const GridStyleItem &st = style.groupFooter;
        p->fillRect(r, st.background.isValid() ? st.background : view->palette().color(QPalette::Window));
        p->setFont(st.font);
        p->setPen(st.textColor.isValid() ? st.textColor : view->palette().color(QPalette::WindowText));
        p->drawText(r.adjusted(3, 0, -3, 0), (alignmentOf(col) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                    gm->data(idx, Qt::DisplayRole).toString());
        p->setPen(gridLineColor);
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->restore();
        return;
    }

    const bool current = idx.row() == view->currentIndex().row();
    // Layers are applied in order: the content style, then the even or odd row style, then
    // selection or inactive on the current row.
    GridStyleItem st = overlay(style.content, (idx.row() % 2 == 0) ? style.contentEven : style.contentOdd);
    if (current)
        st = overlay(st, hasFocusWithin() ? style.selection : style.inactive);
    p->fillRect(r, st.background.isValid() ? st.background : view->palette().color(QPalette::Base));
    p->setFont(st.font);
    const QColor text = st.textColor.isValid() ? st.textColor : view->palette().color(QPalette::Text);
    const GridColumn &c = columns[col];

    if (c.editor == GridColumn::Editor::Button) {
        QStyleOptionButton b;
        b.rect = r.adjusted(1, 1, -1, -1);
        b.text = captionOf(col);
        b.state = QStyle::State_Enabled
            | ((pressedRow == idx.row() && pressedCol == col) ? QStyle::State_Sunken : QStyle::State_Raised);
        b.palette = view->palette();
        b.fontMetrics = QFontMetrics(st.font);
        view->style()->drawControl(QStyle::CE_PushButton, &b, p, view);
    } else if (isBooleanColumn(col)) {
        const QVariant v = raw(e.row, fieldIdx[col]);
        QStyleOptionButton b;
        const int s = view->style()->pixelMetric(QStyle::PM_IndicatorWidth);
        b.rect = QRect(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        b.state = QStyle::State_Enabled | ((!isNull(v) && v.toBool()) ? QStyle::State_On : QStyle::State_Off);
        b.palette = view->palette();
        view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &b, p, view);
    } else {
        QRect tr = r.adjusted(3, 0, -3, 0);
        if (showsEditButton(col, idx.row())) {
            const QRect br = editButtonRect(r);
            tr.setRight(br.left() - 2);
            QStyleOptionButton b;
            b.rect = br;
            b.state = QStyle::State_Enabled
                | ((pressedRow == idx.row() && pressedCol == col) ? QStyle::State_Sunken : QStyle::State_Raised);
            b.palette = view->palette();
            if (c.editor == GridColumn::Editor::Ellipsis) {
                b.text = QStringLiteral("\u2026");
                view->style()->drawControl(QStyle::CE_PushButton, &b, p, view);
            } else {
                view->style()->drawControl(QStyle::CE_PushButton, &b, p, view);
                QStyleOption a;
                a.rect = br.adjusted(4, 4, -4, -4);
                a.palette = view->palette();
                a.state = QStyle::State_Enabled;
                view->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &a, p, view);
            }
        }
        p->setPen(text);
        const QString s = cellText(e.row, col);
        // Text is cut with an ellipsis to fit the space left of an in-cell button.
        const QString shown = p->fontMetrics().elidedText(s, Qt::ElideRight, tr.width());
        p->drawText(tr, (alignmentOf(col) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
    }

    if (gridLines != GridLines::None) {
        p->setPen(gridLineColor);
        p->drawLine(r.bottomLeft(), r.bottomRight());
        if (gridLines == GridLines::Both)
            p->drawLine(r.topRight(), r.bottomRight());
    }
    // The dotted frame marks the current cell only while the grid has focus.
    if (current && idx == view->currentIndex() && hasFocusWithin()) {
        QPen pen(text);
        pen.setStyle(Qt::DotLine);
        p->setPen(pen);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    p->restore();
}

void DataGrid::Private::applyStyle()
{
    QPalette pal = view->palette();
    if (style.background.background.isValid())
        pal.setColor(QPalette::Base, style.background.background);
    view->setPalette(pal);
    view->setFont(style.content.font);
    header->setFont(style.header.font);
    indicator->setFont(style.indicator.font);
    const int h = contentRowHeight();
    // Lowering the minimum section size lets a small font or rowHeight give rows shorter than the
    // header's default minimum.
    view->verticalHeader()->setMinimumSectionSize(8);
    view->verticalHeader()->setDefaultSectionSize(h);
    if (filterBox) {
        QPalette fp = filterBox->palette();
        if (style.filterBox.background.isValid())
            fp.setColor(QPalette::Window, style.filterBox.background);
        if (style.filterBox.textColor.isValid())
            fp.setColor(QPalette::WindowText, style.filterBox.textColor);
        filterBox->setPalette(fp);
        filterBoxLabel->setFont(style.filterBox.font);
    }
    // Called here so that filter edits exist for every column after a style change.
    header->syncEditors();
    view->relayout();
    view->viewport()->update();
    if (footer) {
        fitFooter();
        footer->updateGeometry();
        footer->update();
    }
}

// ====================================================================== navigator and filter box

namespace {
// One navigator button: which flag it answers to, the text on it and its tooltip. The table's
// order is the order of the buttons in the bar.
struct NavButtonInfo {
    DataGrid::NavButton button;
    const char *text;
    const char *hint;
};
const NavButtonInfo kNavButtonInfos[] = {
    {DataGrid::NavFirst, "|\u25C0", "First"},
    {DataGrid::NavPriorPage, "\u25C0\u25C0", "Prior Page"},
    {DataGrid::NavPrior, "\u25C0", "Prior"},
    {DataGrid::NavNext, "\u25B6", "Next"},
    {DataGrid::NavNextPage, "\u25B6\u25B6", "Next Page"},
    {DataGrid::NavLast, "\u25B6|", "Last"},
    {DataGrid::NavInsert, "+", "Insert"},
    {DataGrid::NavAppend, "+\u2193", "Append"},
    {DataGrid::NavDelete, "\u2212", "Delete"},
    {DataGrid::NavEdit, "\u25B2", "Edit"},
    {DataGrid::NavPost, "\u2714", "Post"},
    {DataGrid::NavCancel, "\u2716", "Cancel"},
    {DataGrid::NavRefresh, "\u21BB", "Refresh"},
    {DataGrid::NavSaveBookmark, "\u2691", "Save Bookmark"},
    {DataGrid::NavGotoBookmark, "\u2192\u2691", "Goto Bookmark"},
    {DataGrid::NavFilter, "\u25BD", "Filter Data"},
};
} // namespace

void DataGrid::Private::buildNavigator()
{
    auto *lay = static_cast<QHBoxLayout *>(navBar->layout());
    // Buttons are created for requested flags that have none yet and deleted for flags no longer
    // requested, so existing buttons keep their connections.
    for (const NavButtonInfo &s : kNavButtonInfos) {
        QToolButton *b = navButtonWidgets.value(s.button);
        if (navButtons.testFlag(s.button)) {
            if (!b) {
                b = new QToolButton(navBar);
                b->setText(QString::fromUtf8(s.text));
                b->setToolTip(QString::fromUtf8(s.hint));
                b->setFocusPolicy(Qt::NoFocus);
                b->setAutoRaise(true);
                const DataGrid::NavButton which = s.button;
                QObject::connect(b, &QToolButton::clicked, q, [this, which] { q->navigate(which); });
                navButtonWidgets.insert(s.button, b);
            }
        } else if (b) {
            navButtonWidgets.remove(s.button);
            delete b;
            b = nullptr;
        }
    }
    // Re-lay out in the fixed order, the information panel after the buttons.
    while (lay->count() > 0)
        delete lay->takeAt(0);
    for (const NavButtonInfo &s : kNavButtonInfos)
        if (QToolButton *b = navButtonWidgets.value(s.button))
            lay->addWidget(b);
    lay->addWidget(navInfo);
    lay->addStretch(1);
    navInfo->setVisible(navInfoVisible);
    // The bar shows while at least one button is requested or the information panel is on.
    navBar->setVisible(navButtons != NavButtons() || navInfoVisible);
    updateNavigator();
}

QString DataGrid::Private::navigatorInfo() const
{
    const int r = model ? model->currentRow() : -1;
    const int pos = dataPosOf(r);
    // The position among the shown data rows, starting at 1, and 0 when the current row is not
    // shown. Example: "Record 3 of 10".
    return QStringLiteral("Record %1 of %2").arg(pos >= 0 ? pos + 1 : 0).arg(dataCount());
}

void DataGrid::Private::updateNavigator()
{
    // Skipped while the bar is hidden; buildNavigator refreshes it when the bar is shown again.
    if (!navBar || !navBar->isVisibleTo(q))
        return;
    Dataset *d = ds();
    const bool act = d && d->isActive();
    const bool editing = act && d->isEditing();
    const int n = dataCount();
    // When the current row is not shown, pos is -1 and every move button stays enabled.
    const int pos = act ? dataPosOf(d->recNo()) : -1;
    auto set = [this](DataGrid::NavButton b, bool on) {
        if (QToolButton *w = navButtonWidgets.value(b))
            w->setEnabled(on);
    };
    set(NavFirst, act && n > 0 && pos != 0);
    set(NavPriorPage, act && n > 0 && pos != 0);
    set(NavPrior, act && n > 0 && pos != 0);
    set(NavNext, act && n > 0 && pos != n - 1);
    set(NavNextPage, act && n > 0 && pos != n - 1);
    set(NavLast, act && n > 0 && pos != n - 1);
    set(NavInsert, act && editable && allowInsert);
    set(NavAppend, act && editable && allowAppend);
    set(NavDelete, act && allowDelete && !d->isEmpty());
    set(NavEdit, act && editable && !editing && !d->isEmpty());
    set(NavPost, editing);
    set(NavCancel, editing);
    set(NavRefresh, act);
    set(NavSaveBookmark, act && !d->isEmpty());
    set(NavGotoBookmark, act && bookmark >= 0);
    set(NavFilter, true);
    navInfo->setText(navigatorInfo());
}

void DataGrid::Private::updateFilterBox()
{
    const QString text = q->filterDescription();
    filterBoxLabel->setText(text);
    // The box shows only with the option on and at least one filter set.
    filterBox->setVisible(filterBoxVisible && !text.isEmpty());
}

void DataGrid::Private::setFilter(int col, const QString &text)
{
    // filters may be shorter than columns, so it is padded first.
    while (filters.size() < columns.size())
        filters.append(QString());
    if (col < 0 || col >= filters.size() || filters[col] == text)
        return;
    // A filter that only grew needs to look only at the rows shown now.
    const bool narrower = mode == Mode::Filtered && text.toCaseFolded().contains(foldedFilters.value(col));
    filters[col] = text;
    // Rows may vanish, so the editor is closed before the rebuild.
    if (editorOpen())
        closeEditor();
    if (narrower) {
        const QVector<int> shown = rows;
        rebuild(&shown, true);
    } else {
        rebuild(nullptr, true);
    }
    // Brings the line edit in line with a text set in code; signals are blocked so that it does
    // not call back into here.
    if (QLineEdit *e = header->editorFor(col); e && e->text() != text) {
        const QSignalBlocker block(e);
        e->setText(text);
    }
    // The current row follows the rows shown: when it was filtered out, the first
    // row shown becomes current.
    Dataset *d = ds();
    if (d && d->isActive() && dataPosOf(d->recNo()) < 0 && dataCount() > 0) {
        // If moving to the first shown row fails, the view is put back on the dataset's row.
        if (!moveDatasetTo(dataRowAt(0)))
            syncCurrentFromDataset();
    }
    updateFilterBox();
}

// ====================================================================== DataGrid

DataGrid::DataGrid(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    d->filterBox = new QWidget(this);
    d->filterBox->setAutoFillBackground(true);
    auto *fl = new QHBoxLayout(d->filterBox);
    fl->setContentsMargins(4, 1, 4, 1);
    auto *clear = new QToolButton(d->filterBox);
    clear->setText(QStringLiteral("\u2715"));
    clear->setAutoRaise(true);
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QToolButton::clicked, this, [this] { clearFilter(); });
    d->filterBoxLabel = new QLabel(d->filterBox);
    fl->addWidget(clear);
    fl->addWidget(d->filterBoxLabel, 1);
    d->filterBox->hide();
    lay->addWidget(d->filterBox);

    // The model and the view get the Private pointer before the headers and delegate are
    // installed, and the model is set last, so every part exists when the first query arrives.
    d->gm = new GridModel(d.get());
    d->gm->setParent(this);
    d->view = new GridView(d.get(), this);
    d->header = new GridHeader(d.get(), d->view);
    d->indicator = new IndicatorHeader(d.get(), d->view);
    d->view->setHorizontalHeader(d->header);
    d->view->setVerticalHeader(d->indicator);
    d->delegate = new GridDelegate(d.get(), d->view);
    d->view->setItemDelegate(d->delegate);
    d->view->setModel(d->gm);
    // Nothing is selected; the current row is shown by painting alone.
    d->view->setSelectionMode(QAbstractItemView::NoSelection);
    d->view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    d->view->setShowGrid(false);
    d->view->setCornerButtonEnabled(false);
    d->view->setWordWrap(false);
    d->view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    d->header->setSectionsMovable(false);
    d->header->setHighlightSections(false);
    d->header->setSectionResizeMode(QHeaderView::Interactive);
    d->indicator->setSectionResizeMode(QHeaderView::Fixed);
    d->indicator->setHighlightSections(false);
    // Flat scroll bars: they are redrawn at every line a scan adds, and the style's
    // gradients cost more than the rest of the scan's drawing together.
    for (QScrollBar *bar : {d->view->verticalScrollBar(), d->view->horizontalScrollBar()})
        bar->setStyleSheet(QStringLiteral(
            "QScrollBar { background: #E7E7D1; border: none; }"
            "QScrollBar:vertical { width: 16px; } QScrollBar:horizontal { height: 16px; }"
            "QScrollBar::handle { background: #A8A891; min-height: 24px; min-width: 24px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    // A horizontal scroll moves the filter edits and the footer texts along with the columns.
    connect(d->view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        d->header->placeEditors();
        d->footer->update();
    });
    connect(d->header, &QHeaderView::sectionResized, this, [this] { d->footer->update(); });
    lay->addWidget(d->view, 1);

    d->footer = new FooterBar(d.get(), this);
    d->footer->hide();
    lay->addWidget(d->footer);

    d->navBar = new QWidget(this);
    auto *nl = new QHBoxLayout(d->navBar);
    nl->setContentsMargins(2, 1, 2, 1);
    nl->setSpacing(1);
    d->navInfo = new QLabel(d->navBar);
    d->navBar->hide();
    lay->addWidget(d->navBar);

    setFocusProxy(d->view);
    d->applyStyle();
}

DataGrid::~DataGrid()
{
    // The view, its editors and the own model go before the private state they call into.
    for (const auto &c : std::as_const(d->modelConnections))
        disconnect(c);
    d->modelConnections.clear();
    delete d->view;
    d->view = nullptr;
    delete d->ownModel;
    d->ownModel = nullptr;
}

void DataGrid::setModel(DatasetModel *model)
{
    // Setting the same model again changes nothing.
    if (d->model == model)
        return;
    if (d->editorOpen())
        d->closeEditor();
    for (const auto &c : std::as_const(d->modelConnections))
        disconnect(c);
    d->modelConnections.clear();
    // The grid's own model is deleted later, unless it is the model being set.
    if (d->ownModel && d->ownModel != model) {
        d->ownModel->deleteLater();
        d->ownModel = nullptr;
    }
    d->model = model;
    if (model) {
        auto &cs = d->modelConnections;
        cs << connect(model, &QAbstractItemModel::modelReset, this, [this] { d->onSourceReset(); });
        cs << connect(model, &QAbstractItemModel::rowsInserted, this,
                      [this](const QModelIndex &, int f, int l) { d->onSourceInserted(f, l); });
        cs << connect(model, &QAbstractItemModel::rowsRemoved, this,
                      [this](const QModelIndex &, int f, int l) { d->onSourceRemoved(f, l); });
        cs << connect(model, &QAbstractItemModel::dataChanged, this,
                      [this](const QModelIndex &tl, const QModelIndex &br) { d->onSourceChanged(tl.row(), br.row()); });
        cs << connect(model, &DatasetModel::currentRowChanged, this, [this] { d->syncCurrentFromDataset(); });
        cs << connect(model, &DatasetModel::stateChanged, this, [this] {
            d->indicator->viewport()->update();
            d->updateNavigator();
        });
        // When the model is destroyed, the grid forgets its connections, own model and editor and
        // rebuilds with no rows.
        cs << connect(model, &QObject::destroyed, this, [this] {
            d->modelConnections.clear();
            d->ownModel = nullptr;
            d->editor = nullptr;
            d->rebuild();
        });
    }
    d->rebuild();
}

void DataGrid::setDataset(Dataset *dataset)
{
    // The same dataset is ignored; a null one drops the model.
    if (dataset && d->model && d->model->dataset() == dataset)
        return;
    if (!dataset) {
        setModel(nullptr);
        return;
    }
    auto *m = new DatasetModel(dataset, this);
    DatasetModel *old = d->ownModel;
    // Cleared before setModel so that setModel does not schedule it for deletion too; the old own
    // model goes after the switch.
    d->ownModel = nullptr;
    setModel(m);
    d->ownModel = m;
    if (old)
        old->deleteLater();
}

DatasetModel *DataGrid::model() const { return d->model; }

Dataset *DataGrid::dataset() const { return d->ds(); }

// ---- columns

int DataGrid::addColumn(const GridColumn &column)
{
    // The columns change under the editor, so it is closed first.
    if (d->editorOpen())
        d->closeEditor();
    d->columns.append(column);
    d->filters.append(QString());
    d->rebuild();
    // Edits for the new column are created after the rebuild, and its width is applied after that.
    d->header->syncEditors();
    const int i = d->columns.size() - 1;
    d->applyColumn(i);
    return i;
}

void DataGrid::clearColumns()
{
    if (d->editorOpen())
        d->closeEditor();
    d->columns.clear();
    d->filters.clear();
    d->rebuild();
    d->header->syncEditors();
}

int DataGrid::columnCount() const { return d->columns.size(); }

int DataGrid::columnIndex(const QString &nameOrField) const
{
    if (nameOrField.isEmpty())
        return -1;
    // Searches the name first, then the field name, then the caption, each regardless of case.
    // Example: a column named "qty" wins over another whose field is "Qty".
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].name.compare(nameOrField, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].fieldName.compare(nameOrField, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].caption.compare(nameOrField, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const GridColumn &DataGrid::column(int i) const { return d->columns.at(i); }

void DataGrid::setColumnVisible(int i, bool visible)
{
    // No range check; i must be a valid column.
    d->columns[i].visible = visible;
    d->applyColumn(i);
    d->footer->update();
}

void DataGrid::setColumnWidth(int i, int width)
{
    d->columns[i].width = width;
    d->applyColumn(i);
}

void DataGrid::setColumnReadOnly(int i, bool readOnly)
{
    // Takes effect at the next flags query; an editor that is already open stays open.
    d->columns[i].readOnly = readOnly;
}

void DataGrid::setColumnValidate(int i, GridColumn::Validate rule)
{
    d->columns[i].onValidate = std::move(rule);
}

void DataGrid::setColumnButtonClick(int i, std::function<void()> click)
{
    d->columns[i].onButtonClick = std::move(click);
}

// ---- options

void DataGrid::setEditable(bool on)
{
    if (!on && d->editorOpen())
        d->closeEditor();
    d->editable = on;
    d->updateNavigator();
}

bool DataGrid::isEditable() const { return d->editable; }

void DataGrid::setAllowInsert(bool on)
{
    d->allowInsert = on;
    d->updateNavigator();
}

void DataGrid::setAllowAppend(bool on)
{
    d->allowAppend = on;
    d->updateNavigator();
}

void DataGrid::setAllowDelete(bool on)
{
    d->allowDelete = on;
    d->updateNavigator();
}

void DataGrid::setConfirmDelete(bool on) { d->confirmDelete = on; }

void DataGrid::setCancelNewRowOnExit(bool on) { d->cancelNewRowOnExit = on; }

void DataGrid::setEnterMovesToNextCell(bool on) { d->enterMovesNext = on; }

void DataGrid::setAlwaysShowEditor(bool on) { d->alwaysShowEditor = on; }

void DataGrid::setShowEditButtons(bool on)
{
    d->showEditButtons = on;
    d->view->viewport()->update();
}

void DataGrid::setNoRowsText(const QString &text)
{
    d->noRowsText = text;
    d->view->viewport()->update();
}

void DataGrid::setRowHeight(int pixels)
{
    // Row heights are set through applyStyle, which recomputes contentRowHeight.
    d->rowHeight = pixels;
    d->applyStyle();
}

void DataGrid::setIndicatorVisible(bool on) { d->indicator->setVisible(on); }

void DataGrid::setColumnsFitWidth(bool on)
{
    d->fitWidth = on;
    // When turned off, fitColumns gives each column its own width again.
    d->fitColumns();
}

void DataGrid::setHeadersCentered(bool on)
{
    d->headersCentered = on;
    d->header->viewport()->update();
}

void DataGrid::setFooterVisible(bool on)
{
    d->footerVisible = on;
    d->footer->setVisible(on);
    // With the footer hidden the needs drop to 0, so columns that grew for it return to their own
    // widths.
    d->fitFooter();
}

void DataGrid::setGroupFootersVisible(bool on)
{
    d->groupFootersVisible = on;
    // Footer rows are part of the grouped rows, so they appear or go only through a rebuild.
    if (d->mode == Private::Mode::Grouped)
        d->rebuild();
}

// Applies to groups at the next rebuild that have no remembered state.
void DataGrid::setGroupsExpandedByDefault(bool on) { d->groupsExpandedByDefault = on; }

void DataGrid::setGridLines(GridLines lines)
{
    d->gridLines = lines;
    d->view->viewport()->update();
}

void DataGrid::setGridLineColor(const QColor &color)
{
    d->gridLineColor = color;
    d->view->viewport()->update();
}

void DataGrid::setGridStyle(const GridStyle &style)
{
    d->style = style;
    d->applyStyle();
}

const GridStyle &DataGrid::gridStyle() const { return d->style; }

// ---- filter

void DataGrid::setFilterRowVisible(bool on)
{
    // Edits are created, the header grows or shrinks by the band, the view's geometry follows, and
    // the edits are placed in that order.
    d->filterRowVisible = on;
    d->header->syncEditors();
    d->header->updateGeometry();
    d->view->relayout();
    d->header->placeEditors();
}

bool DataGrid::isFilterRowVisible() const { return d->filterRowVisible; }

void DataGrid::setFilterBoxVisible(bool on)
{
    d->filterBoxVisible = on;
    d->updateFilterBox();
}

void DataGrid::setFilterText(int column, const QString &text)
{
    if (column < 0 || column >= d->columns.size())
        return;
    if (QLineEdit *e = d->header->editorFor(column); e && e->text() != text)
        e->setText(text); // runs setFilter through the box, as typing does
    else
        d->setFilter(column, text);
}

QString DataGrid::filterText(int column) const { return d->filters.value(column); }

void DataGrid::clearFilter()
{
    // The edits are cleared with signals blocked, so a single rebuild follows instead of one for
    // each column. The current row is not moved.
    for (int i = 0; i < d->columns.size(); ++i)
        if (QLineEdit *e = d->header->editorFor(i)) {
            const QSignalBlocker block(e);
            e->clear();
        }
    for (QString &f : d->filters)
        f.clear();
    d->rebuild(nullptr, true);
    d->updateFilterBox();
}

QString DataGrid::filterDescription() const
{
    QStringList parts;
    for (int i = 0; i < d->filters.size() && i < d->columns.size(); ++i)
        if (!d->filters[i].isEmpty())
            parts << QStringLiteral("%1 like '%%2%'").arg(d->captionOf(i), d->filters[i]);
    return parts.join(QStringLiteral(" and "));
}

void DataGrid::focusFilterCell(const QString &nameOrField)
{
    const int col = columnIndex(nameOrField);
    if (col < 0)
        return;
    if (!d->filterRowVisible)
        setFilterRowVisible(true);
    // A refused value keeps focus in the cell.
    if (d->editorOpen() && !d->commitAndClose())
        return;
    if (QLineEdit *e = d->header->editorFor(col)) {
        // The column is scrolled into view before its edit is placed and focused.
        d->view->scrollTo(d->gm->index(std::max(0, d->view->currentIndex().row()), col));
        d->header->placeEditors();
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
}

QLineEdit *DataGrid::filterEditor(int column) const { return d->header->editorFor(column); }

// ---- rows

int DataGrid::visibleRowCount() const { return d->dataCount(); }

int DataGrid::viewRowCount() const { return d->viewRowCount(); }

int DataGrid::datasetRowAt(int viewRow) const
{
    const Entry e = d->entryAt(viewRow);
    // Headers, footers and out-of-range rows give -1.
    return e.type == Entry::Data ? e.row : -1;
}

int DataGrid::viewRowOf(int datasetRow) const { return d->viewRowOf(datasetRow); }

QString DataGrid::cellText(int datasetRow, int column) const { return d->cellText(datasetRow, column); }

// ---- summaries

int DataGrid::addSummary(const GridSummary &summary)
{
    d->summaries.append(summary);
    // The rebuild binds the new summary's field and gives it a cache.
    d->rebuild();
    return d->summaries.size() - 1;
}

int DataGrid::summaryCount() const { return d->summaries.size(); }

QVariant DataGrid::summaryValue(int i) const
{
    if (i < 0 || i >= d->summaries.size())
        return QVariant();
    // Grouped mode answers from totals precomputed by buildGroups.
    if (d->mode == Private::Mode::Grouped)
        return d->groupedTotals.value(i);
    if (d->summaries[i].kind == GridSummary::Kind::Count)
        return QVariant(d->dataCount());
    if (d->sumField.value(i, -1) < 0)
        return QVariant();
    d->ensureSums(i);
    const SumCache &c = d->caches[i];
    // Null when no shown row had a number. Example: values 2, null and "3.5" give 5.5 with 2
    // counted.
    return c.counted.last() > 0 ? QVariant(c.prefix.last()) : QVariant();
}

namespace {
QString summaryTextOf(const GridSummary &s, const QVariant &v)
{
    // Null shows as empty text; a display format applies next, then counts show as integers and
    // other values in numfmt's general form.
    if (isNull(v))
        return QString();
    if (!s.displayFormat.isEmpty())
        return numfmt::formatFloat(s.displayFormat, v.toDouble());
    if (s.kind == GridSummary::Kind::Count)
        return QString::number(v.toInt());
    return numfmt::generalForm(v.toDouble());
}
} // namespace

QString DataGrid::summaryText(int i) const
{
    if (i < 0 || i >= d->summaries.size())
        return QString();
    return summaryTextOf(d->summaries[i], summaryValue(i));
}

// ---- grouping

void DataGrid::setGroupByField(const QString &fieldName)
{
    if (d->editorOpen())
        d->closeEditor();
    // An empty name ends grouping at the rebuild.
    d->groupField = fieldName;
    d->rebuild();
}

QString DataGrid::groupByField() const { return d->groupField; }

int DataGrid::addGroupSummary(const GridSummary &summary)
{
    d->groupSummaries.append(summary);
    d->rebuild();
    return d->groupSummaries.size() - 1;
}

// Outside Grouped mode there are no groups, and the group accessors answer empty values.
int DataGrid::groupCount() const { return d->mode == Private::Mode::Grouped ? d->groups.size() : 0; }

QString DataGrid::groupDisplayText(int group) const
{
    return group >= 0 && group < groupCount() ? d->groups[group].text : QString();
}

QVariant DataGrid::groupSummaryValue(int group, int summary) const
{
    if (group < 0 || group >= groupCount())
        return QVariant();
    return d->groups[group].sums.value(summary);
}

QString DataGrid::groupSummaryText(int group, int summary) const
{
    if (summary < 0 || summary >= d->groupSummaries.size())
        return QString();
    return summaryTextOf(d->groupSummaries[summary], groupSummaryValue(group, summary));
}

int DataGrid::groupRowCount(int group) const
{
    return group >= 0 && group < groupCount() ? d->groups[group].rows.size() : 0;
}

void DataGrid::collapseAll()
{
    // Remembers the current groups as collapsed and makes collapsed the default for groups not
    // seen yet; expandAll forgets every remembered state.
    for (const Group &g : std::as_const(d->groups))
        d->expandedByText.insert(g.text, false);
    d->groupsExpandedByDefault = false;
    d->rebuild();
}

void DataGrid::expandAll()
{
    d->expandedByText.clear();
    d->groupsExpandedByDefault = true;
    d->rebuild();
}

void DataGrid::setGroupExpanded(int group, bool expanded)
{
    if (group < 0 || group >= groupCount() || d->groups[group].expanded == expanded)
        return;
    // Stored by text so the state survives the rebuild, which renumbers the groups.
    d->expandedByText.insert(d->groups[group].text, expanded);
    d->rebuild();
}

bool DataGrid::isGroupExpanded(int group) const
{
    return group >= 0 && group < groupCount() && d->groups[group].expanded;
}

// ---- navigator

void DataGrid::setNavigatorButtons(NavButtons buttons)
{
    d->navButtons = buttons;
    d->buildNavigator();
}

DataGrid::NavButtons DataGrid::navigatorButtons() const { return d->navButtons; }

void DataGrid::setNavigatorInfoVisible(bool on)
{
    d->navInfoVisible = on;
    d->buildNavigator();
}

QString DataGrid::navigatorInfoText() const { return d->navigatorInfo(); }

QAbstractButton *DataGrid::navigatorButton(NavButton button) const { return d->navButtonWidgets.value(button); }

void DataGrid::navigate(NavButton button)
{
    Dataset *ds = d->ds();
    if (!ds || !ds->isActive())
        return;
    // Cancel discards, so it runs without first committing the editor.
    if (button == NavCancel) {
        d->closeEditor();
        d->validationError.clear();
        dialogs::guard([ds] { ds->cancel(); });
        d->updateNavigator();
        return;
    }
    // Every other button first commits the editor; a refused value stops it.
    if (d->editorOpen() && !d->commitAndClose())
        return;
    const int n = d->dataCount();
    const int pos = d->dataPosOf(ds->recNo());
    auto go = [this, n](int p) {
        if (n > 0)
            d->moveDatasetTo(d->dataRowAt(std::clamp(p, 0, n - 1)));
    };
    switch (button) {
    case NavFirst:
        go(0);
        break;
    case NavPriorPage:
        go(pos - d->view->pageRows());
        break;
    case NavPrior:
        go(pos - 1);
        break;
    case NavNext:
        go(pos + 1);
        break;
    case NavNextPage:
        // With the current row not shown, NextPage goes to the first shown row.
        go(pos < 0 ? 0 : pos + d->view->pageRows());
        break;
    case NavLast:
        go(n - 1);
        break;
    case NavInsert:
        dialogs::guard([ds] { ds->insert(); });
        break;
    case NavAppend:
        dialogs::guard([ds] { ds->append(); });
        break;
    case NavDelete:
        d->deleteCurrent();
        break;
    case NavEdit:
        dialogs::guard([ds] { ds->edit(); });
        break;
    case NavPost:
        dialogs::guard([ds] { ds->post(); });
        break;
    case NavRefresh:
        dialogs::guard([ds] { ds->refresh(); });
        break;
    case NavSaveBookmark:
        d->bookmark = ds->recNo();
        break;
    case NavGotoBookmark:
        // Goto is ignored when the saved row is no longer below the record count.
        if (d->bookmark >= 0 && d->bookmark < ds->recordCount())
            d->moveDatasetTo(d->bookmark);
        break;
    case NavFilter: {
        const QModelIndex cur = d->view->currentIndex();
        // Filters on the current column, passing its name or else its field name to
        // focusFilterCell.
        const int col = cur.isValid() ? cur.column() : d->firstVisibleColumn();
        if (col >= 0 && col < d->columns.size())
            focusFilterCell(d->columns[col].name.isEmpty() ? d->columns[col].fieldName : d->columns[col].name);
        break;
    }
    case NavCancel:
        break;
    }
    d->updateNavigator();
}

// ---- focused cell and editor

int DataGrid::focusedColumn() const
{
    const QModelIndex cur = d->view->currentIndex();
    return cur.isValid() ? cur.column() : -1;
}

void DataGrid::setFocusedColumn(int column)
{
    if (column < 0 || column >= d->columns.size())
        return;
    // A refused value keeps the current cell.
    if (d->editorOpen() && !d->commitAndClose())
        return;
    const QModelIndex cur = d->view->currentIndex();
    // Without a current cell, the row comes from the dataset's current row; when that row is not
    // shown, nothing moves.
    int row = cur.isValid() ? cur.row() : d->viewRowOf(d->model ? d->model->currentRow() : -1);
    if (row < 0)
        return;
    d->view->setCurrentIndex(d->gm->index(row, column));
}

bool DataGrid::startEditing(int column)
{
    setFocusedColumn(column);
    const QModelIndex cur = d->view->currentIndex();
    if (!cur.isValid() || cur.column() != column)
        return false;
    d->view->setFocus(Qt::OtherFocusReason);
    if (d->editorOpen())
        return true;
    d->view->edit(cur);
    // True when an editor is open afterwards; edit can be refused by the grid's rules.
    return d->editorOpen();
}

bool DataGrid::isEditing() const { return d->editorOpen(); }

QWidget *DataGrid::cellEditor() const { return d->editorOpen() ? d->editor.data() : nullptr; }

bool DataGrid::commitEditing() { return d->commitAndClose(); }

void DataGrid::cancelEditing() { d->cancelEditing(); }

QString DataGrid::validationError() const { return d->validationError; }

void DataGrid::beginUpdate()
{
    // Nested calls count; only the outermost turns painting off.
    if (d->updateLock++ == 0)
        d->view->setUpdatesEnabled(false);
}

void DataGrid::endUpdate()
{
    // Extra endUpdate calls are ignored.
    if (d->updateLock == 0)
        return;
    if (--d->updateLock == 0) {
        d->view->setUpdatesEnabled(true);
        // The last endUpdate catches up on what the lock skipped: it re-syncs and scrolls to the
        // current row, refits the footer widths and repaints.
        d->syncCurrentFromDataset();
        d->fitFooter();
        d->view->viewport()->update();
        d->footer->update();
    }
}

QTableView *DataGrid::view() const { return d->view; }
