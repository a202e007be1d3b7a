// The receipt XML: element order, empty text versus no text, the declaration,
// indentation, CR LF, escaping; and the filling of the placeholders.

#include "error.h"
#include "receiptxml.h"

#include <QFile>
#include <QTest>

// Qt Test runs each private slot below as one test case, in declaration order, and QTEST_MAIN at
// the end supplies main().
class TestReceiptXml : public QObject
{
    Q_OBJECT
private slots:
    void everyElementInOrderMatchesTheGoldenFile();
    void receiptWithoutLinesHasNoRow();
    void fiscalNumbersFillTheFirstPlaceholderOnly();
    void missingAnswerItemIsAnIndexError();
    void numbersBeforeAMissingItemStayWritten();
    void transactionIdFillsTheEmptyElement();
};

// Builds a two-line receipt whose values cover escaping, empty fields and absent fields, so that
// the golden file fixes how each of them is written.
static ReceiptXml sample()
{
    ReceiptXml r;
    r.dataDoc = QStringLiteral("17-12-2026");
    r.pos = QStringLiteral("CASA01");
    r.magazie = QStringLiteral("M01");
    r.partener = QStringLiteral("ALFA DISTRIBUTIE SRL");
    r.emitent = QStringLiteral("casier1");
    r.euPunctLucru = QStringLiteral("PL01");
    r.cifClient = QStringLiteral("RO18547290");
    // Pairs twelve field names with values by position, so the order of the names is the order of
    // the elements in each Row; the golden file depends on that order.
    auto row = [](const char *id, const char *art, const char *den, const char *tva, const char *cant,
                  const char *pret, const char *proc, const char *val, const char *valoare, const char *pol,
                  const char *tip) {
        QList<QPair<QString, QString>> fields;
        const char *names[] = {"RecId", "articol", "den_scurta", "proc_tva", "cantitate", "pret",
                               "proc_disc", "disc_val", "valoare", "politica", "tratare_tva", "tip_disc"};
        // Only eleven values come in, so tratare_tva is always the empty string on every line of
        // the sample.
        const char *values[] = {id, art, den, tva, cant, pret, proc, val, valoare, pol, "", tip};
        // The bound of 12 must match the length of both arrays above.
        for (int i = 0; i < 12; ++i)
            fields.append({QString::fromLatin1(names[i]), QString::fromUtf8(values[i])});
        return fields;
    };
    // The first line's names hold an ampersand and angle brackets, which the XML must escape.
    r.rows.append(row("1", "Biscuiti Lapte & Miere <200g>", "Biscuiti L&M <200g>", "9", "2", "7.49", "10",
                      "1.5", "13.48", "end_user", "p"));
    r.rows.append(row("2", "Apa minerala 0.5L", "Apa minerala 0.5L", "9", "1", "2.01", "0.00", "0.00", "2.01",
                      "end_user", ""));
    r.numerar = QStringLiteral("20.00");
    // The meal and value tickets are std::nullopt, while credit and the fields after it are empty
    // QStrings; these are two different kinds of absence for the writer.
    r.tichetMasa = std::nullopt;
    r.tichetValoric = std::nullopt;
    r.voucher = QStringLiteral("5.00");
    r.card = QStringLiteral("10.49");
    r.credit = QString();
    r.platamoderna = QString();
    r.alteMetode = QString();
    r.comandaDataDoc = QString();
    r.comandaNrDoc = QString();
    return r;
}

void TestReceiptXml::everyElementInOrderMatchesTheGoldenFile()
{
    // GOLDEN_DIR must expand to a string literal, because it is joined to the file name by literal
    // concatenation.
    QFile golden(QStringLiteral(GOLDEN_DIR "/receipt.xml"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    const QByteArray expected = golden.readAll();
    const QString xml = receiptxml::write(sample());
    // The text is compared as UTF-8 bytes, so any difference in indentation, line ends, escaping
    // or the declaration fails the test.
    QCOMPARE(xml.toUtf8(), expected);
    QVERIFY(xml.endsWith(QLatin1String("</ROOT>\r\n")));
    QCOMPARE(xml.count(QLatin1String("encoding=")), 1);
}

void TestReceiptXml::receiptWithoutLinesHasNoRow()
{
    ReceiptXml r = sample();
    r.rows.clear();
    const QString xml = receiptxml::write(r);
    QVERIFY(!xml.contains(QLatin1String("<Row>")));
    // With no lines, CifClient is followed directly by Incasari, each indented by two spaces and
    // ended with CR LF.
    QVERIFY(xml.contains(QLatin1String("  <CifClient>RO18547290</CifClient>\r\n  <Incasari>\r\n")));
}

void TestReceiptXml::fiscalNumbersFillTheFirstPlaceholderOnly()
{
    ReceiptXml r = sample();
    r.partener = QStringLiteral("Necompletat"); // a partner who happens to carry the placeholder's text
    // Answer item 0 is not checked; items 1 to 3 go to NrBon, nZrep and nFNum, and the last
    // argument goes to FMnumber.
    const QString xml = receiptxml::fillFiscalNumbers(receiptxml::write(r),
                                                      {QStringLiteral("0"), QStringLiteral("123"),
                                                       QStringLiteral("45"), QStringLiteral("6789")},
                                                      QStringLiteral("FM0001"));
    QVERIFY(xml.contains(QLatin1String("<NrBon>123</NrBon>")));
    QVERIFY(xml.contains(QLatin1String("<nZrep>45</nZrep>")));
    QVERIFY(xml.contains(QLatin1String("<nFNum>6789</nFNum>")));
    QVERIFY(xml.contains(QLatin1String("<FMnumber>FM0001</FMnumber>")));
    QVERIFY(xml.contains(QLatin1String("<Partener>Necompletat</Partener>")));
    // Filling the fiscal numbers leaves the transaction element as it was.
    QVERIFY(xml.contains(receiptxml::kEmptyTransaction));
}

void TestReceiptXml::missingAnswerItemIsAnIndexError()
{
    const QString xml = receiptxml::write(sample());
    try {
        // Only items 0 to 2 exist, and nFNum needs item 3, so the error names index 3.
        receiptxml::fillFiscalNumbers(xml, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")},
                                      QStringLiteral("FM"));
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("List index out of bounds (3)"));
    }
}

void TestReceiptXml::numbersBeforeAMissingItemStayWritten()
{
    QString xml = receiptxml::write(sample());
    try {
        // xml is filled in place: items 1 and 2 are written before index 3 fails, and the
        // placeholders after them keep their "-name-" text.
        receiptxml::fillAnswerNumbers(xml, {QStringLiteral("0"), QStringLiteral("17"), QStringLiteral("3")});
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("List index out of bounds (3)"));
    }
    QVERIFY(xml.contains(QLatin1String("<NrBon>17</NrBon>")));
    QVERIFY(xml.contains(QLatin1String("<nZrep>3</nZrep>")));
    QVERIFY(xml.contains(QLatin1String("<nFNum>-nFNum-</nFNum>")));
    QVERIFY(xml.contains(QLatin1String("<FMnumber>-FMnumber-</FMnumber>")));
}

void TestReceiptXml::transactionIdFillsTheEmptyElement()
{
    // 42 replaces the empty element and keeps its two-space indent and CR LF.
    const QString xml = receiptxml::fillTransaction(receiptxml::write(sample()), 42);
    QVERIFY(xml.contains(QLatin1String("  <Tranzactie>42</Tranzactie>\r\n")));
    QVERIFY(!xml.contains(receiptxml::kEmptyTransaction));
}

QTEST_MAIN(TestReceiptXml)
#include "test_receiptxml.moc"
