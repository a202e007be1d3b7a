// The emulated fiscal device spoken to raw, over TCP and over its pseudo-terminal:
// its receipt rules, reports and cash, modes, the state file, the repeated-request
// memory and the faults the control channel injects.

#include "fiscalfixture.h"

#include <QTest>

using namespace fiscalfixture;

namespace {

// A parsed answer line. seq and code stay -1 when the line has no head of exactly two
// space-separated words, so an empty line (no answer) fails the sequence check in ask.
struct Answer {
    qint64 seq = -1;
    int code = -1;
    QStringList items;
};

// Splits the line on tabs; the first part is the head "seq code", and every later part becomes a
// percent-decoded item. Example: "101 0\t14.98" gives seq 101, code 0 and items {"14.98"}.
Answer parse(const QByteArray &line)
{
    Answer a;
    const QList<QByteArray> parts = line.split('\t');
    const QList<QByteArray> head = parts.first().split(' ');
    if (head.size() != 2)
        return a;
    a.seq = head[0].toLongLong();
    a.code = head[1].toInt();
    for (qsizetype i = 1; i < parts.size(); ++i)
        a.items << QString::fromUtf8(QByteArray::fromPercentEncoding(parts[i]));
    return a;
}

// A field as the framing wants it: "%", "[", "]" and control characters as %XX.
QByteArray field(const QString &text)
{
    // Works byte by byte on the UTF-8 form. Bytes from 0x80 up pass unchanged, so multibyte
    // letters survive, while a tab becomes "%09" and "%" becomes "%25". Escaping the tab keeps it
    // from splitting the field, since tabs separate fields.
    QByteArray out;
    for (char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '%' || b == '[' || b == ']' || b < 0x20 || b == 0x7F)
            out += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else
            out += ch;
    }
    return out;
}

} // namespace

// Drives a fresh device for each test function over a raw link. Each request carries a sequence
// number that the answer must echo. Control orders (MARK, MODE, FAIL, DROP-*, DELAY, WAIT) go over
// the device's separate control channel.
class TestFiscalDevice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receiptWithDiscountsAndPaymentsClosesWithItsNumbers_data();
    void receiptWithDiscountsAndPaymentsClosesWithItsNumbers();
    void closeIsRefusedWhilePaymentsAreShort();
    void cancelDropsTheOpenReceiptWithoutNumberingIt();
    void receiptCommandsAreRefusedOutOfOrder_data();
    void receiptCommandsAreRefusedOutOfOrder();
    void cashInAndOutNeedAnAmount_data();
    void cashInAndOutNeedAnAmount();
    void zReportClosesTheDayAndIsRefusedWhileAReceiptIsOpen();
    void trainingReceiptsLeaveFiscalCountersAlone();
    void serviceModeAndPaperOutRefusePrinting();
    void dateTimeAnswerGivesDateFirst();
    void namesSurviveEscaping();
    void repeatedRequestIsAnsweredAgainNotRunAgain();
    void stateSurvivesARestart();

    // These use the control channel to inject faults and check what the device ran, using its own
    // record rather than timing.
    void injectedErrorAnswersWithoutRunning();
    void dropBeforeLosesTheRequest_data();
    void dropBeforeLosesTheRequest();
    void dropAfterRunsButLosesTheAnswer_data();
    void dropAfterRunsButLosesTheAnswer();
    void reconnectDiscardsAnswerHeldForTheOldConnection();
    void waitIsAnsweredOnceTheRequestsAreTakenUpAndKeepsTheOrder();

private:
    void openLink(const QString &transport);
    Answer ask(const QByteArray &request);
    void sellOneLine();

    // Held by pointer so that stateSurvivesARestart can stop the device and start a new one on the
    // same folder.
    std::unique_ptr<Device> m_device;
    RawLink m_link;
    // The last sequence number sent. ask pre-increments it, so the first request after init
    // carries 101.
    qint64 m_seq = 0;
};

void TestFiscalDevice::init()
{
    // A new folder for each test function, so the state file and journal start empty and the
    // counters start at zero.
    const QString dir = freshDir(QStringLiteral("device"));
    m_device = std::make_unique<Device>();
    // Passing a pty link makes both transports available to every test.
    m_device->start(dir, dir + QStringLiteral("/ttyFISCAL1"));
    m_seq = 100;
}

void TestFiscalDevice::cleanup()
{
    // The link is closed before the device is stopped.
    m_link.close();
    const int status = m_device ? m_device->stop() : 0;
    m_device.reset();
    QCOMPARE(status, 0); // a clean end: no sanitizer report
}

// Any transport other than "tcp" opens the pty path that the device reported in its READY line.
void TestFiscalDevice::openLink(const QString &transport)
{
    if (transport == QLatin1String("tcp"))
        m_link.openTcp(m_device->port());
    else
        m_link.openSerial(m_device->ptyPath());
}

// One request with the next sequence number; the answer must carry that number.
Answer TestFiscalDevice::ask(const QByteArray &request)
{
    // Pre-increments, so no two requests in a test share a number unless one is built by hand, as
    // in repeatedRequestIsAnsweredAgainNotRunAgain.
    const qint64 seq = ++m_seq;
    const Answer a = parse(m_link.request(QByteArray::number(seq) + ' ' + request));
    // This also throws on no answer, because parse then gives seq -1.
    if (a.seq != seq)
        throw std::runtime_error(("no answer to " + request).toStdString());
    return a;
}

// Opens a receipt and sells one line of 2.01 in group B. It leaves the receipt open with a total
// of 2.01, so callers pay at least that before closing.
void TestFiscalDevice::sellOneLine()
{
    QCOMPARE(ask("48,casier1\t").code, 0);
    QCOMPARE(ask("49,Apa\tB\t2.01\t1\t").code, 0);
}

void TestFiscalDevice::receiptWithDiscountsAndPaymentsClosesWithItsNumbers_data()
{
    // The same receipt runs once over TCP and once over the pty.
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << QStringLiteral("tcp");
    QTest::newRow("pty") << QStringLiteral("pty");
}

void TestFiscalDevice::receiptWithDiscountsAndPaymentsClosesWithItsNumbers()
{
    QFETCH(QString, transport);
    openLink(transport);
    QCOMPARE(ask("48,casier1\t").code, 0);
    // 2 x 7.49 = 14.98, less 10 % (1.50) = 13.48
    Answer a = ask("49,Biscuiti\tB\t7.49\t2\t");
    QCOMPARE(a.code, 0);
    QCOMPARE(a.items, QStringList{QStringLiteral("14.98")});
    // A percentage discount of 10 on 14.98 is 1.498, which becomes 1.50, so the total answered is
    // 13.48.
    a = ask("51,DP\t10\t");
    QCOMPARE(a.items, QStringList{QStringLiteral("13.48")});
    // 0.5 x 2.01 = 1.005, rounded half away from zero to 1.01, less 0.01
    QCOMPARE(ask("49,Apa\tB\t2.01\t0.5\t").items, QStringList{QStringLiteral("14.49")});
    // The total goes 13.48 + 1.01 = 14.49, then 14.48 after the value discount.
    QCOMPARE(ask("51,DV\t0.01\t").items, QStringList{QStringLiteral("14.48")});
    QCOMPARE(ask("57,RO123456\t").code, 0);
    // Payment kind 1 covers 4.48 of 14.48. The items are what is still due (10.00) and the change
    // (0.00).
    a = ask("53,1\t4.48\t");
    QCOMPARE(a.items, (QStringList{QStringLiteral("10.00"), QStringLiteral("0.00")}));
    a = ask("53,0\t20\t");
    QCOMPARE(a.items, (QStringList{QStringLiteral("0.00"), QStringLiteral("10.00")})); // change
    a = ask("56,");
    QCOMPARE(a.code, 0);
    // The three close items are the receipt number within the Z report, the Z report number and
    // the running fiscal number. This reading is backed by the 2,1,2 answer below and the 1,2,2
    // answer after a Z.
    QCOMPARE(a.items, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}));

    const QJsonObject st = m_device->state();
    QCOMPARE(st.value(QStringLiteral("receiptCounter")).toInt(), 1);
    QVERIFY(st.value(QStringLiteral("open")).isNull());
    const QJsonObject day = st.value(QStringLiteral("day")).toObject();
    // The state keeps amounts in hundredths: 1448 is 14.48.
    QCOMPARE(day.value(QStringLiteral("sales")).toObject().value(QStringLiteral("B")).toInt(), 1448);
    // Cash keeps what stayed in the till: 20 paid less 10 change.
    QCOMPARE(day.value(QStringLiteral("payments")).toObject().value(QStringLiteral("0")).toInt(), 1000);
    QCOMPARE(day.value(QStringLiteral("payments")).toObject().value(QStringLiteral("1")).toInt(), 448);

    // The next receipt carries the next numbers.
    sellOneLine();
    QCOMPARE(ask("53,0\t2.01\t").code, 0);
    // The second receipt in the same day gives receipt 2, Z report 1 and fiscal number 2.
    QCOMPARE(ask("56,").items, (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("2")}));

    QFile journal(m_device->journalPath());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QString printed = QString::fromUtf8(journal.readAll());
    QVERIFY(printed.contains(QStringLiteral("CIF client: RO123456")));
    QVERIFY(printed.contains(QStringLiteral("REST 10.00")));
}

void TestFiscalDevice::closeIsRefusedWhilePaymentsAreShort()
{
    openLink(QStringLiteral("tcp"));
    sellOneLine();
    // Paying 2 against a total of 2.01 leaves 0.01 due.
    QCOMPARE(ask("53,0\t2\t").code, 0);
    const Answer a = ask("56,");
    // A refused close reports the shortfall in its text and leaves the receipt open and
    // unnumbered.
    QCOMPARE(a.code, 104);
    QVERIFY2(a.items.value(0).contains(QStringLiteral("0.01")), qPrintable(a.items.value(0)));
    QVERIFY(m_device->receiptOpen());
    QCOMPARE(m_device->receiptCounter(), 0);
    // A second payment of another kind makes up the 0.01, and the close then succeeds.
    QCOMPARE(ask("53,2\t0.01\t").code, 0);
    QCOMPARE(ask("56,").code, 0);
    QCOMPARE(m_device->receiptCounter(), 1);
}

void TestFiscalDevice::cancelDropsTheOpenReceiptWithoutNumberingIt()
{
    openLink(QStringLiteral("tcp"));
    sellOneLine();
    QCOMPARE(ask("53,0\t1\t").code, 0);
    // The cancel succeeds even after a payment was taken.
    QCOMPARE(ask("60,").code, 0);
    QVERIFY(!m_device->receiptOpen());
    QCOMPARE(m_device->receiptCounter(), 0);
    // With nothing open, a cancel is refused with 103, the same code as a sale without a receipt.
    QCOMPARE(ask("60,").code, 103);
    // A new receipt can start at once.
    QCOMPARE(ask("48,casier1\t").code, 0);
}

void TestFiscalDevice::receiptCommandsAreRefusedOutOfOrder_data()
{
    // before lists requests that must each succeed first. request is the one under test, and code
    // is its expected refusal.
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    const QByteArray open = "48,casier1\t";
    const QByteArray sale = "49,Apa\tB\t2.01\t1\t";
    QTest::newRow("sale without receipt") << QByteArrayList{} << sale << 103;
    QTest::newRow("second open") << QByteArrayList{open} << open << 102;
    QTest::newRow("unknown VAT group") << QByteArrayList{open} << QByteArray("49,Apa\tZ\t2\t1\t") << 105;
    QTest::newRow("price not a number") << QByteArrayList{open} << QByteArray("49,Apa\tB\t2,5\t1\t") << 105;
    QTest::newRow("zero quantity") << QByteArrayList{open} << QByteArray("49,Apa\tB\t2\t0\t") << 105;
    QTest::newRow("missing fields") << QByteArrayList{open} << QByteArray("49,Apa\tB\t") << 105;
    // A sale is refused once a payment has been taken on the receipt.
    QTest::newRow("sale after payment") << QByteArrayList{open, sale, "53,0\t1\t"} << sale << 109;
    QTest::newRow("discount before any line") << QByteArrayList{open} << QByteArray("51,DP\t10\t") << 110;
    // 2.02 exceeds the 2.01 line, so the value discount is refused.
    QTest::newRow("discount above the line") << QByteArrayList{open, sale} << QByteArray("51,DV\t2.02\t") << 110;
    QTest::newRow("second discount on a line") << QByteArrayList{open, sale, "51,DV\t1\t"} << QByteArray("51,DP\t1\t") << 110;
    QTest::newRow("payment of an empty receipt") << QByteArrayList{open} << QByteArray("53,0\t1\t") << 111;
    QTest::newRow("unknown payment kind") << QByteArrayList{open, sale} << QByteArray("53,9\t1\t") << 105;
    // 5 already covers the 2.01 total, so a further payment is refused with 112.
    QTest::newRow("payment once paid") << QByteArrayList{open, sale, "53,0\t5\t"} << QByteArray("53,1\t1\t") << 112;
    QTest::newRow("close of an empty receipt") << QByteArrayList{open} << QByteArray("56,") << 111;
    QTest::newRow("unknown command") << QByteArrayList{} << QByteArray("99,") << 107;
}

void TestFiscalDevice::receiptCommandsAreRefusedOutOfOrder()
{
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    openLink(QStringLiteral("tcp"));
    for (const QByteArray &r : before)
        QCOMPARE(ask(r).code, 0);
    // When no receipt is open this is an empty object. Only the open receipt is compared
    // afterwards, not the day totals or the counters.
    const QJsonObject was = m_device->state().value(QStringLiteral("open")).toObject();
    const Answer a = ask(request);
    QCOMPARE(a.code, code);
    // value(0) is empty when there are no items, so this requires at least one text field in the
    // refusal.
    QVERIFY(!a.items.value(0).isEmpty()); // the device's text
    // A refused command changes nothing.
    QCOMPARE(m_device->state().value(QStringLiteral("open")).toObject(), was);
}

void TestFiscalDevice::cashInAndOutNeedAnAmount_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("cashIn");
    QTest::addColumn<int>("cashOut");
    // The amount 150 is stored as 15000 hundredths in the day's cashIn or cashOut.
    QTest::newRow("cash in 150") << QByteArray("70,0\t150\t") << 0 << 15000 << 0;
    QTest::newRow("cash out 150") << QByteArray("70,1\t150\t") << 0 << 0 << 15000;
    QTest::newRow("empty amount") << QByteArray("70,0\t\t") << 105 << 0 << 0;
    QTest::newRow("amount not a number") << QByteArray("70,1\tabc\t") << 105 << 0 << 0;
    QTest::newRow("zero") << QByteArray("70,0\t0\t") << 105 << 0 << 0;
    QTest::newRow("unknown direction") << QByteArray("70,2\t5\t") << 105 << 0 << 0;
}

void TestFiscalDevice::cashInAndOutNeedAnAmount()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    QFETCH(int, cashIn);
    QFETCH(int, cashOut);
    openLink(QStringLiteral("tcp"));
    // Refused rows must leave both day totals at 0. This holds because init gives each row a fresh
    // device.
    QCOMPARE(ask(request).code, code);
    const QJsonObject day = m_device->state().value(QStringLiteral("day")).toObject();
    QCOMPARE(day.value(QStringLiteral("cashIn")).toInt(), cashIn);
    QCOMPARE(day.value(QStringLiteral("cashOut")).toInt(), cashOut);
}

void TestFiscalDevice::zReportClosesTheDayAndIsRefusedWhileAReceiptIsOpen()
{
    openLink(QStringLiteral("tcp"));
    QCOMPARE(ask("70,0\t50\t").code, 0);
    sellOneLine();
    // While a receipt is open, both the Z report and a cash movement are refused with 108.
    QCOMPARE(ask("69,Z\t").code, 108);
    QCOMPARE(ask("70,0\t5\t").code, 108);
    QCOMPARE(ask("53,0\t2.01\t").code, 0);
    // Item 1 of the close answer is the Z report number, which is still 1 here.
    QCOMPARE(ask("56,").items.value(1), QStringLiteral("1"));
    // An X report is accepted but does not advance zCounter.
    QCOMPARE(ask("69,X\t").code, 0);
    QCOMPARE(m_device->state().value(QStringLiteral("zCounter")).toInt(), 0);
    const Answer z = ask("69,Z\t");
    QCOMPARE(z.code, 0);
    // The Z answer is the Z number and the day's sales, 2.01. The cash-in of 50 is not part of
    // that sales total.
    QCOMPARE(z.items, (QStringList{QStringLiteral("1"), QStringLiteral("2.01")}));

    const QJsonObject st = m_device->state();
    QCOMPARE(st.value(QStringLiteral("zCounter")).toInt(), 1);
    // The Z resets the receipt counter and clears the day's sales and cash-in.
    QCOMPARE(st.value(QStringLiteral("receiptCounter")).toInt(), 0);
    const QJsonObject day = st.value(QStringLiteral("day")).toObject();
    QVERIFY(day.value(QStringLiteral("sales")).toObject().isEmpty());
    QCOMPARE(day.value(QStringLiteral("cashIn")).toInt(), 0);
    // The next receipt is the first of Z report 2; the fiscal number goes on.
    sellOneLine();
    QCOMPARE(ask("53,0\t2.01\t").code, 0);
    QCOMPARE(ask("56,").items, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2")}));
    // Q is no report kind the device knows, so it is refused with 105.
    QCOMPARE(ask("69,Q\t").code, 105);
}

void TestFiscalDevice::trainingReceiptsLeaveFiscalCountersAlone()
{
    openLink(QStringLiteral("tcp"));
    m_device->order("MODE 3");
    // Request 255 answers the current mode, here the 3 just set.
    QCOMPARE(ask("255,").items, QStringList{QStringLiteral("3")});
    sellOneLine();
    QCOMPARE(ask("53,0\t5\t").code, 0);
    const Answer a = ask("56,");
    QCOMPARE(a.code, 0);
    // A training close answers fiscal number 0. The state below shows that only trainingReceipts
    // moved.
    QCOMPARE(a.items, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    const QJsonObject st = m_device->state();
    QCOMPARE(st.value(QStringLiteral("receiptCounter")).toInt(), 0);
    QCOMPARE(st.value(QStringLiteral("fiscalReceipts")).toInt(), 0);
    QCOMPARE(st.value(QStringLiteral("trainingReceipts")).toInt(), 1);
    QVERIFY(st.value(QStringLiteral("day")).toObject().value(QStringLiteral("sales")).toObject().isEmpty());

    m_device->order("MODE 0");
    QCOMPARE(ask("255,").items, QStringList{QStringLiteral("0")});
}

void TestFiscalDevice::serviceModeAndPaperOutRefusePrinting()
{
    openLink(QStringLiteral("tcp"));
    m_device->order("MODE 2");
    // In mode 2, a receipt and a report are refused with 106.
    QCOMPARE(ask("48,casier1\t").code, 106);
    QCOMPARE(ask("69,X\t").code, 106);
    QCOMPARE(ask("90,").code, 0); // questions are still answered
    m_device->order("MODE 0");
    m_device->order("PAPER OUT");
    // With the paper out, a receipt and a cash-in are refused with 101 until PAPER IN.
    QCOMPARE(ask("48,casier1\t").code, 101);
    QCOMPARE(ask("70,0\t5\t").code, 101);
    m_device->order("PAPER IN");
    QCOMPARE(ask("48,casier1\t").code, 0);
}

void TestFiscalDevice::dateTimeAnswerGivesDateFirst()
{
    // Runs over the pty, so the serial path is also exercised outside the parameterised tests.
    openLink(QStringLiteral("pty"));
    const Answer a = ask("62,");
    QCOMPARE(a.code, 0);
    QCOMPARE(a.items.size(), 2);
    // The date comes first, as dd-dd-dddd, and the time second.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$")).match(a.items[0]).hasMatch(),
             qPrintable(a.items[0]));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(a.items[1]).hasMatch());
    const Answer info = ask("90,");
    // Request 90 answers two fixed identifiers.
    QCOMPARE(info.items, (QStringList{QStringLiteral("EMU0000001"), QStringLiteral("FM0000000001")}));
}

void TestFiscalDevice::namesSurviveEscaping()
{
    openLink(QStringLiteral("pty"));
    // The name holds a tab, CR, LF, brackets, a percent sign and non-ASCII letters, so every
    // escaping case of field is hit.
    const QString name = QStringLiteral("L&M <200g> [promo] 5%\tx\r\nȘnițel");
    // MARK clears the device's command record, so commands() holds just the open and the sale.
    m_device->order("MARK");
    QCOMPARE(ask("48,casier1\t").code, 0);
    QCOMPARE(ask("49," + field(name) + "\tB\t1\t1\t").code, 0);
    const QJsonArray cmds = m_device->commands();
    QCOMPARE(cmds.size(), 2);
    // The device's record holds the decoded name as the sale's first field.
    QCOMPARE(cmds[1].toObject().value(QStringLiteral("fields")).toArray().at(0).toString(), name);
}

void TestFiscalDevice::repeatedRequestIsAnsweredAgainNotRunAgain()
{
    openLink(QStringLiteral("tcp"));
    sellOneLine();
    QCOMPARE(ask("53,0\t5\t").code, 0);
    // Built by hand so that the identical line, with the same sequence number, can be sent twice.
    const QByteArray close = QByteArray::number(++m_seq) + " 56,";
    const QByteArray first = m_link.request(close);
    const QByteArray again = m_link.request(close);
    // The repeat gets the stored answer back. The counter of 1 below shows the close ran once.
    QCOMPARE(again, first);
    QCOMPARE(parse(first).code, 0);
    QCOMPARE(m_device->receiptCounter(), 1);
    // The same number with another request is a new request.
    QCOMPARE(parse(m_link.request(QByteArray::number(m_seq) + " 60,")).code, 103);
}

// One receipt is closed and a second is left open with one line. The device is then stopped
// cleanly and restarted on the same folder.
void TestFiscalDevice::stateSurvivesARestart()
{
    openLink(QStringLiteral("tcp"));
    sellOneLine();
    QCOMPARE(ask("53,0\t5\t").code, 0);
    QCOMPARE(ask("56,").code, 0);
    sellOneLine();
    m_link.close();
    // The folder is recovered from the state path, since the one chosen in init is not kept.
    const QString dir = QFileInfo(m_device->statePath()).absolutePath();
    QCOMPARE(m_device->stop(), 0);
    m_device = std::make_unique<Device>();
    // This restart has no pty link, so only TCP is used afterwards.
    m_device->start(dir);
    openLink(QStringLiteral("tcp"));
    QCOMPARE(m_device->receiptCounter(), 1);
    QVERIFY(m_device->receiptOpen());
    // Request 71 reports the device's position. Its fourth item is 1 here, as the open receipt
    // survived; it is 0 in dropAfterRunsButLosesTheAnswer once nothing is open.
    QCOMPARE(ask("71,").items.mid(0, 4),
             (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}));
}

void TestFiscalDevice::injectedErrorAnswersWithoutRunning()
{
    openLink(QStringLiteral("tcp"));
    m_device->order("MARK");
    // Here the second request after the order, the sale, gets code 177 without being run.
    m_device->order("FAIL 2 177");
    QCOMPARE(ask("48,casier1\t").code, 0);
    QCOMPARE(ask("49,Apa\tB\t2.01\t1\t").code, 177);
    // The command record holds only the open, so the failed sale never ran.
    QCOMPARE(m_device->commandNumbers(), QList<int>{48});
    // The same sale under a new sequence number then runs normally.
    QCOMPARE(ask("49,Apa\tB\t2.01\t1\t").code, 0);
}

void TestFiscalDevice::dropBeforeLosesTheRequest_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << QStringLiteral("tcp");
    QTest::newRow("pty") << QStringLiteral("pty");
}

void TestFiscalDevice::dropBeforeLosesTheRequest()
{
    QFETCH(QString, transport);
    openLink(transport);
    m_device->order("MARK");
    // The second request after MARK is taken up but dropped before it runs.
    m_device->order("DROP-BEFORE 2");
    QCOMPARE(ask("48,casier1\t").code, 0);
    m_link.send(QByteArray::number(++m_seq) + " 49,Apa\tB\t2.01\t1\t");
    // Once the device has taken the request up, an answer it gave would already be here.
    m_device->awaitTaken(2);
    // Over TCP, receive returns early once the device closes the link. A pty does not close, so
    // 300 ms is given instead of the full wait.
    QCOMPARE(m_link.receive(transport == QLatin1String("tcp") ? answerWaitMs : 300), QByteArray());
    // tcpConnected is false for a serial link, so only the TCP row checks that the drop closed the
    // connection.
    QVERIFY(!m_link.tcpConnected());
    QCOMPARE(m_device->commandNumbers(), QList<int>{48});
    // The receipt is still open but has no lines, so the sale did not run.
    QVERIFY(m_device->state().value(QStringLiteral("open")).toObject().value(QStringLiteral("lines")).toArray().isEmpty());
}

void TestFiscalDevice::dropAfterRunsButLosesTheAnswer_data()
{
    // Uses the same tcp and pty rows.
    dropBeforeLosesTheRequest_data();
}

void TestFiscalDevice::dropAfterRunsButLosesTheAnswer()
{
    QFETCH(QString, transport);
    openLink(transport);
    m_device->order("MARK");
    sellOneLine();
    QCOMPARE(ask("53,0\t5\t").code, 0);
    m_device->order("DROP-AFTER 1");
    const qint64 closeSeq = ++m_seq;
    m_link.send(QByteArray::number(closeSeq) + " 56,");
    // The four requests since MARK are the open, the sale, the payment and the close.
    m_device->awaitTaken(4); // the close ran
    QCOMPARE(m_link.receive(transport == QLatin1String("tcp") ? answerWaitMs : 300), QByteArray());
    // The close ran, since the counter is 1, even though its answer was lost.
    QCOMPARE(m_device->receiptCounter(), 1);
    // What a driver asks after reconnecting: the close ran, nothing is open.
    m_link.close();
    openLink(transport);
    const Answer info = ask("71,");
    // Nothing is open (fourth item 0), and the fifth item is the close's sequence number. A
    // reconnecting driver can use it to tell that its lost close ran.
    QCOMPARE(info.items, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                                      QString::number(closeSeq)}));
}

void TestFiscalDevice::reconnectDiscardsAnswerHeldForTheOldConnection()
{
    openLink(QStringLiteral("tcp"));
    m_device->order("MARK");
    // The answer to the first request after the order is held back for 60 s.
    m_device->order("DELAY 1 60000");
    m_link.send(QByteArray::number(++m_seq) + " 48,casier1\t");
    // The open ran and its answer is held back: the device's own record says so.
    m_device->awaitTaken(1);
    // The driver gives up and reconnects; the held answer must not block the new link.
    RawLink second;
    // A second link, as a driver would open after giving up on the first.
    second.openTcp(m_device->port());
    const Answer a = parse(second.request(QByteArray::number(++m_seq) + " 71,"));
    QCOMPARE(a.code, 0);
    // Item 3 of the 71 answer is 1, showing a receipt is open.
    QCOMPARE(a.items.value(3), QStringLiteral("1")); // the open ran before its answer was held
    // Nothing arrives on the old link within 200 ms.
    QCOMPARE(m_link.receive(200), QByteArray());
}

void TestFiscalDevice::waitIsAnsweredOnceTheRequestsAreTakenUpAndKeepsTheOrder()
{
    openLink(QStringLiteral("tcp"));
    m_device->order("MARK");
    // A control link of its own, as another thread of a test would hold it.
    QTcpSocket control;
    // A separate connection from the one m_device->control uses, so the WAIT blocks only this
    // link.
    control.connectToHost(QStringLiteral("127.0.0.1"), m_device->controlPort());
    QVERIFY(control.waitForConnected(answerWaitMs));
    // The PING queued behind the WAIT shows that control answers come in the order the commands
    // were sent.
    control.write("WAIT 2 20000\nPING\n");
    QVERIFY(control.waitForBytesWritten(answerWaitMs));
    // Nothing is taken up yet, so nothing is answered, not even the PING behind the wait.
    control.waitForReadyRead(0);
    QVERIFY(!control.canReadLine());

    QCOMPARE(ask("48,casier1\t").code, 0);
    // The next request after this order is answered with 177 instead of being run.
    m_device->order("FAIL 1 177"); // an answer by injected error counts as taken up too
    QCOMPARE(ask("49,Apa\tB\t2.01\t1\t").code, 177);
    QDeadlineTimer deadline(answerWaitMs);
    QList<QByteArray> answers;
    // Collects lines until both answers are in or the deadline passes.
    while (answers.size() < 2 && !deadline.hasExpired()) {
        while (control.canReadLine())
            answers << control.readLine().trimmed();
        if (answers.size() < 2)
            control.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
    }
    // The WAIT answers OK with the count taken (2), then the PING answers OK.
    QCOMPARE(answers, (QList<QByteArray>{"OK 2", "OK"}));

    // Reached already: at once. Never reached: an error when its time is up.
    QCOMPARE(m_device->control("WAIT 1"), QByteArray("OK 2"));
    // Three requests are never reached, so after its 50 ms the WAIT answers with a timeout error.
    QVERIFY(m_device->control("WAIT 3 50").startsWith("ERR timeout"));
    QVERIFY(m_device->control("WAIT 0").startsWith("ERR usage"));
}

QTEST_GUILESS_MAIN(TestFiscalDevice)
#include "test_fiscal_device.moc"
