#pragma once
// The data grid of the windows: a table view over a dataset (through a
// DatasetModel) whose focused row is the dataset's current row, with configured
// columns, cell validation, a filter row, footer and group summaries, grouping by a
// hidden column and a navigator. Every grid takes the StandardYUX style sheet.

#include "datasetmodel.h"
#include "gridstyle.h"

#include <QFlags>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLineEdit;
class QTableView;

struct GridColumn {
    enum class Editor {
        Text,     // a text box (a check box for a Boolean field)
        Lookup,   // a drop-down list over another dataset: shows listField, stores keyField
        Ellipsis, // a text box with an ellipsis button; the button runs onButtonClick
        Button,   // bound to no field: one text button captioned like the column in each row
    };
    using Validate = std::function<void(QVariant &value, QString &errorText, bool &error)>;

    GridColumn() = default;
    explicit GridColumn(const QString &fieldName, const QString &caption = QString(), int width = 0)
        : fieldName(fieldName), caption(caption), width(width) {}
    // A column of one text button per row, bound to no field.
    static GridColumn button(const QString &caption, std::function<void()> click)
    {
        GridColumn c;
        c.caption = caption;
        c.editor = Editor::Button;
        c.filterable = false;
        c.onButtonClick = std::move(click);
        return c;
    }

    QString name;        // the window's name for the column; found by columnIndex()
    QString fieldName;   // empty for a button column
    QString caption;     // empty: the field name
    int width = 0;       // pixels; 0: the grid's default
    bool visible = true;
    bool readOnly = false;
    Qt::Alignment alignment = {};       // 0: numbers right, everything else left
    Qt::Alignment headerAlignment = {}; // 0: centred when the grid centres headers, else left
    QString displayFormat;              // numfmt::formatFloat pattern for numeric values
    Editor editor = Editor::Text;
    bool emptyIsNull = false;           // an emptied cell gives null to the rule and the field
    bool filterable = true;             // button columns never filter

    Dataset *lookupDataset = nullptr;
    QString lookupKeyField;
    QString lookupListField;            // empty: the key field

    // Ellipsis and Button columns: runs after the row of the click became the
    // dataset's current row.
    std::function<void()> onButtonClick;
    // Runs when the cashier confirms a cell he changed (Enter, Tab, leaving the
    // cell). The rule may replace the value; with the error flag set the edit is
    // refused, the cell stays in edit and the error text is shown (a message box).
    // A rule that throws refuses too (its text goes to the default error display).
    // Otherwise the grid writes the value into the field, unless the rule already
    // posted the row or left the field holding that value.
    Validate onValidate;
};

struct GridSummary {
    enum class Kind { Sum, Count };
    Kind kind = Kind::Sum;
    QString fieldName;     // the field summed (Count counts rows and needs none)
    QString displayFormat; // numfmt::formatFloat pattern; empty: general form
    QString column;        // the column (name, field or caption) under which it is shown
};

class DataGrid : public QWidget
{
    Q_OBJECT
public:
    enum NavButton {
        NavFirst = 0x1,
        NavPriorPage = 0x2,
        NavPrior = 0x4,
        NavNext = 0x8,
        NavNextPage = 0x10,
        NavLast = 0x20,
        NavInsert = 0x40,
        NavAppend = 0x80,
        NavDelete = 0x100,
        NavEdit = 0x200,
        NavPost = 0x400,
        NavCancel = 0x800,
        NavRefresh = 0x1000,
        NavSaveBookmark = 0x2000,
        NavGotoBookmark = 0x4000,
        NavFilter = 0x8000,
    };
    Q_DECLARE_FLAGS(NavButtons, NavButton)
    static constexpr NavButtons NavMoving = NavButtons(NavFirst | NavPriorPage | NavPrior | NavNext | NavNextPage | NavLast);

    enum class GridLines { None, Horizontal, Both };

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // ---- data
    // Binds to a data source shared with other views (not owned) ...
    void setModel(DatasetModel *model);
    // ... or to a dataset through a model of the grid's own.
    void setDataset(Dataset *dataset);
    DatasetModel *model() const;
    Dataset *dataset() const;

    // ---- columns (in the order shown)
    int addColumn(const GridColumn &column);
    void clearColumns();
    int columnCount() const;
    // By the column's name, else its field name, else its caption, without regard
    // to case; -1 when absent.
    int columnIndex(const QString &nameOrField) const;
    const GridColumn &column(int i) const;
    void setColumnVisible(int i, bool visible);
    void setColumnWidth(int i, int width);
    void setColumnReadOnly(int i, bool readOnly);
    void setColumnValidate(int i, GridColumn::Validate rule);
    void setColumnButtonClick(int i, std::function<void()> click);

    // ---- options (defaults: editable; no insert, append or delete through the grid)
    void setEditable(bool on);              // false: no cell of the grid edits
    bool isEditable() const;
    void setAllowInsert(bool on);           // Insert key, navigator insert
    void setAllowAppend(bool on);           // Down on the last row, navigator append
    void setAllowDelete(bool on);           // Ctrl+Delete, navigator delete
    void setConfirmDelete(bool on);         // ask before deleting (default on)
    void setCancelNewRowOnExit(bool on);    // default on; off: leaving a new row posts it
    void setEnterMovesToNextCell(bool on);
    void setAlwaysShowEditor(bool on);      // the focused cell opens its editor at once
    void setShowEditButtons(bool on);       // ellipsis and drop-down buttons in every row
    void setNoRowsText(const QString &text);
    void setRowHeight(int pixels);          // at least this high
    void setIndicatorVisible(bool on);
    // Columns that would not fit the grid's width are all narrowed in proportion
    // (never below a small minimum, nor below their footer text), so that the last
    // one needs no horizontal scroll; with room enough each has its own width again.
    void setColumnsFitWidth(bool on);
    void setHeadersCentered(bool on);
    void setFooterVisible(bool on);
    void setGroupFootersVisible(bool on);
    void setGridLines(GridLines lines);
    void setGridLineColor(const QColor &color);
    void setGroupsExpandedByDefault(bool on); // default on
    void setGridStyle(const GridStyle &style);
    const GridStyle &gridStyle() const;

    // ---- filter row and filter box
    void setFilterRowVisible(bool on);
    bool isFilterRowVisible() const;
    void setFilterBoxVisible(bool on);      // the active filter shown above the grid
    // Case-insensitive "contains" on the cell's text as shown; applied at once.
    void setFilterText(int column, const QString &text);
    QString filterText(int column) const;
    void clearFilter();
    QString filterDescription() const;      // what the filter box shows; empty without filter
    // Gives the grid the focus in the filter cell of the column, ready for typing.
    void focusFilterCell(const QString &nameOrField);
    QLineEdit *filterEditor(int column) const;

    // ---- rows as shown
    int visibleRowCount() const;            // data rows passing the filter
    int viewRowCount() const;               // every row of the view (group rows too)
    int datasetRowAt(int viewRow) const;    // -1 for a group row or a footer row
    int viewRowOf(int datasetRow) const;    // -1 when filtered out or collapsed
    QString cellText(int datasetRow, int column) const; // as shown in the cell

    // ---- footer summaries, addressed by index in the order added; a column grows to
    // show its summaries' text whole
    int addSummary(const GridSummary &summary);
    int summaryCount() const;
    QVariant summaryValue(int i) const;     // a Sum over no value is null; Count is 0 then
    QString summaryText(int i) const;       // empty for a null Sum

    // ---- grouping by a (usually hidden) field; groups sorted by value
    void setGroupByField(const QString &fieldName);
    QString groupByField() const;
    int addGroupSummary(const GridSummary &summary);
    int groupCount() const;
    QString groupDisplayText(int group) const;
    QVariant groupSummaryValue(int group, int summary) const;
    QString groupSummaryText(int group, int summary) const;
    int groupRowCount(int group) const;
    void collapseAll();
    void expandAll();
    void setGroupExpanded(int group, bool expanded);
    bool isGroupExpanded(int group) const;

    // ---- navigator
    void setNavigatorButtons(NavButtons buttons);
    NavButtons navigatorButtons() const;
    void setNavigatorInfoVisible(bool on);
    QString navigatorInfoText() const;      // "Record n of m"
    QAbstractButton *navigatorButton(NavButton button) const;
    // Runs a navigator command as its button does (also when the button is not shown).
    void navigate(NavButton button);

    // ---- the focused cell and its editor
    int focusedColumn() const;
    void setFocusedColumn(int column);
    bool startEditing(int column);          // focuses the cell of the current row and opens it
    bool isEditing() const;
    QWidget *cellEditor() const;
    bool commitEditing();                   // false when the rule refused the value
    void cancelEditing();
    QString validationError() const;        // the refusal of the value in the editor; empty after success or a change

    // Display updates of the grid itself (the dataset's own disableControls also
    // stops them); nestable.
    void beginUpdate();
    void endUpdate();

    QTableView *view() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataGrid::NavButtons)

// Keeps a grid's display suspended for a scope (a walk over the rows), also when the
// scope fails.
class GridUpdateScope
{
public:
    explicit GridUpdateScope(DataGrid *grid) : m_grid(grid) { m_grid->beginUpdate(); }
    ~GridUpdateScope() { m_grid->endUpdate(); }
    GridUpdateScope(const GridUpdateScope &) = delete;
    GridUpdateScope &operator=(const GridUpdateScope &) = delete;

private:
    DataGrid *m_grid;
};
