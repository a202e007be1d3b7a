// The in-memory table's text form, as an order's lines are stored in its document
// row and read back into the order or into the receipt.

#include "memtable.h"
#include "tablefixtures.h"

#include <QLocale>
#include <QtTest>

namespace {

// The header the text form writes for the order-line fields: each stored field name in definition
// order, joined by TAB and ended by CR LF; RecId is absent, and an empty table writes exactly this
// line.
const QString kHeader = QStringLiteral(
    "articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\ttratare_tva\tpolitica\tvaloare\r\n");

// Gives the order two lines. The first has every field filled. The second mixes nulls, an empty
// string, a price with seventeen significant digits and 0.1 + 0.2, which are written as empty
// items, 12.3456789012346 and 0.3. Each record starts with its RecId, so it holds one value more
// than the header has columns.
void fillOrder(MemTable &t)
{
    t.setRecIdRule(MemTable::RecIdRule::Running);
    fixtures::defineOrderLines(t);
    t.open();
    t.appendRecord({1, QStringLiteral("Paine alba"), QStringLiteral("Paine"), 3.0, 5.0, 10.0, 1.5, QStringLiteral("p"),
                    19.0, QVariant(), QStringLiteral("end_user"), 13.5});
    t.appendRecord({2, QStringLiteral("Lapte"), QVariant(), 2.5, 12.345678901234567, QVariant(), QVariant(),
                    QString(), 9.0, QStringLiteral("taxare inversa"), QStringLiteral("lista"), 0.1 + 0.2});
}

// Runs fromText and returns the Error message, or an empty string when nothing is thrown. A test
// can then check both success and the rows a failing read kept in the same way.
QString readError(MemTable &t, const QString &text)
{
    try {
        t.fromText(text);
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

// Lists one column through fixtures::describe, which names the kind of each value as well as the
// value (as in int:1 or null), so a test sees whether a field came back as a string, a number or
// nothing.
QStringList column(Dataset &t, const QString &name)
{
    QStringList out;
    const int c = t.fieldIndex(name);
    for (int r = 0; r < t.recordCount(); ++r)
        out << fixtures::describe(t.cell(r, c));
    return out;
}

} // namespace

class TestTextForm : public QObject
{
    Q_OBJECT

private slots:
    // A German default writes and reads 1,5 for one and a half; it stays set for every slot, so
    // each expected text with a decimal point shows that the text form ignores it.
    void initTestCase()
    {
        // The stored text must not follow the machine's decimal comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // Null and the empty string both become an empty item, and whole numbers lose their decimals
    // (3.0 gives 3). Doubles keep at most fifteen significant digits, so 0.1 + 0.2 is written as
    // 0.3.
    void orderLinesAreWrittenAsTabbedLinesEndingCrLf()
    {
        MemTable t;
        fillOrder(t);
        QCOMPARE(t.toText(),
                 kHeader
                     + QStringLiteral("Paine alba\tPaine\t3\t5\t10\t1.5\tp\t19\t\tend_user\t13.5\r\n")
                     + QStringLiteral("Lapte\t\t2.5\t12.3456789012346\t\t\t\t9\ttaxare inversa\tlista\t0.3\r\n"));
    }

    void emptyTableGivesTheHeaderLineOnly()
    {
        MemTable t;
        fixtures::defineOrderLines(t);
        t.open();
        QCOMPARE(t.toText(), kHeader);
    }

    // Only a and n reach the text: RecId, the memo nota and the calculated calc are dropped from
    // both the header and the row, and the LargeInt -7 is written as plain digits.
    void recIdLongTextAndCalculatedFieldsAreNotStored()
    {
        MemTable t;
        t.addField({QStringLiteral("RecId"), FieldKind::Integer});
        t.addField({QStringLiteral("a"), FieldKind::String, 10});
        t.addField({QStringLiteral("nota"), FieldKind::Memo});
        FieldDef calc{QStringLiteral("calc"), FieldKind::Float};
        calc.calculated = true;
        t.addField(calc);
        t.addField({QStringLiteral("n"), FieldKind::LargeInt});
        t.open();
        t.appendRecord({5, QStringLiteral("x"), QStringLiteral("long"), QVariant(), -7});
        QCOMPARE(t.toText(), QStringLiteral("a\tn\r\nx\t-7\r\n"));
    }

    // column is the value's index in the record, where 0 is RecId, so 1 is articol and 10 is
    // politica; name is the field the error must mention.
    void valueHoldingTabCrOrLfIsRefusedNamingItsColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("TAB in the name") << 1 << "Cafea \"Espresso\"\tboabe vrac" << "articol";
        QTest::newRow("CR in the short name") << 2 << "Cafea\rboabe" << "den_scurta";
        QTest::newRow("LF in the VAT treatment") << 9 << "TVA\n" << "tratare_tva";
        QTest::newRow("CR LF in the policy") << 10 << "end\r\nuser" << "politica";
    }

    void valueHoldingTabCrOrLfIsRefusedNamingItsColumn()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(QString, name);
        MemTable t;
        fillOrder(t);
        // The third line starts with four values and is padded with nulls up to the tested index,
        // so every other field stays empty.
        QVariantList row{3, QStringLiteral("Apa"), QStringLiteral("Apa"), 1.0};
        while (row.size() <= column)
            row.append(QVariant());
        row[column] = value;
        t.appendRecord(row);
        // Confirms that the data row's index and name agree before the write is tried.
        QCOMPARE(t.fieldDef(column).name, name);
        try {
            // toText must throw rather than return; if it returns, QFAIL shows what was written.
            const QString text = t.toText();
            QFAIL(qPrintable(QStringLiteral("written: ") + text));
        } catch (const Error &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Field '%1' holds a TAB, CR or LF, which the text form cannot carry").arg(name));
        }
    }

    // Quotes, semicolons, commas, blanks at both ends and Romanian letters are written as they
    // stand, with no quoting. Reading the text back keeps the outer blanks, and writing it again
    // gives the same text.
    void ordinaryTextsAreWrittenAsTheyAre()
    {
        MemTable t;
        fixtures::defineOrderLines(t);
        t.open();
        const QString name = QStringLiteral(" Ceai \"Tei\"; menta 'verde' ă ş ţ Ș Ț, 1,5g  ");
        t.appendRecord({1, name, QStringLiteral("Ceai; ă"), 1.0, 2.5, QVariant(), QVariant(), QString(), 9.0,
                        QStringLiteral("TVA 9%"), QStringLiteral("end_user"), 2.5});
        const QString text = t.toText();
        QCOMPARE(text, kHeader + name + QStringLiteral("\tCeai; ă\t1\t2.5\t\t\t\t9\tTVA 9%\tend_user\t2.5\r\n"));

        MemTable back;
        fixtures::defineOrderLines(back);
        back.fromText(text);
        QCOMPARE(back.fieldByName(QStringLiteral("articol")).asString(), name);
        QCOMPARE(back.toText(), text);
    }

    // A third line with a negative quantity and zero discounts is added. The text is then read
    // into a fresh table with running RecIds and must be written again unchanged.
    void orderLinesReadBackAsWritten()
    {
        MemTable t;
        fillOrder(t);
        t.appendRecord({3, QStringLiteral("Apa"), QStringLiteral("Apa"), -1.0, 2.0, 0.0, 0.0, QStringLiteral("v"),
                        19.0, QVariant(), QStringLiteral("end_user"), -2.0});
        MemTable back;
        fixtures::defineOrderLines(back);
        back.setRecIdRule(MemTable::RecIdRule::Running);
        back.fromText(t.toText());
        QCOMPARE(back.toText(), t.toText());
        QCOMPARE(column(back, QStringLiteral("RecId")), (QStringList{"int:1", "int:2", "int:3"}));
        // An empty item reads back as null, while a written 0 reads back as a double zero, so the
        // two stay apart.
        QCOMPARE(column(back, QStringLiteral("proc_disc")), (QStringList{"double:10(4024000000000000)", "null",
                                                                        "double:0(0000000000000000)"}));
        // After reading, the first line is current.
        QCOMPARE(back.recNo(), 0);
        // The RecId passed is 3 + 1 = 4, and the current record after the append then reads 4.
        back.appendRecord({back.recordCount() + 1, QStringLiteral("Sare")});
        QCOMPARE(back.fieldByName(QStringLiteral("RecId")).asInteger(), 4);
    }

    // Header names match fields without regard to case and in any order. The unknown column
    // Necunoscut is skipped, the 99 in the RecId column is not taken, fields missing from the
    // header stay null, and the earlier line old is replaced.
    void readingMatchesColumnsByNameIgnoringCase()
    {
        MemTable t;
        fixtures::defineOrderLines(t);
        t.open();
        t.appendRecord({1, QStringLiteral("old")});
        const QString text = QStringLiteral("VALOARE\tNecunoscut\tArticol\tRecId\tcantitate\r\n"
                                            "13.5\tz\tPaine\t99\t3\r\n"
                                            "\t\tApa\t\t\r\n");
        QCOMPARE(readError(t, text), QString());
        // Empty items in the second line read as null, not as empty strings or zero.
        QCOMPARE(fixtures::describeRows(t),
                 (QStringList{"int:1 | QString:Paine | null | double:3(4008000000000000) | null | null | null | null | "
                              "null | null | null | double:13.5(402b000000000000)",
                              "int:2 | QString:Apa | null | null | null | null | null | null | null | null | null | null"}));
    }

    // The order's text is read into receipt lines whose fields have other kinds. Each item goes to
    // the receipt field of the same name: cantitate, pret and proc_tva keep their written text as
    // strings, while valoare is parsed back into a double.
    void orderTextFillsTheReceiptLinesThroughTheirOwnKinds()
    {
        MemTable order;
        fillOrder(order);
        MemTable receipt;
        fixtures::defineReceiptLines(receipt);
        receipt.open();
        receipt.appendRecord({1, QStringLiteral("was on the receipt")});
        int events = 0;
        // One counter serves all three hooks; it stays at zero only if fromText fills rows without
        // firing any of them.
        receipt.beforePost = receipt.afterPost = receipt.onNewRecord = [&](Dataset &) { ++events; };

        receipt.fromText(order.toText());

        QCOMPARE(events, 0);
        QCOMPARE(receipt.recordCount(), 2);
        QCOMPARE(column(receipt, QStringLiteral("cantitate")), (QStringList{"QString:3", "QString:2.5"}));
        QCOMPARE(column(receipt, QStringLiteral("pret")), (QStringList{"QString:5", "QString:12.3456789012346"}));
        QCOMPARE(column(receipt, QStringLiteral("proc_tva")), (QStringList{"QString:19", "QString:9"}));
        QCOMPARE(column(receipt, QStringLiteral("disc_val")), (QStringList{"null", "null"})); // val_disc has no namesake
        // The written 0.3 reads back as the double nearest 0.3, not as the stored sum 0.1 + 0.2.
        QCOMPARE(column(receipt, QStringLiteral("valoare")),
                 (QStringList{"double:13.5(402b000000000000)", "double:0.29999999999999999(3fd3333333333333)"}));
        // The earlier receipt line is gone, and RecIds restart at 1.
        QCOMPARE(column(receipt, QStringLiteral("RecId")), (QStringList{"int:1", "int:2"}));
        QCOMPARE(receipt.recNo(), 0);
    }

    // Each text holds one line that cannot be read under a two-column header; articles lists the
    // lines that must still be loaded. With a lone LF, A, 1, LF, B, 2 forms one line of three
    // items, which is too many, so nothing is loaded.
    void unreadableLinesAreSkippedAndReportedAfterTheRest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("articles");

        const QString head = QStringLiteral("articol\tcantitate\r\n");
        QTest::newRow("too few items") << head + "A\t1\r\nB\r\nC\t3\r\n" << QStringList{"A", "C"};
        QTest::newRow("too many items") << head + "A\t1\t\r\nB\t2\r\n" << QStringList{"B"};
        QTest::newRow("number that does not convert") << head + "A\t1\r\nB\tdoi\r\nC\t3\r\n" << QStringList{"A", "C"};
        QTest::newRow("decimal comma") << head + "A\t1,5\r\nB\t2\r\n" << QStringList{"B"};
        QTest::newRow("stray empty line") << head + "A\t1\r\n\r\nC\t3\r\n" << QStringList{"A", "C"};
        QTest::newRow("lone LF does not end a line") << head + "A\t1\nB\t2\r\n" << QStringList{};
    }

    // The read throws only after the whole text, so good lines before and after a bad one are
    // kept. The current record is the first kept line, or -1 when none was kept.
    void unreadableLinesAreSkippedAndReportedAfterTheRest()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, articles);
        MemTable t;
        fixtures::defineOrderLines(t);
        QCOMPARE(readError(t, text), QStringLiteral("Invalid stream format"));
        QStringList got;
        for (int r = 0; r < t.recordCount(); ++r)
            got << t.cell(r, t.fieldIndex(QStringLiteral("articol"))).toString();
        QCOMPARE(got, articles);
        QCOMPARE(t.recNo(), articles.isEmpty() ? -1 : 0);
    }

    // Under a one-column header an empty line is one empty item, so it loads as a line with a null
    // articol, unlike the stray empty line refused under two columns.
    void emptyLineIsARowWhenTheHeaderHasOneColumn()
    {
        MemTable t;
        fixtures::defineOrderLines(t);
        QCOMPARE(readError(t, QStringLiteral("articol\r\nA\r\n\r\nB\r\n")), QString());
        QCOMPARE(column(t, QStringLiteral("articol")), (QStringList{"QString:A", "null", "QString:B"}));
    }

    // Text that ends without CR LF still yields its last line.
    void lastLineWithoutCrLfIsStillALine()
    {
        MemTable t;
        fixtures::defineOrderLines(t);
        QCOMPARE(readError(t, QStringLiteral("articol\tcantitate\r\nA\t1\r\nB\t2")), QString());
        QCOMPARE(column(t, QStringLiteral("articol")), (QStringList{"QString:A", "QString:B"}));
    }

    // A header with no lines after it, with or without the closing CR LF, or a lone empty line
    // must each empty the table.
    void headerOnlyEmptiesTheTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("header with CR LF") << kHeader;
        QTest::newRow("header without CR LF") << kHeader.chopped(2);
        QTest::newRow("one empty line") << QStringLiteral("\r\n");
    }

    // The emptied table stays open in Browse with no current record.
    void headerOnlyEmptiesTheTable()
    {
        QFETCH(QString, text);
        MemTable t;
        fillOrder(t);
        QCOMPARE(readError(t, text), QString());
        QVERIFY(t.isEmpty());
        QCOMPARE(t.recNo(), -1);
        QCOMPARE(t.state(), Dataset::State::Browse);
    }

    // Empty text counts as no header at all: the rows, their values and the current record moved
    // to 1 stay as they were, and a table never opened stays closed.
    void emptyTextLeavesTheTableAsItWas()
    {
        MemTable t;
        fillOrder(t);
        t.moveTo(1);
        const QStringList before = fixtures::snapshot(t);
        QCOMPARE(readError(t, QString()), QString());
        QCOMPARE(fixtures::snapshot(t), before);

        MemTable closed;
        fixtures::defineOrderLines(closed);
        closed.fromText(QString());
        QVERIFY(!closed.isActive());
    }
};

QTEST_GUILESS_MAIN(TestTextForm)
#include "test_textform.moc"
