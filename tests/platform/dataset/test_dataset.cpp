// The dataset core: events in the order the windows' rules expect, editing states,
// navigation, conversions and the in-memory table's line numbers.

#include "memtable.h"
#include "tablefixtures.h"

#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Records every event of a dataset by name.
struct EventLog
{
    // Names in the order the handlers fired, appended by the recorders that attach installs;
    // take() drains it.
    QStringList events;

    // Each handler slot is overwritten with a recorder, so a handler a test wants for one event
    // must be assigned after attach, and it must then log its own name to keep the order check
    // complete.
    void attach(Dataset &ds)
    {
        // The outer lambda captures a string literal, which lives for the whole program, so the
        // inner recorder can keep the bare pointer and append the name each time the event fires.
        auto rec = [this](const char *name) { return [this, name](Dataset &) { events << QLatin1String(name); }; };
        ds.beforeOpen = rec("beforeOpen");
        ds.afterOpen = rec("afterOpen");
        ds.beforeClose = rec("beforeClose");
        ds.afterClose = rec("afterClose");
        ds.beforeInsert = rec("beforeInsert");
        ds.afterInsert = rec("afterInsert");
        ds.onNewRecord = rec("onNewRecord");
        ds.beforeEdit = rec("beforeEdit");
        ds.afterEdit = rec("afterEdit");
        ds.beforePost = rec("beforePost");
        ds.afterPost = rec("afterPost");
        ds.beforeCancel = rec("beforeCancel");
        ds.afterCancel = rec("afterCancel");
        ds.beforeDelete = rec("beforeDelete");
        ds.afterDelete = rec("afterDelete");
        ds.beforeScroll = rec("beforeScroll");
        ds.afterScroll = rec("afterScroll");
    }
    // Returns what has been logged so far and empties the log, so each comparison sees only the
    // events since the previous take.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
};

// A tickets-like table: number, value of one, their product as a calculated field.
void defineTickets(Dataset &t)
{
    // appendRecord fills fields by position in this order, so {1, 3} sets RecId and nr_tichete and
    // leaves val_tichete null; the required-field test relies on the true flag given to the two
    // counts.
    t.addField({QStringLiteral("RecId"), FieldKind::Integer});
    t.addField({QStringLiteral("nr_tichete"), FieldKind::Integer, 0, true});
    t.addField({QStringLiteral("val_tichete"), FieldKind::Float, 0, true});
    // total gets its value only from onCalcFields, which is why rows pass QVariant() in its slot.
    FieldDef total{QStringLiteral("total"), FieldKind::Float};
    total.calculated = true;
    t.addField(total);
    t.addField({QStringLiteral("tip_tichet"), FieldKind::String, 20});
}

// Reads the stored cells row by row instead of the current record, so the cursor does not move and
// the list shows what is actually kept in the table.
QStringList articles(Dataset &t)
{
    QStringList out;
    for (int r = 0; r < t.recordCount(); ++r)
        out << t.cell(r, t.fieldIndex(QStringLiteral("articol"))).toString();
    return out;
}

// Turns an Error thrown by f into its message so tests can compare exact texts; other exception
// types propagate, and "<no error>" fails any comparison with an expected message.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot; with a locale whose decimal mark is a comma as the
    // default, the conversion rows prove that parsing and formatting use the point.
    void initTestCase()
    {
        // Conversions must not follow the machine's decimal comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void appendRecordRunsInsertEventsThenPost()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        EventLog log;
        log.attach(t);
        QStringList seenInBeforePost;
        // Assigned after attach, so it replaces the recorder and logs its own name; it also
        // captures articol and the state at the moment the post is checked.
        t.beforePost = [&](Dataset &ds) {
            log.events << QStringLiteral("beforePost");
            seenInBeforePost << ds.fieldByName(QStringLiteral("articol")).asString()
                             << QString::number(int(ds.state()));
        };

        // The fourth value lands in proc_tva; cantitate, the fifth field, gets nothing and stays
        // null.
        t.appendRecord({1, QStringLiteral("Paine"), QStringLiteral("Paine"), QStringLiteral("9")});

        // appendRecord behaves like append, setting the values, then post: the scroll events
        // bracket onNewRecord and afterInsert, and the post events come last.
        QCOMPARE(log.take(), (QStringList{"beforeInsert", "beforeScroll", "onNewRecord", "afterInsert",
                                          "afterScroll", "beforePost", "afterPost"}));
        // The state is compared as a number string; beforePost still sees Insert, so the switch to
        // Browse happens only after the handler returns.
        QCOMPARE(seenInBeforePost, (QStringList{"Paine", QString::number(int(Dataset::State::Insert))}));
        QCOMPARE(t.state(), Dataset::State::Browse);
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.fieldByName(QStringLiteral("proc_tva")).asString(), QStringLiteral("9"));
        QVERIFY(t.fieldByName(QStringLiteral("cantitate")).isNull()); // beyond the values given
    }

    void editThenPostStoresTheValueWithEditAndPostEvents()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        t.appendRecord({1, QStringLiteral("Lapte")});
        EventLog log;
        log.attach(t);

        t.edit();
        QCOMPARE(t.state(), Dataset::State::Edit);
        // cantitate holds text, and the stored cell keeps "2.500" exactly as entered, with no
        // number normalisation.
        t.fieldByName(QStringLiteral("cantitate")).setAsString(QStringLiteral("2.500"));
        QVERIFY(t.isModified());
        t.post();

        QCOMPARE(log.take(), (QStringList{"beforeEdit", "afterEdit", "beforePost", "afterPost"}));
        QCOMPARE(t.cell(0, t.fieldIndex(QStringLiteral("cantitate"))).toString(), QStringLiteral("2.500"));
        // The RecId given at append stays 1 through the edit and post.
        QCOMPARE(t.fieldByName(QStringLiteral("RecId")).asInteger(), 1); // an edit keeps the number
    }

    void cancelOfAnEditRestoresTheStoredValues()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        // The two QVariant() entries skip the third and fourth fields, so "1" lands in cantitate.
        t.appendRecord({1, QStringLiteral("Lapte"), QVariant(), QVariant(), QStringLiteral("1")});
        EventLog log;
        log.attach(t);

        t.edit();
        t.fieldByName(QStringLiteral("cantitate")).setAsString(QStringLiteral("7"));
        // Cancel drops the unposted "7" and reloads the stored row, firing only the cancel events
        // after the edit events.
        t.cancel();

        QCOMPARE(log.take(), (QStringList{"beforeEdit", "afterEdit", "beforeCancel", "afterCancel"}));
        QCOMPARE(t.state(), Dataset::State::Browse);
        QCOMPARE(t.fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("1"));
    }

    void cancelOfAnAppendRemovesTheNewRow()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        t.appendRecord({1, QStringLiteral("A")});
        t.appendRecord({2, QStringLiteral("B")});
        t.first();
        // append adds the new row at the end even though the cursor was on the first row, so the
        // count rises to 3 before any post.
        t.append();
        QCOMPARE(t.recordCount(), 3);
        t.fieldByName(QStringLiteral("articol")).setAsString(QStringLiteral("C"));
        t.cancel();

        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(articles(t), (QStringList{"A", "B"}));
        // After the cancel the cursor is on the last remaining row (1), not on row 0 where it was
        // before the append.
        QCOMPARE(t.recNo(), 1);
        QCOMPARE(t.state(), Dataset::State::Browse);
    }

    void deleteRemovesTheCurrentRowAndTheNextBecomesCurrent()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        // A null RecId lets the table number the rows itself.
        for (const char *a : {"A", "B", "C"})
            t.appendRecord({QVariant(), QString::fromLatin1(a)});
        // The move happens before attach, so its scroll events do not reach the log.
        t.moveTo(1);
        EventLog log;
        log.attach(t);

        t.deleteRecord();
        // The delete events interleave with the scroll events: beforeDelete, beforeScroll,
        // afterDelete, afterScroll.
        QCOMPARE(log.take(), (QStringList{"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}));
        QCOMPARE(articles(t), (QStringList{"A", "C"}));
        QCOMPARE(t.fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("C"));

        t.deleteRecord(); // the last row: the one before it becomes current
        QCOMPARE(t.fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("A"));
        t.deleteRecord();
        QVERIFY(t.isEmpty());
        // An empty table reports recNo -1 and eof; a further delete throws an Error whose message
        // only has to contain "empty dataset".
        QCOMPARE(t.recNo(), -1);
        QVERIFY(t.eof());
        QCOMPARE(errorOf([&] { t.deleteRecord(); }).contains(QLatin1String("empty dataset")), true);
    }

    void firstNextLoopVisitsEveryRowOnceAndEndsAtEof()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        for (const char *a : {"A", "B", "C"})
            t.appendRecord({QVariant(), QString::fromLatin1(a)});
        EventLog log;
        log.attach(t);

        QStringList seen;
        t.first();
        // eof becomes true only after next() is called on the last row, so the body runs for each
        // of the three rows.
        while (!t.eof()) {
            seen << t.fieldByName(QStringLiteral("articol")).asString();
            t.next();
        }
        QCOMPARE(seen, (QStringList{"A", "B", "C"}));
        QCOMPARE(t.recNo(), 2); // eof stays on the last row
        QCOMPARE(log.take().count(QStringLiteral("afterScroll")), 4); // first, 2 moves, next at the end

        // first() clears eof and sets bof, so a second loop can run over the same rows.
        t.first();
        QVERIFY(!t.eof());
        QVERIFY(t.bof());
        QCOMPARE(t.recNo(), 0);
    }

    void firstNextLoopOnAnEmptyTableDoesNotRun()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        // On an empty table first() sets eof at once, so a while-not-eof loop body never runs.
        t.first();
        QVERIFY(t.eof());
        QCOMPARE(t.recNo(), -1);
    }

    void movingToAnotherRowPostsAPendingEditFirst()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        t.appendRecord({1, QStringLiteral("A")});
        t.appendRecord({2, QStringLiteral("B")});
        t.first();
        // The edit on row 0 is left pending when the cursor is asked to move.
        t.edit();
        t.fieldByName(QStringLiteral("pret")).setAsString(QStringLiteral("3.00"));
        EventLog log;
        log.attach(t);

        t.next();
        // The implicit post finishes before the move starts, and the new price is already in row
        // 0's stored cell.
        QCOMPARE(log.take(), (QStringList{"beforePost", "afterPost", "beforeScroll", "afterScroll"}));
        QCOMPARE(t.cell(0, t.fieldIndex(QStringLiteral("pret"))).toString(), QStringLiteral("3.00"));
        QCOMPARE(t.recNo(), 1);
    }

    // Rows are Apa, Paine, Lapte at recNo 0, 1, 2, with RecIds numbered 1, 2, 3 in that order;
    // matching is exact and case-sensitive on values but not on field names.
    void locate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("row"); // -1: not found, the current row stays

        QTest::newRow("exact text") << "articol" << QVariant("Paine") << 1;
        QTest::newRow("other case is another text") << "articol" << QVariant("paine") << -1;
        QTest::newRow("prefix is not a match") << "articol" << QVariant("Pai") << -1;
        // The text "3" is converted for the integer field and matches RecId 3, which is Lapte at
        // row 2.
        QTest::newRow("number given as text") << "RecId" << QVariant("3") << 2;
        QTest::newRow("number") << "RecId" << QVariant(2) << 1;
        // A text that cannot be converted is simply not found; the row expects locate to return
        // false with no exception.
        QTest::newRow("text that is no number") << "RecId" << QVariant("x") << -1;
        QTest::newRow("field name in other case") << "ARTICOL" << QVariant("Lapte") << 2;
    }

    void locate()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, row);
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        for (const char *a : {"Apa", "Paine", "Lapte"})
            t.appendRecord({QVariant(), QString::fromLatin1(a)});
        t.first();

        // locate returns whether it found a row; on a miss the cursor stays on row 0, where
        // first() left it.
        QCOMPARE(t.locate(field, value), row >= 0);
        QCOMPARE(t.recNo(), row >= 0 ? row : 0);
    }

    void exceptionInBeforePostRefusesThePostAndKeepsTheEnteredValues()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        t.appendRecord({1, QStringLiteral("A"), QVariant(), QVariant(), QStringLiteral("1")});
        bool refuse = true;
        int afterPosts = 0;
        // Reading cantitate as a float throws a conversion error for text that is no number, and
        // that exception refuses the post.
        t.beforePost = [&](Dataset &ds) {
            if (refuse)
                (void)ds.fieldByName(QStringLiteral("cantitate")).asFloat();
        };
        // Counts only posts that go through, so neither refused attempt is counted.
        t.afterPost = [&](Dataset &) { ++afterPosts; };

        // An append that is refused stays in insert with its values.
        QCOMPARE(errorOf([&] { t.appendRecord({2, QStringLiteral("B"), QVariant(), QVariant(), QStringLiteral("x")}); }),
                 QStringLiteral("'x' is not a valid floating point value"));
        // After a refused append the dataset stays in Insert, and the current record still shows
        // the entered values.
        QCOMPARE(t.state(), Dataset::State::Insert);
        QCOMPARE(t.fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("B"));
        QCOMPARE(t.fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("x"));
        QCOMPARE(afterPosts, 0);
        // Cancel drops the refused new row, leaving only the first one.
        t.cancel();
        QCOMPARE(t.recordCount(), 1);

        // An edit that is refused stays in edit; the stored row keeps its old value.
        t.edit();
        // This entry is accepted as text; only the read in beforePost rejects it.
        t.fieldByName(QStringLiteral("cantitate")).setAsString(QStringLiteral("abc"));
        QVERIFY_THROWS_EXCEPTION(ConversionError, t.post());
        QCOMPARE(t.state(), Dataset::State::Edit);
        // While still in Edit the field shows the refused text, not the stored "1".
        QCOMPARE(t.fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("abc"));
        t.fieldByName(QStringLiteral("cantitate")).setAsString(QStringLiteral("4"));
        t.post();
        QCOMPARE(t.state(), Dataset::State::Browse);
        QCOMPARE(t.fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("4"));
        // One post in all: the refused append and the refused edit never reached afterPost.
        QCOMPARE(afterPosts, 1);
    }

    void requiredFieldWithoutValueRefusesThePost()
    {
        MemTable t;
        defineTickets(t);
        t.open();
        // val_tichete is required and was left null, so the post is refused with its name; the row
        // stays in Insert, ready for the missing value.
        QCOMPARE(errorOf([&] { t.appendRecord({1, 3}); }), QStringLiteral("Field 'val_tichete' must have a value"));
        QCOMPARE(t.state(), Dataset::State::Insert);
        t.fieldByName(QStringLiteral("val_tichete")).setAsFloat(10.5);
        t.post();
        QCOMPARE(t.recordCount(), 1);
    }

    // edit() on an empty table starts an insert instead, firing insert events and no beforeEdit.
    void editOnAnEmptyTableInserts()
    {
        MemTable t;
        fixtures::defineConnection(t);
        t.open();
        EventLog log;
        log.attach(t);
        t.edit();
        QCOMPARE(t.state(), Dataset::State::Insert);
        QVERIFY(!log.events.contains(QStringLiteral("beforeEdit")));
        QVERIFY(log.events.contains(QStringLiteral("beforeInsert")));
        t.fieldByName(QStringLiteral("ip")).setAsString(QStringLiteral("10.0.0.1"));
        t.post();
        QCOMPARE(t.recordCount(), 1);
    }

    // close() drops all rows and resets the numbering counter; first() on a closed table throws an
    // Error.
    void closeAndOpenEmptyAMemTableAndRestartItsNumbers()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        t.appendRecord({QVariant(), QStringLiteral("A")});
        t.appendRecord({QVariant(), QStringLiteral("B")});
        // Two rows numbered by the table leave the highest RecId at 2.
        QCOMPARE(t.lastRecId(), 2);
        t.close();
        QVERIFY(!t.isActive());
        QCOMPARE(t.recordCount(), 0);
        QVERIFY_THROWS_EXCEPTION(Error, t.first());
        t.open();
        QVERIFY(t.isEmpty());
        t.appendRecord({QVariant(), QStringLiteral("C")});
        // After reopening, numbering restarts at 1.
        QCOMPARE(t.fieldByName(QStringLiteral("RecId")).asInteger(), 1);
    }

    // disableControls nests: two disables need two enables before any signal reaches views.
    void disabledControlsHearNothingUntilTheLastEnable()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        QSignalSpy inserted(&t, &Dataset::rowInserted);
        QSignalSpy changed(&t, &Dataset::rowChanged);
        QSignalSpy current(&t, &Dataset::currentRowChanged);
        QSignalSpy reset(&t, &Dataset::layoutReset);
        int afterPosts = 0;
        t.afterPost = [&](Dataset &) { ++afterPosts; };

        t.disableControls();
        t.disableControls();
        t.appendRecord({QVariant(), QStringLiteral("A")});
        t.appendRecord({QVariant(), QStringLiteral("B")});
        t.first();
        // The first enable only lowers the count, so the table is still disabled and no signal has
        // been emitted.
        t.enableControls();
        QVERIFY(t.controlsDisabled());
        QCOMPARE(inserted.count() + changed.count() + current.count() + reset.count(), 0);
        QCOMPARE(afterPosts, 2); // the table's own rules still run

        // The last enable emits a single layoutReset and a single currentRowChanged for the
        // current row (0 after first()) instead of replaying each change.
        t.enableControls();
        QVERIFY(!t.controlsDisabled());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.at(0).at(0).toInt(), 0);

        // With controls enabled again, each append emits rowInserted.
        t.appendRecord({QVariant(), QStringLiteral("C")});
        QCOMPARE(inserted.count(), 1);
    }

    void calculatedFieldFollowsTheRowBeingEdited()
    {
        MemTable t;
        defineTickets(t);
        int calls = 0;
        // Set before open; total is nr_tichete times val_tichete, or null when either is null.
        t.onCalcFields = [&](Dataset &ds) {
            ++calls;
            Field n = ds.fieldByName(QStringLiteral("nr_tichete"));
            Field v = ds.fieldByName(QStringLiteral("val_tichete"));
            if (n.isNull() || v.isNull())
                ds.fieldByName(QStringLiteral("total")).setNull();
            else
                ds.fieldByName(QStringLiteral("total")).setAsFloat(n.asInteger() * v.asFloat());
        };
        t.open();
        // 3 × 10.5 gives 31.5 as soon as the row is posted.
        t.appendRecord({QVariant(), 3, 10.5, QVariant(), QStringLiteral("Masa")});
        QCOMPARE(t.fieldByName(QStringLiteral("total")).asFloat(), 31.5);

        t.edit();
        t.fieldByName(QStringLiteral("nr_tichete")).setAsInteger(2);
        // Changing nr_tichete during the edit recalculates at once: 2 × 10.5 = 21.0, before any
        // post.
        QCOMPARE(t.fieldByName(QStringLiteral("total")).asFloat(), 21.0); // before the post
        QVERIFY(t.isModified());
        t.cancel();
        // Cancel restores the stored count and recalculates total back to 31.5.
        QCOMPARE(t.fieldByName(QStringLiteral("total")).asFloat(), 31.5);
        QVERIFY(calls > 0);
    }

    // When fails is true, the asString column holds the expected error text instead of a value.
    void fieldConversions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QString>("asString"); // or the error text
        QTest::addColumn<bool>("fails");

        const int str = int(FieldKind::String), flt = int(FieldKind::Float), i32 = int(FieldKind::Integer);
        QTest::newRow("text takes a number in general form") << str << 20 << QVariant(12.5) << "12.5" << false;
        // In double arithmetic 0.1 + 0.2 is 0.30000000000000004; formatting with 15 significant
        // digits gives "0.3".
        QTest::newRow("text takes a sum with 15 digits") << str << 20 << QVariant(0.1 + 0.2) << "0.3" << false;
        // A size-3 text field keeps only the first three characters.
        QTest::newRow("text is cut to its size") << str << 3 << QVariant("abcdef") << "abc" << false;
        QTest::newRow("float from text with point") << flt << 0 << QVariant("12.5") << "12.5" << false;
        QTest::newRow("float from text with blanks") << flt << 0 << QVariant(" 3 ") << "3" << false;
        // The comma is refused even though the default locale uses a decimal comma.
        QTest::newRow("float from text with comma")
            << flt << 0 << QVariant("12,5") << "'12,5' is not a valid floating point value" << true;
        QTest::newRow("float from letters")
            << flt << 0 << QVariant("abc") << "'abc' is not a valid floating point value" << true;
        QTest::newRow("float from empty text")
            << flt << 0 << QVariant("") << "'' is not a valid floating point value" << true;
        // 11.500000000000002 has seventeen significant digits; rounding to 15 shows "11.5".
        QTest::newRow("float shows 15 digits") << flt << 0 << QVariant(11.500000000000002) << "11.5" << false;
        QTest::newRow("integer from text") << i32 << 0 << QVariant("-42") << "-42" << false;
        QTest::newRow("integer from decimal text")
            << i32 << 0 << QVariant("12.5") << "'12.5' is not a valid integer value" << true;
        // 2147483648 is one more than the largest 32-bit integer, so it is refused instead of
        // wrapping.
        QTest::newRow("integer beyond 32 bits")
            << i32 << 0 << QVariant("2147483648") << "'2147483648' is not a valid integer value" << true;
    }

    void fieldConversions()
    {
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(QVariant, input);
        QFETCH(QString, asString);
        QFETCH(bool, fails);
        MemTable t;
        // The field has only a name, a kind and a size; numeric kinds get size 0.
        t.addField({QStringLiteral("f"), FieldKind(kind), size});
        t.open();
        // append puts the table into Insert, so the field can take a value.
        t.append();
        Field f = t.fieldByName(QStringLiteral("f"));
        if (fails) {
            QCOMPARE(errorOf([&] { f.setValue(input); }), asString);
            QVERIFY(f.isNull()); // a refused value leaves the field as it was
            return;
        }
        f.setValue(input);
        QCOMPARE(f.asString(), asString);
    }

    // cantitate holds text; reading it as a float must parse with the point, whatever the default
    // locale.
    void textFieldReadAsNumberUsesThePoint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("error");
        QTest::newRow("decimal") << "2.500" << 2.5 << QString();
        QTest::newRow("negative") << "-1" << -1.0 << QString();
        // The number column is unused when an error is expected.
        QTest::newRow("comma") << "2,5" << 0.0 << "'2,5' is not a valid floating point value";
        QTest::newRow("empty") << "" << 0.0 << "'' is not a valid floating point value";
    }

    void textFieldReadAsNumberUsesThePoint()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(QString, error);
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        t.appendRecord({1, QStringLiteral("A"), QVariant(), QVariant(), text});
        Field f = t.fieldByName(QStringLiteral("cantitate"));
        if (error.isEmpty())
            QCOMPARE(f.asFloat(), number);
        else
            QCOMPARE(errorOf([&] { (void)f.asFloat(); }), error);
    }

    // A null proposal asks the table to choose the RecId; the given column lists the numbers
    // actually assigned, in order.
    void recIdNumbering_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QVariantList>("proposed");
        QTest::addColumn<QList<int>>("given");

        const int keep = int(MemTable::RecIdRule::KeepGiven), running = int(MemTable::RecIdRule::Running);
        const QVariant none;
        // KeepGiven: 5 is kept, the null gets 5+1 = 6, 3 is kept though it is lower, and the last
        // null gets 6+1 = 7.
        QTest::newRow("receipt: given numbers kept, others follow the highest")
            << keep << QVariantList{5, none, 3, none} << QList<int>{5, 6, 3, 7};
        // KeepGiven also accepts a number that is already used.
        QTest::newRow("receipt: a repeated number is kept")
            << keep << QVariantList{1, 1} << QList<int>{1, 1};
        // Running: 5 is kept, the null gets 6, 3 is not above 6 so it gets 7, and 7 is not above 7
        // so it gets 8.
        QTest::newRow("order: a number at or below the highest gets the next")
            << running << QVariantList{5, none, 3, 7} << QList<int>{5, 6, 7, 8};
        // Running: the nulls get 1 and 2, 10 is above 2 and is kept, and the next null follows it
        // with 11.
        QTest::newRow("order: a number above the highest is kept")
            << running << QVariantList{none, none, 10, none} << QList<int>{1, 2, 10, 11};
    }

    void recIdNumbering()
    {
        QFETCH(int, rule);
        QFETCH(QVariantList, proposed);
        QFETCH(QList<int>, given);
        MemTable t;
        // The rule is set before the fields are defined and the table opened.
        t.setRecIdRule(MemTable::RecIdRule(rule));
        fixtures::defineOrderLines(t);
        t.open();
        QList<int> got;
        for (const QVariant &p : proposed) {
            // The proposal goes into RecId, the first field; "x" fills the second.
            t.appendRecord({p, QStringLiteral("x")});
            got << t.fieldByName(QStringLiteral("RecId")).asInteger();
        }
        QCOMPARE(got, given);
    }

    void lineNumbersStopAtTheLargest32BitNumber()
    {
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        // 2147483647 is the largest 32-bit integer, so the next automatic number has no room to
        // grow.
        t.appendRecord({2147483647, QStringLiteral("A")});
        t.appendRecord({QVariant(), QStringLiteral("B")});
        // The second row also gets 2147483647 instead of overflowing, and the counter stays there.
        QCOMPARE(t.fieldByName(QStringLiteral("RecId")).asInteger(), 2147483647);
        QCOMPARE(t.lastRecId(), 2147483647);
    }

    void orderLinesNeverReuseTheNumberOfADeletedLine()
    {
        MemTable t;
        t.setRecIdRule(MemTable::RecIdRule::Running);
        fixtures::defineOrderLines(t);
        t.open();
        for (int i = 1; i <= 3; ++i)
            t.appendRecord({t.recordCount() + 1, QStringLiteral("x")});
        t.last();
        t.deleteRecord();
        // Running compares against the highest number ever assigned, which is still 3 after the
        // delete, so the proposed 3 becomes 4.
        t.appendRecord({t.recordCount() + 1, QStringLiteral("y")}); // proposes 3 again
        QCOMPARE(t.fieldByName(QStringLiteral("RecId")).asInteger(), 4);
    }
};

// Runs the tests under a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// defined in this file.
QTEST_GUILESS_MAIN(TestDataset)
#include "test_dataset.moc"
