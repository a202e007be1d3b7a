// The in-memory table's binary file form: byte for byte as the connection file and
// the cancelled-receipt file need it, and a reader that refuses damaged files
// without touching the table.

#include "codepage1250.h"
#include "memtable.h"
#include "tablefixtures.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); } // blanks are skipped
// A single zero byte. A string literal with an embedded zero would end at that zero, so each
// name's terminator is appended this way.
QByteArray zero() { return QByteArray(1, '\0'); }

// The connection file's header and field list, from the layout.
QByteArray connectionHeader()
{
    // Layout: the "Ver" signature, the version as an 8-byte little-endian double, and a 4-byte
    // field count. Then, for each field, a 4-byte size, a 2-byte type code and a 2-byte name
    // length that counts the terminating zero, followed by the name. For example, "ip" plus its
    // zero gives a length of 3.
    return QByteArray("Ver")
         + hex("8f c2 f5 28 5c 8f fe 3f")                             // 1.91, IEEE double
         + hex("04 00 00 00")                                         // 4 fields
         + hex("64 00 00 00  01 00  03 00") + "ip" + zero()           // size 100, text
         + hex("04 00 00 00  03 00  05 00") + "port" + zero()         // size 4, integer
         + hex("64 00 00 00  01 00  0a 00") + "baza_date" + zero()
         + hex("64 00 00 00  01 00  0b 00") + "utilizator" + zero();
}

// ip "127.0.0.1", port 5432, baza_date "casapos", utilizator "casier1".
QByteArray connectionRecord()
{
    // Each value starts with a presence byte, 01 for a value. Text then has a 4-byte length and
    // that many bytes with no terminator, so ip's length is 9 for 127.0.0.1. The integer port is
    // just its four bytes.
    return hex("01 09 00 00 00") + "127.0.0.1"
         + hex("01 38 15 00 00")
         + hex("01 07 00 00 00") + "casapos"
         + hex("01 07 00 00 00") + "casier1";
}

// ip "h", port null (its four bytes still there), baza_date and utilizator null.
QByteArray connectionRecordWithNulls()
{
    // A null text field is the single byte 00 with no length after it, so records with nulls are
    // shorter than records with values.
    return hex("01 01 00 00 00") + "h"
         + hex("00 00 00 00 00")
         + hex("00")
         + hex("00");
}

QByteArray connectionFile() { return connectionHeader() + connectionRecord(); }

// A failed check records the failure and returns from this helper only; the calling test then
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as the text <missing>, so a comparison fails with a readable value
    // instead of an empty array.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// A table in the middle of its life: two rows, the second current, in edit.
void fillConnection(MemTable &t)
{
    fixtures::defineConnection(t);
    t.open();
    t.appendRecord({QStringLiteral("10.0.0.1"), 5433, QStringLiteral("magazin"), QStringLiteral("ion")});
    t.appendRecord({QStringLiteral("10.0.0.2"), 5434, QStringLiteral("depozit"), QStringLiteral("ana")});
    t.moveTo(1);
    // The edit is left unposted, so a snapshot of this table also covers the edit state and the
    // pending value that a refused load must not disturb.
    t.edit();
    t.fieldByName(QStringLiteral("utilizator")).setAsString(QStringLiteral("maria"));
}

// Every field kind, its size where it has one.
void defineAllKinds(MemTable &t)
{
    t.addField({QStringLiteral("b"), FieldKind::Boolean});
    t.addField({QStringLiteral("n"), FieldKind::LargeInt});
    t.addField({QStringLiteral("c"), FieldKind::Currency});
    t.addField({QStringLiteral("x"), FieldKind::Numeric, 10});
    t.addField({QStringLiteral("d"), FieldKind::Date});
    t.addField({QStringLiteral("t"), FieldKind::Time});
    t.addField({QStringLiteral("dt"), FieldKind::DateTime});
    t.addField({QStringLiteral("m"), FieldKind::Memo});
    t.addField({QStringLiteral("w"), FieldKind::WideString, 5});
}

// Returns the thrown Error's message, or <loaded> when fromBinary returns normally. One comparison
// therefore checks both that a load failed and why.
QString loadError(MemTable &t, const QByteArray &bytes)
{
    try {
        t.fromBinary(bytes);
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<loaded>");
}

} // namespace

class TestBinaryForm : public QObject
{
    Q_OBJECT

private slots:
    // Follows the login's save path: edit on an empty table, text setters for every field
    // including the integer port, and a save that has to post first. The final check makes sure no
    // temporary or backup file is left beside the target.
    void connectionFileIsWrittenByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prmConectare.txt"));
        MemTable t;
        fixtures::defineConnection(t);
        t.open();
        t.edit(); // the login's way: edit on the empty table appends
        t.fieldByName(QStringLiteral("ip")).setAsString(QStringLiteral("127.0.0.1"));
        // The port is set as text. The written bytes match the integer record only if the setter
        // converts "5432" to the integer 5432.
        t.fieldByName(QStringLiteral("port")).setAsString(QStringLiteral("5432"));
        t.fieldByName(QStringLiteral("baza_date")).setAsString(QStringLiteral("casapos"));
        t.fieldByName(QStringLiteral("utilizator")).setAsString(QStringLiteral("casier1"));

        t.saveToBinaryFile(path); // posts the pending record first

        QCOMPARE(readFile(path), connectionFile());
        // Browse state with one record shows that the save posted the pending row rather than
        // writing it and leaving the edit open.
        QCOMPARE(t.state(), Dataset::State::Browse);
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("prmConectare.txt")});
    }

    void nullsAreWrittenAsTheLayoutSays()
    {
        MemTable t;
        fixtures::defineConnection(t);
        t.open();
        t.appendRecord({QStringLiteral("127.0.0.1"), 5432, QStringLiteral("casapos"), QStringLiteral("casier1")});
        // A positional list shorter than the field count leaves the remaining fields null, which
        // gives the record described by connectionRecordWithNulls.
        t.appendRecord({QStringLiteral("h")});
        QCOMPARE(t.toBinary(), connectionHeader() + connectionRecord() + connectionRecordWithNulls());
    }

    void handBuiltConnectionFileIsReadByFieldName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prmConectare.txt"));
        writeFile(path, connectionHeader() + connectionRecord() + connectionRecordWithNulls());
        MemTable t; // other order, other case, a field the file lacks, none for baza_date
        t.addField({QStringLiteral("UTILIZATOR"), FieldKind::String, 100});
        t.addField({QStringLiteral("Port"), FieldKind::Integer});
        t.addField({QStringLiteral("extra"), FieldKind::String, 10});
        t.addField({QStringLiteral("ip"), FieldKind::String, 100});

        t.loadFromBinaryFile(path);

        QVERIFY(t.isActive());
        // Cells come out in the table's own order: UTILIZATOR, Port, extra, ip. File fields are
        // matched to table fields by name without regard to case; baza_date has no table field and
        // is dropped, and extra has no file field and stays null. The second record's null port
        // reads as null, not zero.
        QCOMPARE(fixtures::describeRows(t),
                 (QStringList{"QString:casier1 | int:5432 | null | QString:127.0.0.1",
                              "null | null | null | QString:h"}));
        // After a load the cursor is on the first record.
        QCOMPARE(t.recNo(), 0);
    }

    void tableWithoutFieldsTakesTheFilesFields()
    {
        // With no fields defined, the load adopts the file's names, kinds and sizes, and writing
        // the table again reproduces the same bytes.
        MemTable t;
        t.fromBinary(connectionFile());
        QCOMPARE(t.fieldCount(), 4);
        QCOMPARE(t.fieldDef(0).name, QStringLiteral("ip"));
        QCOMPARE(t.fieldDef(0).kind, FieldKind::String);
        QCOMPARE(t.fieldDef(0).size, 100);
        QCOMPARE(t.fieldDef(1).name, QStringLiteral("port"));
        QCOMPARE(t.fieldDef(1).kind, FieldKind::Integer);
        QCOMPARE(t.fieldByName(QStringLiteral("port")).asInteger(), 5432);
        QCOMPARE(t.toBinary(), connectionFile());
    }

    void loadReplacesTheRowsWithoutPostEvents()
    {
        MemTable t;
        fillConnection(t);
        int events = 0;
        // One counter is shared by all four hooks, so any post or insert event during the load
        // would make it non-zero.
        t.beforePost = t.afterPost = t.onNewRecord = t.beforeInsert = [&](Dataset &) { ++events; };
        // The pending edit on the second row is dropped, not posted: the count falls to the file's
        // single record, and utilizator holds the file's value.
        t.fromBinary(connectionFile());
        QCOMPARE(events, 0);
        QCOMPARE(t.state(), Dataset::State::Browse);
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.recNo(), 0);
        QCOMPARE(t.fieldByName(QStringLiteral("utilizator")).asString(), QStringLiteral("casier1"));
    }

    void fieldsOfOtherKindsFollowTheLayoutByteForByte()
    {
        MemTable t;
        defineAllKinds(t);
        t.open();
        // The values are chosen so that each kind shows its encoding: a negative large integer, a
        // time with 250 ms, and non-ASCII letters in the memo and the wide string.
        t.appendRecord({true, -2, 1.5, QStringLiteral("12.50"), QDate(2024, 3, 1), QTime(12, 30, 0, 250),
                        QDateTime(QDate(2024, 3, 1), QTime(12, 30)), QStringLiteral("\u0103b"), QStringLiteral("\u0218")});
        // An empty list appends a record whose fields are all null.
        t.appendRecord({});

        // As the comments below show, a boolean takes two bytes, a date a 4-byte day count and a
        // time a 4-byte millisecond count. A date-time takes eight bytes, and numeric text has a
        // 4-byte length. Memo and wide text have a 4-byte count of UTF-16 units followed by two
        // bytes per unit, so the one-letter wide string has count 1 and two bytes.
        const QByteArray expected = QByteArray("Ver") + hex("8f c2 f5 28 5c 8f fe 3f") + hex("09 00 00 00")
            + hex("02 00 00 00  05 00  02 00") + "b" + zero()    // boolean, 2 bytes
            + hex("08 00 00 00  19 00  02 00") + "n" + zero()    // large integer, 8 bytes
            + hex("08 00 00 00  07 00  02 00") + "c" + zero()    // currency, a double
            + hex("0a 00 00 00  08 00  02 00") + "x" + zero()    // numeric, its text
            + hex("04 00 00 00  09 00  02 00") + "d" + zero()    // date, days
            + hex("04 00 00 00  0a 00  02 00") + "t" + zero()    // time, milliseconds
            + hex("08 00 00 00  0b 00  03 00") + "dt" + zero()   // date and time, milliseconds
            + hex("00 00 00 00  10 00  02 00") + "m" + zero()    // memo, UTF-16
            + hex("05 00 00 00  18 00  02 00") + "w" + zero()    // wide text, UTF-16
            // first record
            + hex("01 01 00")
            + hex("01 fe ff ff ff ff ff ff ff")
            + hex("01 00 00 00 00 00 00 f8 3f")
            + hex("01 05 00 00 00") + "12.50"
            + hex("01 28 b1 00 00")                 // 45352 days after 1899-12-30
            + hex("01 3a a6 ae 02")                 // 45000250 ms
            + hex("01 40 05 49 56 90 03 00 00")     // 45352 days and 45000000 ms
            + hex("01 02 00 00 00 03 01 62 00")
            + hex("01 01 00 00 00 18 02")
            // second record: fixed sizes keep their bytes, the others have none
            + hex("00 00 00") + hex("00 00 00 00 00 00 00 00 00") + hex("00 00 00 00 00 00 00 00 00") + hex("00")
            + hex("00 00 00 00 00") + hex("00 00 00 00 00") + hex("00 00 00 00 00 00 00 00 00") + hex("00") + hex("00");
        // Comparing the hex text rather than the arrays makes a failure print both byte sequences
        // in a readable, spaced form.
        QCOMPARE(t.toBinary().toHex(' '), expected.toHex(' '));

        MemTable back;
        defineAllKinds(back);
        // Reading the expected bytes back into a table with the same fields must give the same
        // typed values, milliseconds and double bits included.
        back.fromBinary(expected);
        QCOMPARE(fixtures::describeRows(back), fixtures::describeRows(t));
    }

    void codePage1250_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readBack");

        // The code page has no comma-below ș and ț, so they are written as the cedilla letters'
        // bytes and read back as ş and ţ. Characters with no byte on the page become ?.
        QTest::newRow("Romanian, comma below becomes cedilla")
            << QStringLiteral("ăâîșțĂÂÎȘȚ") << hex("e3 e2 ee ba fe c3 c2 ce aa de") << QStringLiteral("ăâîşţĂÂÎŞŢ");
        QTest::newRow("Romanian, cedilla forms") << QStringLiteral("şţŞŢ") << hex("ba fe aa de") << QStringLiteral("şţŞŢ");
        QTest::newRow("plain text") << QStringLiteral("Paine 1kg") << QByteArray("Paine 1kg") << QStringLiteral("Paine 1kg");
        QTest::newRow("other letters of the page") << QStringLiteral("€őŁ") << hex("80 f5 a3") << QStringLiteral("€őŁ");
        QTest::newRow("outside the page") << QStringLiteral("Ωж") << QByteArray("??") << QStringLiteral("??");
        // A character beyond the basic plane is two UTF-16 code units, yet it becomes a single ?.
        QTest::newRow("beyond the basic plane is one ?") << QStringLiteral("a\U0001F600b") << QByteArray("a?b") << QStringLiteral("a?b");
    }

    void codePage1250()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readBack);
        // The converter is checked on its own first, and then the same text is checked as stored
        // in a String field of a table file.
        QCOMPARE(cp1250::fromUnicode(text).toHex(' '), bytes.toHex(' '));

        // and through a text field of a file
        MemTable t;
        t.addField({QStringLiteral("den"), FieldKind::String, 20});
        t.open();
        t.appendRecord({text});
        const QByteArray file = t.toBinary();
        // The text is the record's last value, so endsWith checks the stored bytes without having
        // to parse the length in front of them.
        QVERIFY(file.endsWith(bytes));
        MemTable back;
        back.fromBinary(file);
        QCOMPARE(back.fieldByName(QStringLiteral("den")).asString(), readBack);
    }

    // Each of the 256 byte values must survive decoding and re-encoding, so no byte read from a
    // file is lost or merged with another.
    void everyByteOfTheCodePageReadsBackToItself()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(cp1250::fromUnicode(cp1250::toUnicode(all)).toHex(), all.toHex());
    }

    void receiptLinesKeepEveryValueThroughTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bCasa.txt"));
        MemTable t;
        fixtures::defineReceiptLines(t);
        t.open();
        // These rows mix diacritics, guillemets, an emoji and the double 11.500000000000002, whose
        // last bit describe would expose. The WideString fields must keep all of the text.
        t.appendRecord({3, QStringLiteral("Paine alba feliată 500g «Vel»"), QStringLiteral("Paine ș"), QStringLiteral("9"),
                        QStringLiteral("2.500"), QStringLiteral("4.60"), QStringLiteral("0.00"), QStringLiteral("0.00"),
                        11.500000000000002, QStringLiteral("end_user"), QVariant(), QStringLiteral("p")});
        t.appendRecord({7, QStringLiteral("Apă 😀 ⌀"), QVariant(), QStringLiteral("19"), QStringLiteral("-1"),
                        QStringLiteral("10"), QVariant(), QStringLiteral("1.5"), -10.0, QVariant(),
                        QStringLiteral("scutit"), QString()});
        // The third row fills each text field to exactly its size of 200, 30 and 20 characters.
        // The sum 0.1 + 0.2 checks that the float field keeps every bit.
        t.appendRecord({9, QString(200, QLatin1Char('x')), QString(30, QChar(0x0219)), QString(20, QLatin1Char('9')),
                        QStringLiteral("0.5"), QStringLiteral("2.01"), QStringLiteral("15"), QStringLiteral("0.15"),
                        0.1 + 0.2, QStringLiteral("lista"), QVariant(), QStringLiteral("v")});
        // Only RecId is given here; the other fields stay null.
        t.appendRecord({10});
        t.saveToBinaryFile(path);

        MemTable back;
        fixtures::defineReceiptLines(back);
        back.open();
        // This row must be replaced by the file's rows, not kept alongside them.
        back.appendRecord({1, QStringLiteral("will be replaced")});
        back.loadFromBinaryFile(path);

        QCOMPARE(fixtures::describeRows(back), fixtures::describeRows(t));
        QCOMPARE(back.recNo(), 0);
        back.appendRecord({QVariant(), QStringLiteral("scanned")}); // continues after the numbers loaded
        // The loaded RecIds go up to 10, so the next appended row gets 11.
        QCOMPARE(back.fieldByName(QStringLiteral("RecId")).asInteger(), 11);

        // a second save of the same lines gives the same bytes
        back.last();
        back.deleteRecord();
        QCOMPARE(back.toBinary(), readFile(path));
    }

    void loadedLinesWithoutNumberAreNumberedAfterTheHighest_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("next");
        // Each record of the one-field RecId file is either 01 plus four bytes, a number, or five
        // zero bytes, a null. A null gets one more than the highest number seen so far. Here 5
        // stays and the null becomes 6; 2 stays, and the second null becomes 7. The next append
        // then gets 8.
        QTest::newRow("numbers and gaps")
            << (hex("01 05 00 00 00") + hex("00 00 00 00 00") + hex("01 02 00 00 00") + hex("00 00 00 00 00"))
            << QList<int>{5, 6, 2, 7} << 8;
        QTest::newRow("none numbered") << (hex("00 00 00 00 00") + hex("00 00 00 00 00")) << QList<int>{1, 2} << 3;
        // At the largest int, both the null and the next number stay at 2147483647 instead of
        // wrapping to a negative value.
        QTest::newRow("the largest number")
            << (hex("01 ff ff ff 7f") + hex("00 00 00 00 00")) << QList<int>{2147483647, 2147483647} << 2147483647;
    }

    void loadedLinesWithoutNumberAreNumberedAfterTheHighest()
    {
        QFETCH(QByteArray, records);
        QFETCH(QList<int>, numbers);
        QFETCH(int, next);
        // A file whose only field is a 4-byte integer RecId, followed by the test row's records.
        const QByteArray file = QByteArray("Ver") + hex("8f c2 f5 28 5c 8f fe 3f") + hex("01 00 00 00")
                              + hex("04 00 00 00  03 00  06 00") + "RecId" + zero() + records;
        MemTable t;
        fixtures::defineReceiptLines(t);
        // The receipt table defines more fields than the file holds; the fields the file lacks
        // stay null.
        t.fromBinary(file);
        QList<int> got;
        for (int r = 0; r < t.recordCount(); ++r)
            got << t.cell(r, 0).toInt();
        QCOMPARE(got, numbers);
        t.appendRecord({});
        QCOMPARE(t.fieldByName(QStringLiteral("RecId")).asInteger(), next);
    }

    void calculatedFieldsAreNotStoredAndAreRecalculated()
    {
        auto define = [](MemTable &t) {
            t.addField({QStringLiteral("n"), FieldKind::Integer});
            FieldDef twice{QStringLiteral("twice"), FieldKind::Integer};
            twice.calculated = true;
            t.addField(twice);
            t.onCalcFields = [](Dataset &ds) {
                ds.fieldByName(QStringLiteral("twice")).setAsInteger(2 * ds.fieldByName(QStringLiteral("n")).asInteger());
            };
        };
        MemTable t;
        define(t);
        t.open();
        t.appendRecord({21});
        const QByteArray file = t.toBinary();
        // The field count follows the 3-byte signature and the 8-byte version, at offset 11. A
        // count of one means the calculated field was left out of the list.
        QCOMPARE(file.mid(11, 4), hex("01 00 00 00")); // one field in the list
        QVERIFY(!file.contains("twice"));

        MemTable back;
        define(back);
        back.fromBinary(file);
        // twice was never stored, so its 42 shows that onCalcFields ran during the load.
        QCOMPARE(back.fieldByName(QStringLiteral("twice")).asInteger(), 42);
    }

    void toBinaryWritesPostedRowsOnly()
    {
        MemTable t;
        fixtures::defineConnection(t);
        t.open();
        t.appendRecord({QStringLiteral("127.0.0.1"), 5432, QStringLiteral("casapos"), QStringLiteral("casier1")});
        t.edit();
        t.fieldByName(QStringLiteral("ip")).setAsString(QStringLiteral("10.9.9.9"));
        QCOMPARE(t.toBinary(), connectionFile()); // the edit is not posted yet
        t.cancel();
        t.append();
        t.fieldByName(QStringLiteral("ip")).setAsString(QStringLiteral("10.9.9.9"));
        QCOMPARE(t.toBinary(), connectionFile()); // nor the insert
    }

    void fieldOfAnotherKindIsConverted()
    {
        MemTable t;
        // The file's port is an integer but this field is text, so the value arrives as its
        // decimal text.
        t.addField({QStringLiteral("port"), FieldKind::String, 10});
        t.fromBinary(connectionFile());
        QCOMPARE(t.fieldByName(QStringLiteral("port")).value(), QVariant(QStringLiteral("5432")));

        MemTable bad;
        bad.addField({QStringLiteral("ip"), FieldKind::Integer});
        bad.open();
        const QStringList before = fixtures::snapshot(bad);
        // The opposite conversion fails on the ip text. The whole load is refused, and the
        // snapshot shows that neither the fields nor the open, empty table changed.
        QCOMPARE(loadError(bad, connectionFile()),
                 QStringLiteral("The data is not a valid table file: field 'ip': '127.0.0.1' is not a valid integer value"));
        QCOMPARE(fixtures::snapshot(bad), before);
    }

    void fileCutAnywhereButARecordEndIsRefusedAndChangesNothing()
    {
        const QByteArray file = connectionHeader() + connectionRecord() + connectionRecordWithNulls();
        // These are the only two cut points that fall on a record boundary: after the header and
        // after the first record.
        const qsizetype header = connectionHeader().size();
        const qsizetype first = header + connectionRecord().size();
        MemTable t;
        fillConnection(t);
        const QStringList before = fixtures::snapshot(t);
        MemTable bare;
        // Every prefix length is tried, from zero bytes up to one byte short of the full file.
        for (qsizetype n = 0; n < file.size(); ++n) {
            const QByteArray cut = file.left(n);
            if (n == header || n == first) { // a shorter file of whole records
                MemTable ok;
                fixtures::defineConnection(ok);
                ok.fromBinary(cut);
                QCOMPARE(ok.recordCount(), n == header ? 0 : 1);
                continue;
            }
            // Any other cut must fail on the table that has rows and a pending edit, and leave its
            // snapshot equal. It must also fail on a table with no fields, without adopting the
            // file's fields or opening the table.
            const QString error = loadError(t, cut);
            QVERIFY2(error.startsWith(QLatin1String("The data is not a valid table file: ")), qPrintable(QString::number(n) + error));
            QVERIFY2(fixtures::snapshot(t) == before, qPrintable(QStringLiteral("cut at %1").arg(n)));
            QVERIFY(loadError(bare, cut) != QLatin1String("<loaded>"));
            QCOMPARE(bare.fieldCount(), 0);
            QVERIFY(!bare.isActive());
        }
        // The last byte of the file is utilizator's null flag in the second record. Dropping it
        // makes the error name that field, at an offset equal to the length of the cut data.
        QCOMPARE(loadError(t, file.left(file.size() - 1)),
                 QStringLiteral("The data is not a valid table file: it ends too early, at byte %1 in field 'utilizator'")
                     .arg(file.size() - 1));
    }

    void damagedFileIsRefusedAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("detail");

        // Shared starts: the signature and version, then a count of one, then a single text field
        // ip of size 5.
        const QByteArray head = QByteArray("Ver") + hex("8f c2 f5 28 5c 8f fe 3f");
        const QByteArray oneField = head + hex("01 00 00 00");
        const QByteArray ipField = oneField + hex("05 00 00 00  01 00  03 00") + "ip" + zero();
        QTest::newRow("empty") << QByteArray() << "it is empty";
        QTest::newRow("other signature") << (QByteArray("Vex") + connectionFile().mid(3)) << "does not begin with \"Ver\"";
        // The version is read as a double and refused unless it is 1.91; the message gives the
        // value it read, 2 here.
        QTest::newRow("other version") << (QByteArray("Ver") + hex("00 00 00 00 00 00 00 40") + connectionFile().mid(11))
                                       << "its version 2 is not 1.91";
        // Field counts must lie in 1..4096. The count is read as signed, so four ff bytes give -1.
        QTest::newRow("no fields") << (head + hex("00 00 00 00")) << "field count 0 is outside 1..4096";
        QTest::newRow("too many fields") << (head + hex("01 10 00 00")) << "field count 4097 is outside 1..4096";
        QTest::newRow("negative field count") << (head + hex("ff ff ff ff")) << "field count -1";
        QTest::newRow("empty name") << (oneField + hex("05 00 00 00  01 00  01 00") + zero()) << "name of length 0";
        // Name lengths count the terminating zero, so 02 04 declares 1026 bytes: 1025 letters plus
        // the zero, which is refused.
        QTest::newRow("long name") << (oneField + hex("05 00 00 00  01 00  02 04") + QByteArray(1025, 'a') + zero())
                                   << "name of length 1025";
        QTest::newRow("name without its zero") << (oneField + hex("05 00 00 00  01 00  03 00") + "ipX")
                                               << "does not end with a zero byte";
        QTest::newRow("unknown type code") << (oneField + hex("05 00 00 00  63 00  03 00") + "ip" + zero())
                                           << "unknown type code 99";
        // An integer field must have size 4, and a negative size is refused for text as well.
        QTest::newRow("integer of 8 bytes") << (oneField + hex("08 00 00 00  03 00  03 00") + "ip" + zero())
                                            << "field 'ip' has the size 8";
        QTest::newRow("negative text size") << (oneField + hex("ff ff ff ff  01 00  03 00") + "ip" + zero())
                                            << "field 'ip' has the size -1";
        // Names are compared without regard to case, so ip and IP clash.
        QTest::newRow("same field twice")
            << (head + hex("02 00 00 00") + hex("05 00 00 00 01 00 03 00") + "ip" + zero()
                + hex("05 00 00 00 01 00 03 00") + "IP" + zero())
            << "the field 'IP' appears twice";
        // The text's length is checked against the declared size of 5, and a length that runs past
        // the data ends too early.
        QTest::newRow("text longer than the field") << (ipField + hex("01 06 00 00 00") + "abcdef")
                                                    << "text of 6 characters, more than its size 5";
        QTest::newRow("text beyond the end") << (ipField + hex("01 04 00 00 00") + "abc") << "ends too early";
        QTest::newRow("text of negative length") << (ipField + hex("01 ff ff ff ff")) << "negative length -1";
        // A field of size 0 puts no limit on its text, so the huge length is caught only when the
        // data runs out.
        QTest::newRow("huge text in a field without size")
            << (oneField + hex("00 00 00 00  01 00  03 00") + "ip" + zero() + hex("01 ff ff ff 7f") + "abc")
            << "ends too early";
        // The presence byte must be 0 or 1; anything else is refused, and the error gives its
        // offset.
        QTest::newRow("null flag 2") << (ipField + hex("02")) << "null flag 2 at byte";
        // Numeric values are stored as text and must parse as a number.
        QTest::newRow("number text that is no number")
            << (oneField + hex("00 00 00 00  08 00  02 00") + "x" + zero() + hex("01 02 00 00 00") + "1a") << "not a number";
        // Day counts and time values outside their ranges are refused rather than wrapped.
        QTest::newRow("day out of range")
            << (oneField + hex("04 00 00 00  09 00  02 00") + "d" + zero() + hex("01 ff ff ff 7f")) << "out of range";
        QTest::newRow("time out of range")
            << (oneField + hex("04 00 00 00  0a 00  02 00") + "t" + zero() + hex("01 00 5c 26 05")) << "out of range";
        // The data is all V, so it would also fail the signature check. Expecting the size error
        // therefore shows that the size is checked first.
        QTest::newRow("larger than 16 MiB") << QByteArray(16 * 1024 * 1024 + 1, 'V') << "larger than";

        // A fixed seed gives the same noise on every run, so the expected signature error holds
        // each time.
        QRandomGenerator random(1250);
        for (int i = 0; i < 5; ++i) {
            QByteArray noise(64 + i * 37, Qt::Uninitialized);
            for (char &c : noise)
                c = char(random.bounded(256));
            QTest::newRow(qPrintable(QStringLiteral("noise %1").arg(i))) << noise << "does not begin with \"Ver\"";
        }
    }

    void damagedFileIsRefusedAndChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, detail);
        MemTable t;
        // The same bytes must fail on a table in mid-edit and on a bare table, and neither table
        // may change.
        fillConnection(t);
        const QStringList before = fixtures::snapshot(t);
        const QString error = loadError(t, bytes);
        QVERIFY2(error.startsWith(QLatin1String("The data is not a valid table file: ")) && error.contains(detail),
                 qPrintable(error));
        QCOMPARE(fixtures::snapshot(t), before);

        MemTable bare;
        // The bare table gets the identical message, so the text depends on the data alone, not on
        // the table's fields or state.
        QCOMPARE(loadError(bare, bytes), error);
        QCOMPARE(bare.fieldCount(), 0);
        QVERIFY(!bare.isActive());
    }

    void damagedFileOnDiskNamesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bCasa.txt"));
        // Twenty bytes end inside the field list of the connection header.
        writeFile(path, connectionFile().left(20));
        MemTable t;
        fixtures::defineReceiptLines(t);
        try {
            t.loadFromBinaryFile(path);
            QFAIL("loaded a damaged file");
        } catch (const Error &e) {
            // When a file is loaded, the message starts with the quoted path instead of the
            // wording used for in-memory data.
            QCOMPARE(e.message(), QStringLiteral("File \"%1\" is not a valid table file: it ends too early, at byte 20 in the field list").arg(path));
        }
        // The receipt table was never opened, and the failed load leaves it closed.
        QVERIFY(!t.isActive());
    }

    void missingFileGivesTheFileErrorAndChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bCasa.txt"));
        MemTable t;
        fillConnection(t);
        const QStringList before = fixtures::snapshot(t);
        try {
            t.loadFromBinaryFile(path);
            QFAIL("loaded a missing file");
        } catch (const Error &e) {
            // The open failure gives the path and then the system's reason.
            QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(path));
        }
        QCOMPARE(fixtures::snapshot(t), before);
    }

    void saveIntoAMissingFolderFailsWithTheReason()
    {
        QTemporaryDir dir;
        // The parent folders of this path do not exist, so creating the file has to fail.
        const QString path = dir.filePath(QStringLiteral("nu/exista/prmConectare.txt"));
        MemTable t;
        fixtures::defineConnection(t);
        t.open();
        t.appendRecord({QStringLiteral("127.0.0.1")});
        try {
            t.saveToBinaryFile(path);
            QFAIL("saved into a missing folder");
        } catch (const Error &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)), qPrintable(e.message()));
            // The message must go on past the fixed prefix, so it carries a reason.
            QVERIFY(e.message().size() > QStringLiteral("Cannot create file \"%1\". ").arg(path).size());
        }
    }

    void saveReplacesTheOldFileAndARefusedPostKeepsIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prmConectare.txt"));
        writeFile(path, QByteArray("old copy"));
        MemTable t;
        fixtures::defineConnection(t);
        t.open();
        t.appendRecord({QStringLiteral("127.0.0.1"), 5432, QStringLiteral("casapos"), QStringLiteral("casier1")});
        t.saveToBinaryFile(path);
        QCOMPARE(readFile(path), connectionFile());

        // From here on, posting throws. The save has to post the edit first, so it fails, and the
        // bytes already on disk stay as they were.
        t.beforePost = [](Dataset &) { throw Error(QStringLiteral("refused")); };
        t.edit();
        t.fieldByName(QStringLiteral("ip")).setAsString(QStringLiteral("10.0.0.1"));
        QVERIFY_THROWS_EXCEPTION(Error, t.saveToBinaryFile(path));
        QCOMPARE(readFile(path), connectionFile());
        // Only the one file remains, so the failed save left no partial or temporary file beside
        // it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("prmConectare.txt")});
    }

    void fieldListTheReaderWouldRefuseIsNotWritten_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no fields") << QStringList{};
        QTest::newRow("a field without a name") << QStringList{"a", ""};
        QTest::newRow("one name twice") << QStringList{"Pret", "pret"};
        // Ω and Ж have no byte in the code page and both become ?, so their written names would be
        // the same.
        QTest::newRow("two names that become the same") << QStringList{"\u03A9", "\u0416"};
        QTest::newRow("name too long") << QStringList{QString(1025, QLatin1Char('n'))};
    }

    void fieldListTheReaderWouldRefuseIsNotWritten()
    {
        QFETCH(QStringList, names);
        MemTable t;
        for (const QString &n : names)
            t.addField({n, FieldKind::Integer});
        t.open();
        // toBinary throws rather than write a field list that fromBinary would refuse.
        QVERIFY_THROWS_EXCEPTION(Error, t.toBinary());
    }
};

// A main without a GUI is enough here, because these tests create no widgets.
QTEST_GUILESS_MAIN(TestBinaryForm)
#include "test_binaryform.moc"
