// The data grid over in-memory tables, driven with key and mouse events in a shown,
// active window: cell rules, the shared current row, summaries, grouping, the filter
// row, button columns, the navigator and the bound single-field widgets.

#include "datagrid.h"
#include "datasetmodel.h"
#include "dbwidgets.h"
#include "dialogs.h"
#include "gridstyle.h"
#include "memtable.h"
#include "numberformat.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The exact text the quantity rule reports, carriage return included; the tests compare it
// character for character with what the recorder captured.
const QString kQuantityError = QStringLiteral("frmCasaPos.grdBonDBcantitatePropertiesValidate\rCantitatea introdusa este eronata.");

// A receipt-like table: articol, cantitate (text), valoare (number), politica.
std::unique_ptr<MemTable> linesTable()
{
    // politica is the only read-only field; the tests on read-only cells and on the model rely on
    // it.
    auto t = std::make_unique<MemTable>();
    t->setObjectName(QStringLiteral("tblCasa"));
    t->addField({QStringLiteral("RecId"), FieldKind::Integer});
    t->addField({QStringLiteral("articol"), FieldKind::WideString, 200});
    t->addField({QStringLiteral("cantitate"), FieldKind::String, 20});
    t->addField({QStringLiteral("valoare"), FieldKind::Float});
    FieldDef policy{QStringLiteral("politica"), FieldKind::String, 20};
    policy.readOnly = true;
    t->addField(policy);
    t->open();
    return t;
}

void fillLines(Dataset &t, const QList<std::pair<QString, double>> &lines)
{
    // New RecIds continue from the current record count, so a second call on a two-row table
    // numbers from 3. Every line gets cantitate "1" and politica "end_user"; the tests use "1" as
    // the unchanged quantity.
    int id = t.recordCount();
    for (const auto &[articol, valoare] : lines)
        t.appendRecord({++id, articol, QStringLiteral("1"), valoare, QStringLiteral("end_user")});
    // Leaves the first record current, which the tests that type into "the current row" expect.
    t.first();
}

// A receipt's XML as the register writes it, CR LF after every line (the names
// with a no-break space, as some articles have).
QString receiptXml()
{
    // 28 rows numbered 01 to 28, each articol holding a no-break space, with every line ended by
    // CR LF; the total line comes last.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ROOT>\r\n");
    for (int i = 1; i <= 28; ++i)
        xml += QStringLiteral("  <Row>\r\n    <articol>Articol\u00A0%1</articol>\r\n  </Row>\r\n").arg(i, 2, 10, QLatin1Char('0'));
    return xml + QStringLiteral("  <Total>16.40</Total>\r\n</ROOT>\r\n");
}

// The footer bar: the grid's visible part below its rows.
QWidget *footerOf(DataGrid *g)
{
    // Only direct children are searched. The footer is taken to be the visible one that is not the
    // view and whose top lies below the view's top.
    for (QWidget *w : g->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w != g->view() && w->isVisible() && w->y() > g->view()->y())
            return w;
    return nullptr;
}

// The first and last x from `from` on where the footer shows its text colour (navy
// over the footer's beige; the boxes are grey); {-1, -1} without any.
std::pair<int, int> inkSpan(QWidget *footer, int from)
{
    // grab() renders the footer as it is drawn now. Each column of pixels is scanned from top to
    // bottom; a pixel counts as ink when its blue channel exceeds both red and green by more than
    // 40, which the beige background and grey boxes do not.
    const QImage img = footer->grab().toImage();
    int first = -1, last = -1;
    for (int x = std::max(0, from); x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y) {
            const QColor c = img.pixelColor(x, y);
            if (c.blue() - c.red() > 40 && c.blue() - c.green() > 40) {
                first = first < 0 ? x : first;
                last = x;
                // One ink pixel is enough for a column, so the scan moves on to the next x.
                break;
            }
        }
    return {first, last};
}

// A shown, active window holding the grids under test and a box that takes the focus.
struct Screen {
    // The layout has the window as its parent, and the widgets added to it become children of the
    // window, so they are destroyed with the Screen.
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    // Added to the layout only in show(), so it sits below every grid and widget added before;
    // tests move the focus to it to leave an editor.
    QLineEdit *other = new QLineEdit;

    DataGrid *addGrid()
    {
        auto *g = new DataGrid;
        layout->addWidget(g);
        return g;
    }
    bool show()
    {
        layout->addWidget(other);
        window.resize(700, 600);
        window.show();
        window.activateWindow();
        // Key clicks go to the focus widget, which exists only in an active window, so every test
        // checks this result before sending keys.
        return QTest::qWaitForWindowActive(&window);
    }
};

// The lines grid: articol read-only, cantitate validated by the test's rule, valoare formatted.
struct LinesGrid {
    // Column indexes as returned by addColumn(), used to address cells and editors.
    DataGrid *grid;
    int articol, cantitate, valoare, politica;

    // The columns are added in the order articol, cantitate, valoare, politica, with widths 160,
    // 72, 90 and 64; the width tests add these numbers up.
    explicit LinesGrid(DataGrid *g, Dataset *t) : grid(g)
    {
        grid->setDataset(t);
        GridColumn a(QStringLiteral("articol"), QStringLiteral("Articol"), 160);
        a.readOnly = true;
        articol = grid->addColumn(a);
        cantitate = grid->addColumn(GridColumn(QStringLiteral("cantitate"), QStringLiteral("Cant"), 72));
        GridColumn v(QStringLiteral("valoare"), QStringLiteral("Valoare articol"), 90);
        v.readOnly = true;
        v.displayFormat = QStringLiteral("###,##0.00");
        valoare = grid->addColumn(v);
        politica = grid->addColumn(GridColumn(QStringLiteral("politica"), QStringLiteral("Politica pret"), 64));
    }
};

// Keys are sent to whatever has focus at the moment of each key, so once the first key opens a
// cell editor the following keys go to that editor.
QWidget *focused() { return QApplication::focusWidget(); }

void typeKeys(const QString &keys)
{
    // toLatin1() limits typing to Latin-1 characters; the texts typed through this helper are all
    // ASCII.
    for (const QChar c : keys)
        QTest::keyClick(focused(), c.toLatin1());
}

void pressKey(Qt::Key key) { QTest::keyClick(focused(), key); }

QPoint cellCenter(DataGrid *g, int viewRow, int column)
{
    // The position is taken in view rows, which differ from dataset rows once rows are grouped or
    // filtered out.
    return g->view()->visualRect(g->view()->model()->index(viewRow, column)).center();
}

void clickCell(DataGrid *g, int viewRow, int column)
{
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, cellCenter(g, viewRow, column));
}

// Focuses the cell of the current row and types into it (the first key opens the editor).
void typeIntoCell(DataGrid *g, int column, const QString &keys)
{
    // The column is chosen first and the view then focused, so the first key lands on that cell of
    // the current row and opens its editor.
    g->setFocusedColumn(column);
    g->view()->setFocus();
    typeKeys(keys);
}

} // namespace

class TestDataGrid : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test: message boxes, errors and modal dialogs go to the recorder instead
    // of the screen, for as long as the scoped handler lives.
    void init()
    {
        recorder = std::make_unique<dialogs::RecordingHandler>();
        scoped = std::make_unique<dialogs::ScopedHandler>(recorder.get());
    }
    // The scoped handler goes first, so it is removed before the recorder it points to is
    // destroyed.
    void cleanup()
    {
        scoped.reset();
        recorder.reset();
    }

    // ---- cell rules

    void refusedValueKeepsTheCellInEditAndWritesNothing()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 2.5}, {QStringLiteral("LAPTE"), 4}});
        Screen s;
        LinesGrid lg(s.addGrid(), t.get());
        // The rule receives the value, the error text and the error flag by reference. Here any
        // text that does not read as a number sets the text and the flag.
        lg.grid->setColumnValidate(lg.cantitate, [](QVariant &value, QString &errorText, bool &error) {
            double unused;
            errorText.clear();
            if (!numfmt::tryToNumber(value.toString(), &unused))
                errorText = kQuantityError;
            error = !errorText.isEmpty();
        });
        QVERIFY(s.show());

        // The first key opens the editor; Return then asks for the value to be confirmed.
        typeIntoCell(lg.grid, lg.cantitate, QStringLiteral("abc"));
        QVERIFY(lg.grid->isEditing());
        pressKey(Qt::Key_Return);

        // The refusal keeps the editor open with the typed text, stores the error text, shows it
        // once through the recorder, and writes nothing, so the field still holds "1".
        QVERIFY(lg.grid->isEditing());
        QCOMPARE(lg.grid->validationError(), kQuantityError);
        QCOMPARE(recorder->messages(), QStringList{kQuantityError});
        QCOMPARE(qobject_cast<QLineEdit *>(lg.grid->cellEditor())->text(), QStringLiteral("abc"));
        QCOMPARE(t->fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("1"));

        // Leaving the cell by clicking another row is refused the same way.
        clickCell(lg.grid, 1, lg.articol);
        // The click is refused like Return: the table stays on row 0 and the message is shown a
        // second time.
        QVERIFY(lg.grid->isEditing());
        QCOMPARE(t->recNo(), 0);
        QCOMPARE(recorder->messages().size(), 2);

        // Escape abandons the edit and the row the grid had opened.
        pressKey(Qt::Key_Escape);
        QVERIFY(!lg.grid->isEditing());
        QCOMPARE(t->state(), Dataset::State::Browse);
        QCOMPARE(t->fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("1"));
    }

    // rule chooses the validation behaviour. The last three columns give the table state after
    // Return, the afterPost count after Return, and the afterPost count after moving to the next
    // row.
    void confirmedValueIsWrittenOnce_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("stateAfter");
        QTest::addColumn<int>("postsAfter");
        QTest::addColumn<int>("postsAfterLeaving");

        // Without a rule, Return writes "7" and leaves the row in Edit; the post happens only when
        // the row is left.
        QTest::newRow("no rule: the grid writes, the row stays in edit")
            << "" << "7" << "7" << int(Dataset::State::Edit) << 0 << 1;
        QTest::newRow("rule replaces the value: the grid writes what it left")
            << "normalise" << "7" << "7.000" << int(Dataset::State::Edit) << 0 << 1;
        // This rule edits, sets and posts the row itself, so the row is already in Browse after
        // Return, and leaving it posts nothing more: the count stays 1.
        QTest::newRow("rule posts the row itself: not written again, not re-opened")
            << "post" << "7" << "7.000" << int(Dataset::State::Browse) << 1 << 1;
        // The rule replaces the typed "9" with the stored "1", so there is nothing to write and
        // nothing is posted, even when the row is left.
        QTest::newRow("rule puts back the stored value: nothing to write")
            << "restore" << "9" << "1" << int(Dataset::State::Edit) << 0 << 0;
    }
    void confirmedValueIsWrittenOnce()
    {
        QFETCH(QString, rule);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(int, stateAfter);
        QFETCH(int, postsAfter);
        QFETCH(int, postsAfterLeaving);

        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 2.5}, {QStringLiteral("LAPTE"), 4}});
        int posts = 0, edits = 0;
        // The counters show how often the table really posted and opened the row; edits must stay
        // at 1 in every row, so the grid never re-opens a row the rule has posted.
        t->afterPost = [&](Dataset &) { ++posts; };
        t->afterEdit = [&](Dataset &) { ++edits; };
        Screen s;
        LinesGrid lg(s.addGrid(), t.get());
        Dataset *ds = t.get();
        if (!rule.isEmpty())
            lg.grid->setColumnValidate(lg.cantitate, [rule, ds](QVariant &value, QString &, bool &) {
                if (rule == QLatin1String("restore")) {
                    value = ds->fieldByName(QStringLiteral("cantitate")).asString();
                    return;
                }
                // The normalise and post rules both append ".000"; only the post rule also writes
                // and posts the value itself.
                value = value.toString() + QStringLiteral(".000");
                if (rule == QLatin1String("post")) {
                    ds->edit();
                    ds->fieldByName(QStringLiteral("cantitate")).setAsString(value.toString());
                    ds->post();
                }
            });
        QVERIFY(s.show());
        // The spy starts after show(), so it counts only the changes caused by typing and
        // confirming.
        QSignalSpy changes(t.get(), &Dataset::rowChanged);

        typeIntoCell(lg.grid, lg.cantitate, typed);
        QCOMPARE(t->state(), Dataset::State::Edit); // the first keystroke opened the row
        const int changesBefore = changes.size();
        pressKey(Qt::Key_Return);

        QVERIFY(!lg.grid->isEditing());
        QCOMPARE(t->recNo(), 0);
        QCOMPARE(t->fieldByName(QStringLiteral("cantitate")).asString(), stored);
        QCOMPARE(int(t->state()), stateAfter);
        QCOMPARE(posts, postsAfter);
        QCOMPARE(edits, 1);
        // Expected rowChanged signals: none when the stored value is still "1", otherwise one for
        // the write plus one for each post by the rule. Normalise gives 1 + 0 = 1, and post gives
        // 1 + 1 = 2.
        QCOMPARE(changes.size() - changesBefore, stored == QLatin1String("1") ? 0 : 1 + postsAfter);
        QVERIFY(recorder->texts().isEmpty());

        // Leaving the row posts what the grid wrote, once.
        pressKey(Qt::Key_Down);
        QCOMPARE(t->recNo(), 1);
        QCOMPARE(t->state(), Dataset::State::Browse);
        QCOMPARE(posts, postsAfterLeaving);
        QCOMPARE(edits, 1);
        // The table is now on row 1; moving back reads what row 0 kept.
        t->first();
        QCOMPARE(t->fieldByName(QStringLiteral("cantitate")).asString(), stored);
    }

    // Opening, confirming and leaving cells without changing their text must not call the rule: a
    // click opens the editor on row 1, Return confirms unchanged text, a click goes to row 0, and
    // Tab moves on.
    void walkingThroughCellsRunsNoRule()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 2.5}, {QStringLiteral("LAPTE"), 4}});
        Screen s;
        LinesGrid lg(s.addGrid(), t.get());
        int runs = 0;
        lg.grid->setColumnValidate(lg.cantitate, [&runs](QVariant &, QString &, bool &) { ++runs; });
        QVERIFY(s.show());

        clickCell(lg.grid, 1, lg.cantitate); // a click opens the cell's editor
        QVERIFY(lg.grid->isEditing());
        QCOMPARE(t->recNo(), 1);
        pressKey(Qt::Key_Return);
        clickCell(lg.grid, 0, lg.cantitate);
        pressKey(Qt::Key_Tab);

        QCOMPARE(runs, 0);
        QCOMPARE(t->state(), Dataset::State::Browse);
        QVERIFY(recorder->texts().isEmpty());
    }

    void ruleThatThrowsRefusesWithTheErrorText()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 2.5}});
        Screen s;
        LinesGrid lg(s.addGrid(), t.get());
        // toNumber() throws on text that is not a number. The grid reports the exception's text as
        // an error and keeps the cell in edit, leaving the field untouched.
        lg.grid->setColumnValidate(lg.cantitate, [](QVariant &value, QString &, bool &) {
            numfmt::toNumber(value.toString()); // the platform's conversion error
        });
        QVERIFY(s.show());

        typeIntoCell(lg.grid, lg.cantitate, QStringLiteral("x"));
        pressKey(Qt::Key_Tab);

        QVERIFY(lg.grid->isEditing());
        QCOMPARE(recorder->errors(), QStringList{QStringLiteral("'x' is not a valid floating point value")});
        QCOMPARE(t->fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("1"));
    }

    // No rule is set; the Float field itself refuses "1,5", giving the same conversion error, and
    // the field keeps 2.5.
    void valueThatDoesNotConvertIsRefused()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 2.5}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        const int col = g->addColumn(GridColumn(QStringLiteral("valoare")));
        QVERIFY(s.show());

        typeIntoCell(g, col, QStringLiteral("1,5"));
        pressKey(Qt::Key_Return);

        QVERIFY(g->isEditing());
        QCOMPARE(recorder->errors(), QStringList{QStringLiteral("'1,5' is not a valid floating point value")});
        QCOMPARE(t->fieldByName(QStringLiteral("valoare")).asFloat(), 2.5);
    }

    // The three ways a cell can be closed to edits: a read-only column, a read-only field, or a
    // grid that is not editable while the column itself is.
    void readOnlyCellsRefuseEdits_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("gridEditable");
        QTest::newRow("read-only column") << "articol" << true;
        QTest::newRow("field not editable") << "politica" << true;
        QTest::newRow("read-only grid") << "cantitate" << false;
    }
    void readOnlyCellsRefuseEdits()
    {
        QFETCH(QString, column);
        QFETCH(bool, gridEditable);
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 2.5}});
        Screen s;
        LinesGrid lg(s.addGrid(), t.get());
        lg.grid->setEditable(gridEditable);
        QVERIFY(s.show());
        const QString before = t->fieldByName(column).asString();

        // Typing, Return and a click must neither open an editor nor put the row into Edit.
        typeIntoCell(lg.grid, lg.grid->columnIndex(column), QStringLiteral("99"));
        pressKey(Qt::Key_Return);
        clickCell(lg.grid, 0, lg.grid->columnIndex(column));

        QVERIFY(!lg.grid->isEditing());
        QCOMPARE(t->state(), Dataset::State::Browse);
        QCOMPARE(t->fieldByName(column).asString(), before);
    }

    // Plain columns are used here, so articol is editable. With both options set, Enter moves to
    // the next editable cell and opens its editor at once.
    void enterMovesToTheNextEditableCell()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 2.5}, {QStringLiteral("LAPTE"), 4}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        const int a = g->addColumn(GridColumn(QStringLiteral("articol")));
        const int c = g->addColumn(GridColumn(QStringLiteral("cantitate")));
        g->setEnterMovesToNextCell(true);
        g->setAlwaysShowEditor(true);
        QVERIFY(s.show());

        typeIntoCell(g, a, QStringLiteral("X"));
        pressKey(Qt::Key_Enter);
        QCOMPARE(g->focusedColumn(), c);
        QVERIFY(g->isEditing()); // the next cell opens at once
        typeKeys(QStringLiteral("5"));
        pressKey(Qt::Key_Enter);

        // Past the last column: the first cell of the next row, the edited row posted.
        QCOMPARE(g->focusedColumn(), a);
        QCOMPARE(t->recNo(), 1);
        // The edited row was posted when the grid moved to row 1; the table is moved back to row 0
        // to read its values.
        t->first();
        // Typing into a cell replaces its text.
        QCOMPARE(t->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("X"));
        QCOMPARE(t->fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("5"));
    }

    // The cell shows the denumire of the row whose cod equals the stored key. Choosing another
    // item stores that item's cod and shows its denumire.
    void lookupColumnShowsTheListTextAndStoresTheKey()
    {
        MemTable treatments;
        treatments.addField({QStringLiteral("cod"), FieldKind::String, 10});
        treatments.addField({QStringLiteral("denumire"), FieldKind::String, 40});
        treatments.open();
        treatments.appendRecord({QStringLiteral("N"), QStringLiteral("Normal")});
        treatments.appendRecord({QStringLiteral("S"), QStringLiteral("Scutit")});
        MemTable lines;
        lines.addField({QStringLiteral("articol"), FieldKind::String, 20});
        lines.addField({QStringLiteral("tratare_tva"), FieldKind::String, 20});
        lines.open();
        lines.appendRecord({QStringLiteral("PAINE"), QStringLiteral("N")});

        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(&lines);
        GridColumn c(QStringLiteral("tratare_tva"), QStringLiteral("Tratare TVA"), 80);
        c.editor = GridColumn::Editor::Lookup;
        c.lookupDataset = &treatments;
        c.lookupKeyField = QStringLiteral("cod");
        c.lookupListField = QStringLiteral("denumire");
        const int col = g->addColumn(c);
        QVERIFY(s.show());
        QCOMPARE(g->cellText(0, col), QStringLiteral("Normal"));

        // startEditing() reports whether an editor was opened on the current row.
        QVERIFY(g->startEditing(col));
        QTest::keyClick(g->cellEditor(), Qt::Key_Down); // the next item is chosen at once

        // Choosing an item in the list commits at once: the editor closes and the row stays in
        // Edit with the key "S".
        QVERIFY(!g->isEditing());
        QCOMPARE(lines.fieldByName(QStringLiteral("tratare_tva")).asString(), QStringLiteral("S"));
        QCOMPARE(g->cellText(0, col), QStringLiteral("Scutit"));
        QCOMPARE(lines.state(), Dataset::State::Edit);
    }

    // cancelOnExit decides what happens to an appended row left without typing: with it the row is
    // dropped (2 rows), without it the row is kept (3 rows).
    void newRowLeftUntouched_data()
    {
        QTest::addColumn<bool>("cancelOnExit");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("cancelled") << true << 2;
        QTest::newRow("kept") << false << 3;
    }
    void newRowLeftUntouched()
    {
        QFETCH(bool, cancelOnExit);
        QFETCH(int, rowsAfter);
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
        t->last();
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        g->addColumn(GridColumn(QStringLiteral("articol")));
        g->setAllowAppend(true);
        g->setCancelNewRowOnExit(cancelOnExit);
        QVERIFY(s.show());

        g->view()->setFocus();
        // From row 1 (the last), Down appends row 2 in Insert state, and the view shows it at once
        // (3 view rows).
        pressKey(Qt::Key_Down); // Down on the last row appends
        QCOMPARE(t->state(), Dataset::State::Insert);
        QCOMPARE(g->viewRowCount(), 3);
        // Up from the new row goes back to row 1 whichever way the new row ended.
        pressKey(Qt::Key_Up);

        QCOMPARE(t->state(), Dataset::State::Browse);
        QCOMPARE(t->recordCount(), rowsAfter);
        QCOMPARE(g->viewRowCount(), rowsAfter);
        QCOMPARE(t->recNo(), 1);
    }

    // The same display format applies to an exact decimal stored as text and to a float: "0.0000"
    // keeps 1.8440's four digits, pads 7 to 7.0000 and shows 2.5 as 2.5000.
    void displayFormatShowsExactDecimalsAndFloatsAlike_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("exact decimal keeps its trailing zero") << int(FieldKind::Numeric) << QVariant("1.8440") << "1.8440";
        QTest::newRow("exact decimal padded") << int(FieldKind::Numeric) << QVariant("7") << "7.0000";
        QTest::newRow("float") << int(FieldKind::Float) << QVariant(2.5) << "2.5000";
    }
    void displayFormatShowsExactDecimalsAndFloatsAlike()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        MemTable t;
        // The kind travels as an int in the data table and is cast back to FieldKind here.
        t.addField({QStringLiteral("pret_unitar"), FieldKind(kind)});
        t.open();
        t.appendRecord({value});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(&t);
        GridColumn c(QStringLiteral("pret_unitar"));
        c.displayFormat = QStringLiteral("0.0000");
        g->addColumn(c);
        QVERIFY(s.show());
        QCOMPARE(g->cellText(0, 0), shown);
    }

    // ---- current row

    void twoGridsShareOneCurrentRow()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}, {QStringLiteral("D"), 4}});
        DatasetModel source(t.get());
        Screen s;
        DataGrid *a = s.addGrid();
        DataGrid *b = s.addGrid();
        a->setModel(&source);
        b->setDataset(t.get()); // a model of its own on the same table
        for (DataGrid *g : {a, b}) {
            g->addColumn(GridColumn(QStringLiteral("articol")));
            g->setEditable(false);
        }
        QVERIFY(s.show());

        // A click in a moves the table to row 2, and b's current index follows.
        clickCell(a, 2, 0);
        QCOMPARE(t->recNo(), 2);
        QCOMPARE(b->view()->currentIndex().row(), 2);

        b->view()->setFocus();
        pressKey(Qt::Key_Down);
        QCOMPARE(t->recNo(), 3);
        QCOMPARE(a->view()->currentIndex().row(), 3);

        t->first();
        QCOMPARE(a->view()->currentIndex().row(), 0);
        QCOMPARE(b->view()->currentIndex().row(), 0);

        // A line appended by code becomes current in both.
        t->appendRecord({9, QStringLiteral("E"), QStringLiteral("1"), 5.0, QStringLiteral("end_user")});
        QCOMPARE(a->view()->currentIndex().row(), 4);
        QCOMPARE(b->view()->currentIndex().row(), 4);
        QCOMPARE(source.currentRow(), 4);
    }

    // beforePost throws when cantitate is not a number, so posting the edited row fails. Down asks
    // for that post: the error is shown, and the table, the view and the row's Edit state all stay
    // where they were.
    void leavingARowWhosePostFailsKeepsIt()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
        t->beforePost = [](Dataset &ds) {
            numfmt::toNumber(ds.fieldByName(QStringLiteral("cantitate")).asString());
        };
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        const int c = g->addColumn(GridColumn(QStringLiteral("cantitate")));
        QVERIFY(s.show());

        typeIntoCell(g, c, QStringLiteral("x"));
        pressKey(Qt::Key_Return); // no rule: written into the row, which stays in edit
        QCOMPARE(t->state(), Dataset::State::Edit);
        pressKey(Qt::Key_Down);

        QCOMPARE(recorder->errors(), QStringList{QStringLiteral("'x' is not a valid floating point value")});
        QCOMPARE(t->recNo(), 0);
        QCOMPARE(g->view()->currentIndex().row(), 0);
        QCOMPARE(t->state(), Dataset::State::Edit);
    }

    // ---- footer summaries

    void footerSummaries_data()
    {
        // Sum over valoare and count over articol, checked by value and by text. With no rows the
        // sum is an invalid QVariant with empty text, while the count is 0.
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariant>("sum");
        QTest::addColumn<QString>("sumText");

        QTest::newRow("no rows: the sum is empty") << QList<double>{} << "###,##0.00" << QVariant() << "";
        // "###,##0.00" groups thousands and keeps two decimals: 1000 + 234.5 = 1234.5 is shown as
        // "1,234.50".
        QTest::newRow("thousands") << QList<double>{1000, 234.5} << "###,##0.00" << QVariant(1234.5) << "1,234.50";
        QTest::newRow("two decimals, no separator") << QList<double>{10.5, 20} << "0.00" << QVariant(30.5) << "30.50";
        // "#0.#0" still shows two decimals: 30 becomes "30.00".
        QTest::newRow("tickets pattern") << QList<double>{30} << "#0.#0" << QVariant(30.0) << "30.00";
        QTest::newRow("no format: general form") << QList<double>{0.5, 0.25} << "" << QVariant(0.75) << "0.75";
        QTest::newRow("negative") << QList<double>{-10, 2.5} << "###,##0.00" << QVariant(-7.5) << "-7.50";
    }
    void footerSummaries()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, format);
        QFETCH(QVariant, sum);
        QFETCH(QString, sumText);

        auto t = linesTable();
        // The grid is never shown; summaries are computed without a window.
        DataGrid g;
        g.setDataset(t.get());
        g.addColumn(GridColumn(QStringLiteral("articol"), QStringLiteral("Articol")));
        g.addColumn(GridColumn(QStringLiteral("valoare"), QStringLiteral("Valoare articol")));
        g.setFooterVisible(true);
        // addSummary() returns the summary's index, which summaryValue() and summaryText() take.
        QCOMPARE(g.addSummary({GridSummary::Kind::Sum, QStringLiteral("valoare"), format, QStringLiteral("valoare")}), 0);
        QCOMPARE(g.addSummary({GridSummary::Kind::Count, QStringLiteral("articol"), QString(), QStringLiteral("articol")}), 1);
        for (double v : values)
            t->appendRecord({QVariant(), QStringLiteral("X"), QStringLiteral("1"), v, QStringLiteral("end_user")});

        QCOMPARE(g.summaryValue(0), sum);
        QCOMPARE(g.summaryText(0), sumText);
        QCOMPARE(g.summaryValue(1), QVariant(int(values.size())));
        QCOMPARE(g.summaryText(1), QString::number(values.size()));
    }

    void summariesFollowEditsDeletesAndTheFilter()
    {
        auto t = linesTable();
        DataGrid g;
        g.setDataset(t.get());
        const int art = g.addColumn(GridColumn(QStringLiteral("articol")));
        g.addSummary({GridSummary::Kind::Sum, QStringLiteral("valoare"), QStringLiteral("0.00"), QStringLiteral("valoare")});
        g.addSummary({GridSummary::Kind::Count, QString(), QString(), QStringLiteral("articol")});
        fillLines(*t, {{QStringLiteral("PAINE"), 0.1}, {QStringLiteral("LAPTE"), 0.2}, {QStringLiteral("PAINE2"), 0.3}});
        // In row order, as a fresh sum adds them.
        QCOMPARE(g.summaryValue(0).toDouble(), 0.1 + 0.2 + 0.3);

        t->moveTo(1);
        t->edit();
        t->fieldByName(QStringLiteral("valoare")).setAsFloat(2.0);
        t->post();
        // The new total is compared with the sum of the current values taken in row order, 0.1 +
        // 2.0 + 0.3, not with the old total adjusted by the difference.
        QCOMPARE(g.summaryValue(0).toDouble(), 0.1 + 2.0 + 0.3);

        t->moveTo(0);
        t->deleteRecord();
        // Deleting row 0 (PAINE, 0.1) leaves LAPTE at 2.0 and PAINE2 at 0.3, and two rows to
        // count.
        QCOMPARE(g.summaryValue(0).toDouble(), 2.0 + 0.3);
        QCOMPARE(g.summaryValue(1), QVariant(2));

        // A null value adds nothing; only nulls give an empty sum.
        t->appendRecord({QVariant(), QStringLiteral("GOL"), QStringLiteral("1"), QVariant(), QStringLiteral("end_user")});
        QCOMPARE(g.summaryValue(0).toDouble(), 2.0 + 0.3);
        QCOMPARE(g.summaryValue(1), QVariant(3));

        // The filter matches without regard to case. After the delete only PAINE2 contains
        // "paine", so the sum is 0.3 and the count 1.
        g.setFilterText(art, QStringLiteral("paine"));
        QCOMPARE(g.summaryValue(0).toDouble(), 0.3);
        QCOMPARE(g.summaryValue(1), QVariant(1));
        // Only the row with the null value is left in view, so the sum is null and its text is
        // empty.
        g.setFilterText(art, QStringLiteral("gol"));
        QVERIFY(g.summaryValue(0).isNull());
        QCOMPARE(g.summaryText(0), QString());
        g.clearFilter();
        QCOMPARE(g.summaryValue(1), QVariant(3));
    }

    // 300 single appends must each reach the view as a row insertion, with no reset of either the
    // model the view shows or the grid's dataset model. After each append the sum must equal the
    // running total added in the same order. The current row follows to the last append, 299.
    void appendingRowsInsertsThemWithoutResettingTheView()
    {
        auto t = linesTable();
        DataGrid g;
        g.setDataset(t.get());
        g.addColumn(GridColumn(QStringLiteral("articol")));
        g.addSummary({GridSummary::Kind::Sum, QStringLiteral("valoare"), QString(), QStringLiteral("articol")});
        QSignalSpy resets(g.view()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(g.view()->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy sourceResets(g.model(), &QAbstractItemModel::modelReset);

        double expected = 0;
        for (int i = 1; i <= 300; ++i) {
            t->appendRecord({i, QStringLiteral("ART%1").arg(i), QStringLiteral("1"), i * 0.1, QStringLiteral("end_user")});
            expected += i * 0.1;
            QCOMPARE(g.summaryValue(0).toDouble(), expected);
        }
        QCOMPARE(resets.size(), 0);
        QCOMPARE(sourceResets.size(), 0);
        QCOMPARE(inserts.size(), 300);
        QCOMPARE(g.viewRowCount(), 300);
        QCOMPARE(g.view()->currentIndex().row(), 299);
    }

    // ---- grouping

    void ticketsGroupByKindWithGroupFooters()
    {
        // Tickets grouped by kind, with the kind and RecId columns hidden. Each group gets a sum
        // of total_tichet, and the footer sums total_tichet and nr_tichete.
        MemTable tickets;
        tickets.addField({QStringLiteral("RecId"), FieldKind::Integer});
        tickets.addField({QStringLiteral("nr_tichete"), FieldKind::Integer, 0, true});
        tickets.addField({QStringLiteral("val_tichete"), FieldKind::Float, 0, true});
        tickets.addField({QStringLiteral("total_tichet"), FieldKind::Currency});
        tickets.addField({QStringLiteral("tip_tichet"), FieldKind::String, 20});
        tickets.open();

        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(&tickets);
        g->setEditable(false);
        GridColumn id(QStringLiteral("RecId"));
        id.visible = false;
        g->addColumn(id);
        g->addColumn(GridColumn(QStringLiteral("nr_tichete"), QStringLiteral("Numar tichete")));
        g->addColumn(GridColumn(QStringLiteral("val_tichete"), QStringLiteral("Valoare tichet")));
        GridColumn total(QStringLiteral("total_tichet"), QStringLiteral("Total"));
        total.name = QStringLiteral("grdTichetDbtotal_tichet");
        total.displayFormat = QStringLiteral("#0.#0");
        g->addColumn(total);
        GridColumn kind(QStringLiteral("tip_tichet"));
        kind.visible = false;
        g->addColumn(kind);
        g->setGroupByField(QStringLiteral("tip_tichet"));
        g->addGroupSummary({GridSummary::Kind::Sum, QStringLiteral("total_tichet"), QStringLiteral("0.00"), QStringLiteral("Total")});
        g->addSummary({GridSummary::Kind::Sum, QStringLiteral("total_tichet"), QStringLiteral("0.00"), QStringLiteral("Total")});
        g->addSummary({GridSummary::Kind::Sum, QStringLiteral("nr_tichete"), QStringLiteral("0"), QStringLiteral("nr_tichete")});
        g->setFooterVisible(true);
        g->setNoRowsText(QStringLiteral("<Nu sunt tichete introduse>"));
        QVERIFY(s.show());

        // With no rows there are no groups and no view rows, and the total is null.
        QCOMPARE(g->groupCount(), 0);
        QCOMPARE(g->viewRowCount(), 0);
        QVERIFY(g->summaryValue(0).isNull());

        tickets.appendRecord({1, 1, 50.0, 50.0, QStringLiteral("Voucher")});
        tickets.appendRecord({2, 3, 10.5, 31.5, QStringLiteral("Masa")});
        tickets.appendRecord({3, 2, 25.0, 50.0, QStringLiteral("Voucher")});

        // Groups appear in the order of their key text: Masa comes before Voucher although a
        // Voucher row was appended first. Voucher's total is 50 + 50 = 100.00, and the grand
        // totals are 31.50 + 100.00 = 131.50 and 1 + 3 + 2 = 6 tickets.
        QCOMPARE(g->groupCount(), 2);
        QCOMPARE(g->groupDisplayText(0), QStringLiteral("Masa"));
        QCOMPARE(g->groupDisplayText(1), QStringLiteral("Voucher"));
        QCOMPARE(g->groupRowCount(1), 2);
        QCOMPARE(g->groupSummaryText(0, 0), QStringLiteral("31.50"));
        QCOMPARE(g->groupSummaryText(1, 0), QStringLiteral("100.00"));
        QCOMPARE(g->groupSummaryValue(1, 0), QVariant(100.0));
        QCOMPARE(g->summaryText(0), QStringLiteral("131.50"));
        QCOMPARE(g->summaryText(1), QStringLiteral("6"));
        // group row, rows, group footer for each kind
        QCOMPARE(g->viewRowCount(), 3 + 4);
        // A group row maps to no dataset row (-1). View row 1 is Masa's only row, dataset row 1,
        // which "#0.#0" shows as 31.50.
        QCOMPARE(g->datasetRowAt(0), -1);
        QCOMPARE(g->datasetRowAt(1), 1);
        QCOMPARE(g->cellText(1, g->columnIndex(QStringLiteral("Total"))), QStringLiteral("31.50"));

        // The focused row is still the table's current row.
        clickCell(g, g->viewRowOf(0), 1);
        QCOMPARE(tickets.recNo(), 0);

        // Collapsed, each group shows only its group row and its footer, 2 × 2 = 4 rows. View row
        // 1 is now Masa's footer, which still shows its 31.50 in the Total column.
        g->collapseAll();
        QCOMPARE(g->viewRowCount(), 4); // group rows and their footers
        QCOMPARE(g->groupSummaryText(1, 0), QStringLiteral("100.00"));
        QCOMPARE(g->view()->model()->index(1, g->columnIndex(QStringLiteral("Total"))).data().toString(),
                 QStringLiteral("31.50"));

        // Taking back every ticket leaves no group and an empty total.
        while (!tickets.isEmpty())
            tickets.deleteRecord();
        QCOMPARE(g->groupCount(), 0);
        QCOMPARE(g->summaryText(0), QString());
        QCOMPARE(g->viewRowCount(), 0);
    }

    // ---- filter row

    void filterRowNarrowsTheViewAndTheCurrentRowFollows()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("Paine alba"), 1}, {QStringLiteral("LAPTE"), 2}, {QStringLiteral("paine neagra"), 3},
                       {QStringLiteral("Unt"), 4}});
        t->moveTo(3);
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        g->setEditable(false);
        const int art = g->addColumn(GridColumn(QStringLiteral("articol")));
        g->setFilterRowVisible(true);
        g->setFilterBoxVisible(true);
        QVERIFY(s.show());

        // focusFilterCell() gives the focus to the filter editor of the named field, so the typed
        // keys go into the filter.
        g->focusFilterCell(QStringLiteral("articol"));
        QCOMPARE(focused(), g->filterEditor(art));
        typeKeys(QStringLiteral("PAINE"));

        // "PAINE" matches "Paine alba" and "paine neagra" without regard to case. The table keeps
        // all 4 records; only the view narrows.
        QCOMPARE(g->filterText(art), QStringLiteral("PAINE"));
        QCOMPARE(g->visibleRowCount(), 2);
        QCOMPARE(t->recordCount(), 4);
        QCOMPARE(t->recNo(), 0); // "Unt" went out of view: the first row shown is current
        // The typed text is described as a like pattern with % on both sides, a match anywhere in
        // the text.
        QCOMPARE(g->filterDescription(), QStringLiteral("articol like '%PAINE%'"));

        // View row 1 is dataset row 2 ("paine neagra"). The navigator counts only the rows in
        // view: record 2 of 2.
        clickCell(g, 1, art);
        QCOMPARE(t->recNo(), 2);
        QCOMPARE(g->navigatorInfoText(), QStringLiteral("Record 2 of 2"));

        // Moving the table to a row out of view leaves the view without a focused row.
        t->moveTo(1);
        QVERIFY(!g->view()->currentIndex().isValid());

        // Clearing the filter shows all rows again, puts the focus back on the table's row 1, and
        // empties the filter editor.
        g->clearFilter();
        QCOMPARE(g->visibleRowCount(), 4);
        QCOMPARE(g->view()->currentIndex().row(), 1);
        QCOMPARE(g->filterEditor(art)->text(), QString());
    }

    // The appended row has an empty articol, which does not contain "lapte", yet it stays in view
    // while it is being filled, and it can be typed into and posted.
    void rowAppendedWhileFilteredStaysVisibleAndEditable()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 1}, {QStringLiteral("LAPTE"), 2}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        const int art = g->addColumn(GridColumn(QStringLiteral("articol")));
        g->setAllowAppend(true);
        g->setNavigatorButtons(DataGrid::NavAppend | DataGrid::NavPost);
        QVERIFY(s.show());
        g->setFilterText(art, QStringLiteral("lapte"));
        QCOMPARE(g->visibleRowCount(), 1);

        g->navigate(DataGrid::NavAppend);
        QCOMPARE(t->state(), Dataset::State::Insert);
        QCOMPARE(g->visibleRowCount(), 2);
        typeIntoCell(g, art, QStringLiteral("OUA"));
        pressKey(Qt::Key_Return);
        g->navigate(DataGrid::NavPost);
        QCOMPARE(t->recordCount(), 3);
        QCOMPARE(t->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("OUA"));
    }

    // Rows 0 and 2 match "alf"; row 1 (Beta) is out of view.
    void longerFilterSeesRowsAsTheyAreNow()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("Alfa"), 1}, {QStringLiteral("Beta"), 2}, {QStringLiteral("alfabet"), 3}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        const int art = g->addColumn(GridColumn(QStringLiteral("articol")));
        QVERIFY(s.show());
        g->setFilterText(art, QStringLiteral("alf"));
        QCOMPARE(g->visibleRowCount(), 2);

        // A row shown under the filter is renamed; one out of view is renamed into it.
        t->moveTo(0);
        t->edit();
        t->fieldByName(QStringLiteral("articol")).setAsString(QStringLiteral("Gama"));
        t->post();
        t->moveTo(1);
        t->edit();
        t->fieldByName(QStringLiteral("articol")).setAsString(QStringLiteral("ALFABETAR"));
        t->post();

        // The test expects a longer filter to keep only the rows shown under the shorter one that
        // still match with their current text: Gama drops out, and ALFABETAR, hidden under "alf",
        // stays hidden, leaving alfabet.
        g->setFilterText(art, QStringLiteral("alfa"));
        QCOMPARE(g->visibleRowCount(), 1);
        QCOMPARE(g->cellText(g->datasetRowAt(0), art), QStringLiteral("alfabet"));
        // Taking letters back looks at every row again.
        g->setFilterText(art, QStringLiteral("alf"));
        // Now ALFABETAR and alfabet match, and ALFABETAR, dataset row 1, is the first row in view.
        QCOMPARE(g->visibleRowCount(), 2);
        QCOMPARE(g->cellText(g->datasetRowAt(0), art), QStringLiteral("ALFABETAR"));
        g->setFilterText(art, QStringLiteral("a"));
        QCOMPARE(g->visibleRowCount(), 3);
    }

    // Between the narrowing to "pai" and the widening back to "pa", PAS is added and PATE deleted.
    // The widened view is expected to show PAINE and PAS and no trace of PATE.
    void filterTakenBackShowsRowsAddedAndDeletedMeanwhile()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("PAINE"), 1}, {QStringLiteral("LAPTE"), 2}, {QStringLiteral("PATE"), 3}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        const int art = g->addColumn(GridColumn(QStringLiteral("articol")));
        QVERIFY(s.show());
        g->setFilterText(art, QStringLiteral("pa"));
        g->setFilterText(art, QStringLiteral("pai"));
        QCOMPARE(g->visibleRowCount(), 1);
        fillLines(*t, {{QStringLiteral("PAS"), 4}});
        t->moveTo(2);
        t->deleteRecord(); // PATE
        g->setFilterText(art, QStringLiteral("pa"));
        QCOMPARE(g->visibleRowCount(), 2);
        QCOMPARE(g->cellText(g->datasetRowAt(1), art), QStringLiteral("PAS"));
    }

    // The filter compares the text as the column shows it. valoare is shown through "###,##0.00"
    // as "1,234.50", so "1,234.5" matches and "1234.5" does not. Lower-case ș and upper-case Ă are
    // expected to match the stored capitals.
    void filterComparesTheTextAsShownWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("shown");
        QTest::newRow("formatted number") << QStringLiteral("1,234.5") << 1;
        QTest::newRow("stored number is not what is shown") << QStringLiteral("1234.5") << 0;
        QTest::newRow("letters with diacritics, any case") << QStringLiteral("\u0219coal\u0102") << 1;
    }
    void filterComparesTheTextAsShownWithoutRegardToCase()
    {
        QFETCH(QString, filter);
        QFETCH(int, shown);
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("\u0218COAL\u0102"), 1234.5}, {QStringLiteral("Unt"), 2}});
        Screen s;
        LinesGrid lg(s.addGrid(), t.get());
        QVERIFY(s.show());
        // Texts starting with a digit filter the valoare column; the others filter articol.
        const int col = filter.at(0).isDigit() ? lg.valoare : lg.articol;
        lg.grid->setFilterText(col, filter);
        QCOMPARE(lg.grid->visibleRowCount(), shown);
    }

    // ---- button columns

    void buttonColumnActsOnTheRowOfTheClick()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        g->addColumn(GridColumn(QStringLiteral("articol")));
        QStringList clicked;
        const int b = g->addColumn(
            GridColumn::button(QStringLiteral("ANAF"), [&] { clicked << t->fieldByName(QStringLiteral("articol")).asString(); }));
        QVERIFY(s.show());
        QCOMPARE(t->recNo(), 0);

        clickCell(g, 2, b);
        QCOMPARE(clicked, QStringList{QStringLiteral("C")});
        QCOMPARE(t->recNo(), 2);
        QCOMPARE(g->cellText(0, b), QStringLiteral("ANAF"));

        clickCell(g, 1, b);
        QCOMPARE(clicked, (QStringList{QStringLiteral("C"), QStringLiteral("B")}));
    }

    // With edit buttons shown, each cell of the column has a button near its right edge. The click
    // lands 4 pixels inside the cell's right edge, makes row 1 current, and runs the handler,
    // which edits and posts, so the row ends in Browse.
    void ellipsisButtonRunsItsHandlerOnTheFocusedRow()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        GridColumn partner(QStringLiteral("articol"), QStringLiteral("Partener"), 150);
        partner.editor = GridColumn::Editor::Ellipsis;
        Dataset *ds = t.get();
        partner.onButtonClick = [ds] {
            ds->edit();
            ds->fieldByName(QStringLiteral("articol")).setAsString(QStringLiteral("ALES"));
            ds->post();
        };
        const int col = g->addColumn(partner);
        g->setShowEditButtons(true);
        QVERIFY(s.show());

        const QRect cell = g->view()->visualRect(g->view()->model()->index(1, col));
        QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
        QCOMPARE(t->recNo(), 1);
        QCOMPARE(t->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("ALES"));
        QCOMPARE(t->state(), Dataset::State::Browse);
    }

    // ---- navigator

    void navigatorMovesEditsAndDeletes()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        g->addColumn(GridColumn(QStringLiteral("articol")));
        g->setAllowDelete(true);
        g->setAllowInsert(true);
        g->setNavigatorButtons(DataGrid::NavMoving | DataGrid::NavInsert | DataGrid::NavDelete | DataGrid::NavEdit
                               | DataGrid::NavPost | DataGrid::NavCancel);
        g->setNavigatorInfoVisible(true);
        QVERIFY(s.show());

        QCOMPARE(g->navigatorInfoText(), QStringLiteral("Record 1 of 3"));
        QVERIFY(!g->navigatorButton(DataGrid::NavFirst)->isEnabled());
        QTest::mouseClick(g->navigatorButton(DataGrid::NavLast), Qt::LeftButton);
        QCOMPARE(t->recNo(), 2);
        QCOMPARE(g->navigatorInfoText(), QStringLiteral("Record 3 of 3"));
        QTest::mouseClick(g->navigatorButton(DataGrid::NavPrior), Qt::LeftButton);
        QCOMPARE(t->recNo(), 1);
        QVERIFY(!g->navigatorButton(DataGrid::NavPost)->isEnabled());

        // Delete asks first; a refusal keeps the row.
        recorder->modalAnswers << dialogs::Cancel;
        QTest::mouseClick(g->navigatorButton(DataGrid::NavDelete), Qt::LeftButton);
        QCOMPARE(recorder->modals().size(), 1);
        QCOMPARE(t->recordCount(), 3);
        // A window may delete without asking.
        g->setConfirmDelete(false);
        QTest::mouseClick(g->navigatorButton(DataGrid::NavDelete), Qt::LeftButton);
        QCOMPARE(recorder->modals().size(), 1);
        QCOMPARE(t->recordCount(), 2);
        QCOMPARE(g->viewRowCount(), 2);

        // Insert enables Post; Cancel drops the new row, leaving 2 records in Browse.
        QTest::mouseClick(g->navigatorButton(DataGrid::NavInsert), Qt::LeftButton);
        QCOMPARE(t->state(), Dataset::State::Insert);
        QVERIFY(g->navigatorButton(DataGrid::NavPost)->isEnabled());
        QTest::mouseClick(g->navigatorButton(DataGrid::NavCancel), Qt::LeftButton);
        QCOMPARE(t->recordCount(), 2);
        QCOMPARE(t->state(), Dataset::State::Browse);
    }

    // ---- disabled controls

    void disabledControlsHoldTheViewUntilEnabled()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}});
        DataGrid g;
        g.setDataset(t.get());
        g.addColumn(GridColumn(QStringLiteral("articol")));
        g.addSummary({GridSummary::Kind::Sum, QStringLiteral("valoare"), QString(), QStringLiteral("articol")});
        QSignalSpy inserts(g.view()->model(), &QAbstractItemModel::rowsInserted);

        t->disableControls();
        fillLines(*t, {{QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
        t->moveTo(2);
        QCOMPARE(g.viewRowCount(), 1);
        QCOMPARE(g.summaryValue(0), QVariant(1.0));
        QCOMPARE(inserts.size(), 0);

        t->enableControls();
        QCOMPARE(g.viewRowCount(), 3);
        QCOMPARE(g.summaryValue(0), QVariant(6.0));
        QCOMPARE(g.view()->currentIndex().row(), 2);
    }

    // ---- the model

    void modelShowsTextsAndRawValuesAndWritesThroughEdit()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 12.5}, {QStringLiteral("B"), 2}});
        DatasetModel m(t.get());
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.columnCount(), 5);
        QCOMPARE(m.index(0, 3).data().toString(), QStringLiteral("12.5"));
        QCOMPARE(m.index(0, 3).data(Qt::UserRole), QVariant(12.5));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("articol"));
        QVERIFY(!(m.flags(m.index(0, 4)) & Qt::ItemIsEditable)); // politica is read-only

        // setData() on row 1 moves the table to that row, opens it for edit, and stores the
        // converted value. It returns false for text that does not convert and for the read-only
        // politica column.
        QVERIFY(m.setData(m.index(1, 3), QStringLiteral("7.25")));
        QCOMPARE(t->recNo(), 1);
        QCOMPARE(t->state(), Dataset::State::Edit);
        QCOMPARE(t->fieldByName(QStringLiteral("valoare")).asFloat(), 7.25);
        QVERIFY(!m.setData(m.index(1, 3), QStringLiteral("abc")));
        QVERIFY(!m.setData(m.index(1, 4), QStringLiteral("x")));

        // Moving the table emits currentRowChanged once.
        QSignalSpy current(&m, &DatasetModel::currentRowChanged);
        t->first();
        QCOMPARE(current.size(), 1);
        QCOMPARE(m.currentRow(), 0);
    }

    // ---- bound widgets

    void boundTextBoxFollowsTheCurrentRow()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1234.5}, {QStringLiteral("B"), 2}});
        DBEdit total;
        total.setReadOnly(true);
        total.bind(t.get(), QStringLiteral("valoare"));
        total.setDisplayFormat(QStringLiteral("###,##0.00"));
        // A format set after bind() still applies to the text already shown: 1234.5 appears as
        // "1,234.50".
        QCOMPARE(total.text(), QStringLiteral("1,234.50"));
        t->next();
        QCOMPARE(total.text(), QStringLiteral("2.00"));
        t->edit();
        t->fieldByName(QStringLiteral("valoare")).setAsFloat(3);
        t->post();
        QCOMPARE(total.text(), QStringLiteral("3.00"));
        t->close();
        QCOMPARE(total.text(), QString());
    }

    // The first typed key opens the row, but the field keeps "A" until Return writes "AZ". The
    // table's cancel() puts the stored "A" back into the box.
    void boundTextBoxTypingEditsTheRow()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}});
        Screen s;
        auto *box = new DBEdit;
        s.layout->addWidget(box);
        box->bind(t.get(), QStringLiteral("articol"));
        QVERIFY(s.show());

        box->setFocus();
        // Moves the cursor to the end without selecting, so "Z" is added after "A" rather than
        // replacing it.
        box->end(false);
        typeKeys(QStringLiteral("Z"));
        QCOMPARE(t->state(), Dataset::State::Edit);
        QCOMPARE(t->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("A"));
        pressKey(Qt::Key_Return);
        QCOMPARE(t->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("AZ"));
        t->cancel();
        QCOMPARE(box->text(), QStringLiteral("A"));
    }

    // Typing opens the row for edit; once the focus has moved to the other box, the field holds
    // the memo's text.
    void memoEditsTheRowAndStoresItsText()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}});
        Screen s;
        auto *memo = new DBMemo;
        s.layout->addWidget(memo);
        memo->bind(t.get(), QStringLiteral("articol"));
        QVERIFY(s.show());
        QCOMPARE(memo->toPlainText(), QStringLiteral("A"));

        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        typeKeys(QStringLiteral("XY"));
        QCOMPARE(t->state(), Dataset::State::Edit);
        s.other->setFocus();
        QCOMPARE(t->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("AXY"));

        // The edit is posted, so after moving to B and back the memo shows AXY again. cancel() on
        // B comes while no edit is pending.
        t->post();
        t->next();
        QCOMPARE(memo->toPlainText(), QStringLiteral("B"));
        t->cancel();
        t->first();
        QCOMPARE(memo->toPlainText(), QStringLiteral("AXY"));
    }

    // The stored text a memo's edit gives: the edit, and nothing else changed.
    void memoEditKeepsTheStoredLineBreaks_data()
    {
        // stored is the field's text, shown is the memo's text after the edit with every break as
        // a plain newline, and expected is what keepLineBreaks() must return. Unchanged breaks
        // keep their stored form. In a text with a single kind of break, a new break takes that
        // kind; in the mixed row the new break is CR LF; an empty text keeps plain newlines.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // the memo's text after the edit
        QTest::addColumn<QString>("expected");

        const QString crlf = QStringLiteral("<a>\r\n<b>1</b>\r\n</a>\r\n");
        QTest::newRow("CR LF, typed at the start") << crlf << "Z<a>\n<b>1</b>\n</a>\n" << "Z<a>\r\n<b>1</b>\r\n</a>\r\n";
        // Example: "12" in place of "1" in the middle line; all three CR LF breaks come back
        // unchanged.
        QTest::newRow("CR LF, typed in the middle") << crlf << "<a>\n<b>12</b>\n</a>\n" << "<a>\r\n<b>12</b>\r\n</a>\r\n";
        QTest::newRow("CR LF, typed at the end") << crlf << "<a>\n<b>1</b>\n</a>\nZ" << "<a>\r\n<b>1</b>\r\n</a>\r\nZ";
        QTest::newRow("CR LF, one deleted") << crlf << "<a>\n<b></b>\n</a>\n" << "<a>\r\n<b></b>\r\n</a>\r\n";
        QTest::newRow("CR LF, Enter inside a line") << crlf << "<a>\n<b>\n1</b>\n</a>\n" << "<a>\r\n<b>\r\n1</b>\r\n</a>\r\n";
        QTest::newRow("CR LF, Enter at a line's end") << crlf << "<a>\n\n<b>1</b>\n</a>\n" << "<a>\r\n\r\n<b>1</b>\r\n</a>\r\n";
        // Joining two lines removes one CR LF (two characters), and the other breaks keep theirs.
        QTest::newRow("CR LF, two lines joined") << crlf << "<a><b>1</b>\n</a>\n" << "<a><b>1</b>\r\n</a>\r\n";
        QTest::newRow("CR LF, text replaced whole") << crlf << "<c>\n</c>" << "<c>\r\n</c>";
        QTest::newRow("LF, typed") << "<a>\n<b>1</b>\n</a>" << "<a>\n<b>12</b>\n</a>" << "<a>\n<b>12</b>\n</a>";
        QTest::newRow("LF, Enter") << "<a>\n<b>1</b>\n</a>" << "<a>\n<b>\n1</b>\n</a>" << "<a>\n<b>\n1</b>\n</a>";
        QTest::newRow("lone CR, typed") << "<a>\r<b>1</b>\r</a>" << "<a>\n<b>12</b>\n</a>" << "<a>\r<b>12</b>\r</a>";
        QTest::newRow("lone CR, Enter") << "<a>\r<b>1</b>\r</a>" << "<a>\n<b>\n1</b>\n</a>" << "<a>\r<b>\r1</b>\r</a>";
        QTest::newRow("mixed, typed between them") << "a\r\nb\nc\rd" << "a\nbX\nc\nd" << "a\r\nbX\nc\rd";
        QTest::newRow("mixed, Enter gives CR LF") << "a\nb\r\nc" << "a\nb\n\nc" << "a\nb\r\n\r\nc";
        QTest::newRow("mixed, untouched") << "a\r\nb\nc\rd" << "a\nb\nc\nd" << "a\r\nb\nc\rd";
        QTest::newRow("no-break space kept") << QStringLiteral("Nr.\u00A01\r\nX") << QStringLiteral("Nr.\u00A012\nX")
                                             << QStringLiteral("Nr.\u00A012\r\nX");
        QTest::newRow("no-break space typed") << "a\r\nb" << QStringLiteral("a\u00A0\nb") << QStringLiteral("a\u00A0\r\nb");
        QTest::newRow("empty text, lines typed") << "" << "a\nb" << "a\nb";
    }
    void memoEditKeepsTheStoredLineBreaks()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(keepLineBreaks(stored, shown), expected);
    }

    void typingIntoAMemoKeepsItsCrLf_data()
    {
        // key is pressed at the start of the total line. removed counts the characters expected to
        // vanish just before the cursor, and inserted is what appears there. Backspace at the
        // start of a line removes the previous line's CR LF, two characters, and Enter inserts a
        // full CR LF.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("removed"); // before the cursor
        QTest::addColumn<QString>("inserted");

        QTest::newRow("a letter") << int(Qt::Key_X) << 0 << "x";
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << "\r\n";
        QTest::newRow("Backspace at a line's start") << int(Qt::Key_Backspace) << 2 << "";
    }
    void typingIntoAMemoKeepsItsCrLf()
    {
        QFETCH(int, key);
        QFETCH(int, removed);
        QFETCH(QString, inserted);

        const QString xml = receiptXml();
        QVERIFY(xml.size() > 1500);
        MemTable t;
        t.addField({QStringLiteral("RecId"), FieldKind::Integer});
        t.addField({QStringLiteral("bon_fiscal_xml"), FieldKind::Memo});
        t.open();
        t.appendRecord({1, xml});
        Screen s;
        auto *memo = new DBMemo;
        s.layout->addWidget(memo);
        memo->bind(&t, QStringLiteral("bon_fiscal_xml"));
        QVERIFY(s.show());

        // The cursor at the start of the total's line.
        QTextCursor c = memo->document()->find(QStringLiteral("<Total>"));
        QVERIFY(!c.isNull());
        c.movePosition(QTextCursor::StartOfBlock);
        memo->setTextCursor(c);
        memo->setFocus();
        // The same place in the stored text: the index of the total line, blanks included, which
        // is just past the previous line's CR LF.
        const int at = int(xml.indexOf(QLatin1String("  <Total>")));
        QTest::keyClick(memo, Qt::Key(key));

        QString expected = xml;
        // Expected text: the removed characters taken out just before the total line, and the
        // inserted text put in their place.
        expected.remove(at - removed, removed).insert(at - removed, inserted);
        const QString value = t.fieldByName(QStringLiteral("bon_fiscal_xml")).asString();
        QCOMPARE(value, expected);
        QCOMPARE(value.size(), xml.size() - removed + inserted.size());
        // Every newline must still be part of a CR LF pair; a bare newline would make these counts
        // differ.
        QCOMPARE(value.count(u'\n'), value.count(QLatin1String("\r\n")));

        // Posting the row does not load the text again under the cashier's cursor.
        const int cursor = memo->textCursor().position();
        t.post();
        QCOMPARE(t.fieldByName(QStringLiteral("bon_fiscal_xml")).asString(), expected);
        QCOMPARE(memo->textCursor().position(), cursor);
    }

    // ---- column widths

    void columnsNarrowToFitOnlyWhileTheyWouldNotFit()
    {
        auto t = linesTable();
        fillLines(*t, {{QStringLiteral("Apa"), 2.01}});
        Screen s;
        DataGrid *g = s.addGrid();
        LinesGrid lg(g, t.get());
        g->setColumnsFitWidth(true);
        QVERIFY(s.show());
        QTableView *v = g->view();
        const QList<int> own{160, 72, 90, 64};
        auto widths = [&] {
            QList<int> w;
            for (int c : {lg.articol, lg.cantitate, lg.valoare, lg.politica})
                w << v->columnWidth(c);
            return w;
        };
        auto lastRight = [&] { return v->columnViewportPosition(lg.politica) + v->columnWidth(lg.politica); };

        // Exactly the room the columns need while no vertical scroll bar shows.
        QTRY_VERIFY(!v->verticalScrollBar()->isVisible());
        // The part of the grid's width not given to the viewport. The grid is then fixed at
        // exactly 160 + 72 + 90 + 64 = 386 viewport pixels.
        const int frame = g->width() - v->viewport()->width();
        g->setFixedWidth(160 + 72 + 90 + 64 + frame);
        QTRY_COMPARE(v->viewport()->width(), 386);
        QCOMPARE(widths(), own);
        QVERIFY(!v->horizontalScrollBar()->isVisible());

        // Enough rows for a vertical scroll bar: the columns give up its width.
        for (int i = 0; i < 60; ++i)
            fillLines(*t, {{QStringLiteral("Apa"), 2.01}});
        QTRY_VERIFY(v->verticalScrollBar()->isVisible());
        QTRY_COMPARE(lastRight(), v->viewport()->width());
        QVERIFY(!v->horizontalScrollBar()->isVisible());
        for (int k = 0; k < own.size(); ++k)
            QVERIFY2(widths()[k] < own[k] && widths()[k] > own[k] * 9 / 10, qPrintable(QString::number(k)));

        // The rows gone, each column has its own width again.
        while (t->recordCount() > 1) {
            t->last();
            t->deleteRecord();
        }
        QTRY_VERIFY(!v->verticalScrollBar()->isVisible());
        QTRY_COMPARE(widths(), own);
    }

    // ---- footer widths

    void footerTotalIsNeverShownCut_data()
    {
        // grows tells whether the sum's text is too wide for the 60-pixel valoare column. The
        // three values add up to 2,849,999.97; the small ones add up to 14.51, which fits.
        QTest::addColumn<bool>("fitWidth");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<bool>("grows");

        const QList<double> millions{999999.99, 999999.99, 849999.99}; // 2,849,999.97
        const QList<double> small{2.01, 12.5};
        QTest::newRow("own widths, millions widen the column") << false << millions << true;
        QTest::newRow("own widths, a small total keeps the column's width") << false << small << false;
        QTest::newRow("fit to the grid, millions widen the column") << true << millions << true;
        QTest::newRow("fit to the grid, a small total keeps the column's width") << true << small << false;
    }
    void footerTotalIsNeverShownCut()
    {
        QFETCH(bool, fitWidth);
        QFETCH(QList<double>, values);
        QFETCH(bool, grows);

        auto t = linesTable();
        Screen s;
        DataGrid *g = s.addGrid();
        g->setDataset(t.get());
        const int articol = g->addColumn(GridColumn(QStringLiteral("articol"), QStringLiteral("Articol"), 160));
        const int cant = g->addColumn(GridColumn(QStringLiteral("cantitate"), QStringLiteral("Cant"), 72));
        GridColumn v(QStringLiteral("valoare"), QStringLiteral("Valoare"), 60);
        v.displayFormat = QStringLiteral("###,##0.00");
        const int val = g->addColumn(v);
        const int politica = g->addColumn(GridColumn(QStringLiteral("politica"), QStringLiteral("Politica"), 64));
        g->setFooterVisible(true);
        g->addSummary({GridSummary::Kind::Sum, QStringLiteral("valoare"), QStringLiteral("###,##0.00"), QStringLiteral("valoare")});
        g->addSummary({GridSummary::Kind::Count, QString(), QString(), QStringLiteral("articol")});
        g->setColumnsFitWidth(fitWidth);
        QVERIFY(s.show());
        QTableView *view = g->view();
        const QList<int> own{160, 72, 60, 64};
        auto widths = [&] {
            QList<int> w;
            for (int c : {articol, cant, val, politica})
                w << view->columnWidth(c);
            return w;
        };
        // Only with fit-to-width is the grid fixed at exactly 160 + 72 + 60 + 64 = 356 viewport
        // pixels, so any widening must come out of the other columns.
        if (fitWidth) {
            // Exactly the room the columns' own widths need.
            const int frame = g->width() - view->viewport()->width();
            g->setFixedWidth(160 + 72 + 60 + 64 + frame);
            QTRY_COMPARE(view->viewport()->width(), 356);
        }
        QCOMPARE(widths(), own);

        for (double value : values)
            t->appendRecord({QVariant(), QStringLiteral("A"), QStringLiteral("1"), value, QStringLiteral("end_user")});
        const QString total = g->summaryText(0);
        const int advance = QFontMetrics(g->gridStyle().footer.font).horizontalAdvance(total);
        if (grows) {
            QCOMPARE(total, QStringLiteral("2,849,999.97"));
            // The test allows 9 pixels beyond the text's advance; the first check shows that 60
            // pixels are really too few, and the second that the column has grown to hold the
            // text.
            QVERIFY2(advance + 9 > 60, qPrintable(QString::number(advance)));
            QVERIFY2(view->columnWidth(val) >= advance + 9, qPrintable(QString::number(view->columnWidth(val))));
        } else {
            QCOMPARE(widths(), own);
        }
        // With fit-to-width the extra width comes from articol, cantitate and politica, which all
        // become narrower, so the last column still ends inside the viewport and no horizontal
        // scroll bar appears.
        if (fitWidth) {
            // The room comes from the other columns: the last one is still seen whole.
            QTRY_VERIFY(view->columnViewportPosition(politica) + view->columnWidth(politica) <= view->viewport()->width());
            QVERIFY(!view->horizontalScrollBar()->isVisible());
            if (grows)
                QVERIFY(view->columnWidth(articol) < 160 && view->columnWidth(cant) < 72 && view->columnWidth(politica) < 64);
        }

        // Drawn whole, inside its cell.
        QWidget *footer = footerOf(g);
        QVERIFY(footer);
        // The viewport's left edge in footer coordinates, used to turn column positions into x
        // values in the footer's image.
        const int left = view->viewport()->mapTo(g, QPoint(0, 0)).x() - footer->x();
        const int cellLeft = left + view->columnViewportPosition(val);
        // The scan starts at cantitate's column so that the count under articol is not taken for
        // part of the total; all ink from there on must lie inside valoare's cell and span nearly
        // the text's full advance.
        const auto [first, last] = inkSpan(footer, left + view->columnViewportPosition(cant));
        QVERIFY2(first >= cellLeft && last < cellLeft + view->columnWidth(val),
                 qPrintable(QStringLiteral("%1..%2 in %3+%4").arg(first).arg(last).arg(cellLeft).arg(view->columnWidth(val))));
        QVERIFY2(last - first + 1 >= advance - 4, qPrintable(QStringLiteral("%1..%2 of %3").arg(first).arg(last).arg(advance)));

        // A small total again: the column has its own width back.
        while (t->recordCount() > 0) {
            t->last();
            t->deleteRecord();
        }
        t->appendRecord({QVariant(), QStringLiteral("A"), QStringLiteral("1"), 3.5, QStringLiteral("end_user")});
        QTRY_COMPARE(widths(), own);
    }

    // The test sets valoare to 40 pixels by hand, narrower than its total. The test then expects
    // the footer text to start no further left than the empty cantitate cell beside it and to be
    // drawn whole, within 4 pixels of its advance.
    void footerTextWiderThanANarrowedColumnTakesTheEmptyCellBeside()
    {
        auto t = linesTable();
        Screen s;
        DataGrid *g = s.addGrid();
        LinesGrid lg(g, t.get());
        g->setFooterVisible(true);
        g->addSummary({GridSummary::Kind::Sum, QStringLiteral("valoare"), QStringLiteral("###,##0.00"), QStringLiteral("valoare")});
        QVERIFY(s.show());
        fillLines(*t, {{QStringLiteral("A"), 999999.99}, {QStringLiteral("B"), 999999.99}, {QStringLiteral("C"), 849999.99}});
        const int advance = QFontMetrics(g->gridStyle().footer.font).horizontalAdvance(g->summaryText(0));

        // The cashier drags the column narrower than its total.
        QTableView *view = g->view();
        view->setColumnWidth(lg.valoare, 40);
        QCOMPARE(view->columnWidth(lg.valoare), 40);
        QWidget *footer = footerOf(g);
        QVERIFY(footer);
        const int left = view->viewport()->mapTo(g, QPoint(0, 0)).x() - footer->x();
        const auto [first, last] = inkSpan(footer, 0);
        QVERIFY2(first >= left + view->columnViewportPosition(lg.cantitate), qPrintable(QString::number(first)));
        QVERIFY2(last - first + 1 >= advance - 4, qPrintable(QStringLiteral("%1..%2 of %3").arg(first).arg(last).arg(advance)));
    }

    // ---- style sheet

    void everyGridTakesTheStandardStyleSheet()
    {
        // The default style every grid starts with: its colours, a 13-pixel content font and an
        // 11-pixel bold header font, with the group font also bold.
        DataGrid g;
        const GridStyle &st = g.gridStyle();
        QCOMPARE(st.contentEven.background, QColor(0xD7, 0xD6, 0xB3));
        QCOMPARE(st.contentOdd.background, QColor(0xE7, 0xE7, 0xD1));
        QCOMPARE(st.selection.background, QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(st.inactive.background, QColor(0x94, 0xB1, 0xAB));
        QCOMPARE(st.footer.textColor, QColor(0x00, 0x00, 0x80));
        QCOMPARE(st.content.textColor, QColor(Qt::red));
        QCOMPARE(st.content.font.pixelSize(), 13);
        QCOMPARE(st.header.font.pixelSize(), 11);
        QVERIFY(st.header.font.bold());
        QVERIFY(st.group.font.bold());
        // Tahoma where it is installed, else a sans font at the same pixel sizes.
        const QString family = QFontInfo(st.content.font).family();
        QVERIFY2(family.contains(QStringLiteral("Tahoma")) || family.contains(QStringLiteral("DejaVu")), qPrintable(family));
    }

private:
    // Made anew in init() and reset in cleanup(), so each test sees only its own messages and
    // dialog answers.
    std::unique_ptr<dialogs::RecordingHandler> recorder;
    std::unique_ptr<dialogs::ScopedHandler> scoped;
};

// Unlike the database tests, these need a full application object because they create widgets and
// send events.
QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"
