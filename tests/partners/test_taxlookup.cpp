// The two tax-ID lookups against the local stand-in of the tax authority's service
// and of the registry page: the request as the service receives it, the answer as
// the caller gets it, the page's outcomes and the rules that read its data block.

#include "connectivity.h"
#include "numberformat.h"
#include "u_dmYuxPos.h"
#include "u_proceduriTavD10.h"
#include "webstandin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTest>

namespace {

// The error text the service call gives when the digits of the tax ID number more than ten.
const QString kTooLong = QStringLiteral("(proc_VerificareCIF) - CIF-ul are mai mult de 10 cifre.");
// A sentinel list. If a lookup still holds it afterwards, the lookup never touched the list.
const QStringList kUntouched = {QStringLiteral("kept")};

} // namespace

class TestTaxLookup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // rules
    void onlyInt32TextsAreNumeric_data();
    void onlyInt32TextsAreNumeric();
    void dataBlockGivesTheLastPartOfEveryLine_data();
    void dataBlockGivesTheLastPartOfEveryLine();
    void taxIdGoesIntoThePageAddressAsData();

    // the web service
    void requestAsTheServiceReceivesIt_data();
    void requestAsTheServiceReceivesIt();
    void taxIdOfMoreThanTenDigitsSendsNothing();
    void answerOfAnErrorStatusIsStillTheAnswer_data();
    void answerOfAnErrorStatusIsStillTheAnswer();
    void compressedAnswerInItsDeclaredCharsetIsDecoded();
    void emptyAddressRaisesAndLeavesBothTextsEmpty();
    void answerOfTheStandInFollowsThePublishedLayout();

    // the registry page
    void checksEndTheLookupBeforeAnyPage_data();
    void checksEndTheLookupBeforeAnyPage();
    void unknownTaxIdIsReportedAndTheListKept();
    void noticeWinsOverADataBlock();
    void knownTaxIdGivesTheDataBlockValues();
    void connectionLostDuringTheWaitEndsIt();
    void pageThatDoesNotAnswerInTimeEndsTheWait();
    void pageWithoutTheRegistrysAnswerEndsTheWaitAtOnce();

private:
    webstandin::Server *m_server = nullptr;
};

void TestTaxLookup::initTestCase()
{
    // The lookups read their settings from the global data module, so it is created here and
    // deleted at the end.
    dmYuxPos = new TdmYuxPos();
    m_server = new webstandin::Server(QStringLiteral(WEB_STANDIN_TAXPAYERS), this);
    QVERIFY(m_server->listen());
}

void TestTaxLookup::init()
{
    m_server->override = nullptr;
    m_server->clearRequests();
    net::setConnectionCheck([] { return true; });
    dmYuxPos->settings.registryPage = m_server->registryPageTemplate();
    // 30 s is well above any wait a test expects. The one timeout test lowers it, and the 503 test
    // compares against it.
    dmYuxPos->settings.registryPageTimeoutMs = 30000;
}

void TestTaxLookup::cleanupTestCase()
{
    net::setConnectionCheck({});
    delete dmYuxPos;
    dmYuxPos = nullptr;
}

// ====================================================================== rules

void TestTaxLookup::onlyInt32TextsAreNumeric_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::newRow("digits") << QStringLiteral("18547290") << true;
    // Leading blanks and a plus sign are accepted, but a trailing blank is not.
    QTest::newRow("leading blanks") << QStringLiteral("  123") << true;
    QTest::newRow("plus sign") << QStringLiteral("+5") << true;
    // The bounds are those of a signed 32-bit integer, 2147483647 and -2147483648. One past either
    // bound is rejected.
    QTest::newRow("highest") << QStringLiteral("2147483647") << true;
    QTest::newRow("beyond the highest") << QStringLiteral("2147483648") << false;
    QTest::newRow("lowest") << QStringLiteral("-2147483648") << true;
    QTest::newRow("below the lowest") << QStringLiteral("-2147483649") << false;
    // Hex is accepted after "$", "0x" or "x". "$7FFFFFFF" is 2147483647 and still fits, while
    // "$80000000" does not.
    QTest::newRow("dollar hex") << QStringLiteral("$7FFFFFFF") << true;
    QTest::newRow("dollar hex beyond") << QStringLiteral("$80000000") << false;
    QTest::newRow("0x hex") << QStringLiteral("0x1f") << true;
    QTest::newRow("x hex") << QStringLiteral("X1F") << true;
    QTest::newRow("country prefix") << QStringLiteral("RO123") << false;
    QTest::newRow("trailing blank") << QStringLiteral("123 ") << false;
    // A sign or a prefix with no digits after it, and an empty text, are not numbers.
    QTest::newRow("sign alone") << QStringLiteral("-") << false;
    QTest::newRow("prefix alone") << QStringLiteral("0x") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestTaxLookup::onlyInt32TextsAreNumeric()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    // The registry's rule for a tax ID it looks up: a whole number within 32 bits.
    QCOMPARE(numfmt::tryToInt32(text, nullptr), numeric);
}

void TestTaxLookup::dataBlockGivesTheLastPartOfEveryLine_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QStringList>("values");
    // Lines are split at CR LF, and each gives its text after the last colon, trimmed. "B: x: y"
    // gives "y", and "Data: 12:30" gives "30".
    QTest::newRow("three lines") << QStringLiteral("A: 1\r\nB: x: y\r\nC:")
                                 << QStringList{QStringLiteral("1"), QStringLiteral("y"), QStringLiteral("C")};
    QTest::newRow("name") << QStringLiteral("Denumire platitor: ALFA SRL") << QStringList{QStringLiteral("ALFA SRL")};
    QTest::newRow("time after the colon") << QStringLiteral("Data: 12:30") << QStringList{QStringLiteral("30")};
    // When nothing follows the colon, the value is the label before it, so "Telefon:" gives
    // "Telefon". A line without a colon gives the whole line, trimmed.
    QTest::newRow("nothing after the colon") << QStringLiteral("Telefon:") << QStringList{QStringLiteral("Telefon")};
    QTest::newRow("no colon") << QStringLiteral("  a line  ") << QStringList{QStringLiteral("a line")};
    // An empty line still counts: two breaks in a row, or a break at the end, give an empty value
    // in that position.
    QTest::newRow("two breaks give an empty value")
        << QStringLiteral("A: 1\r\n\r\nB: 2") << QStringList{QStringLiteral("1"), QString(), QStringLiteral("2")};
    QTest::newRow("final break gives a final empty value") << QStringLiteral("A: 1\r\n")
                                                           << QStringList{QStringLiteral("1"), QString()};
    QTest::newRow("tab and non-breaking space are blanks")
        << QStringLiteral("Fax:\t\u00A0\r\nCod:\t\u00A0030000\u00A0") << QStringList{QString(), QStringLiteral("030000")};
    QTest::newRow("colon inside quotes") << QStringLiteral("Nume: \"A:B\"") << QStringList{QStringLiteral("\"A:B\"")};
    QTest::newRow("lone line feed separates") << QStringLiteral("A: 1\nB") << QStringList{QStringLiteral("B")};
    // An empty block gives no values at all.
    QTest::newRow("empty block") << QString() << QStringList();
}

void TestTaxLookup::dataBlockGivesTheLastPartOfEveryLine()
{
    QFETCH(QString, block);
    QFETCH(QStringList, values);
    QCOMPARE(taxlookup::dataBlockValues(block), values);
}

void TestTaxLookup::taxIdGoesIntoThePageAddressAsData()
{
    // The template's "%1" receives the percent-encoded tax ID. A blank, "+", "&", "=" and "/" are
    // encoded, so a tax ID cannot add query parameters or path parts.
    const QString t = QStringLiteral("http://host/infocodfiscal.html?cod=%1");
    QCOMPARE(taxlookup::registryPageUrl(t, QStringLiteral("123")), QStringLiteral("http://host/infocodfiscal.html?cod=123"));
    QCOMPARE(taxlookup::registryPageUrl(t, QStringLiteral(" +12")),
             QStringLiteral("http://host/infocodfiscal.html?cod=%20%2B12"));
    QCOMPARE(taxlookup::registryPageUrl(t, QStringLiteral("1&x=/")),
             QStringLiteral("http://host/infocodfiscal.html?cod=1%26x%3D%2F"));
}

// ====================================================================== web service

void TestTaxLookup::requestAsTheServiceReceivesIt_data()
{
    QTest::addColumn<QString>("taxId");
    QTest::addColumn<QString>("cui");
    // Only digits are kept for "cui". "RO 1234567890" gives ten digits, "-12.345/6" gives
    // "123456", and letters alone give an empty "cui".
    QTest::newRow("country prefix") << QStringLiteral("RO12345678") << QStringLiteral("12345678");
    QTest::newRow("ten digits with prefix and blank") << QStringLiteral("RO 1234567890") << QStringLiteral("1234567890");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("letters only") << QStringLiteral("ABC") << QString();
    QTest::newRow("signs and punctuation") << QStringLiteral("-12.345/6") << QStringLiteral("123456");
}

void TestTaxLookup::requestAsTheServiceReceivesIt()
{
    QFETCH(QString, taxId);
    QFETCH(QString, cui);
    // Both outputs start as "old" to show that the call overwrites them, clearing the error and
    // filling the answer.
    QString eroare = QStringLiteral("old");
    QString raspuns = QStringLiteral("old");
    // The date is taken before the call and again after it. The body may then carry either date if
    // midnight passes in between.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    proc_VerificareCIF(eroare, raspuns, m_server->taxServiceUrl(), taxId);
    QCOMPARE(eroare, QString());
    QVERIFY(raspuns.contains(QStringLiteral("\"notFound\"")));

    QCOMPARE(m_server->requests().size(), 1);
    const webstandin::Request &r = m_server->requests().first();
    // The service receives a POST of JSON to its versioned path, with an Accept-Encoding of
    // "UTF-8".
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/api/PlatitorTvaRest/v8/tva"));
    QCOMPARE(r.headerValues("Content-Type"), QList<QByteArray>{"application/json"});
    QCOMPARE(r.headerValues("Accept-Encoding"), QList<QByteArray>{"UTF-8"});
    // The day may have turned between the call and this line only at midnight.
    const QString afterwards = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QByteArray body = r.body;
    QVERIFY2(body == "[{\"cui\":\"" + cui.toUtf8() + "\",\"data\":\"" + today.toUtf8() + "\"}]"
                 || body == "[{\"cui\":\"" + cui.toUtf8() + "\",\"data\":\"" + afterwards.toUtf8() + "\"}]",
             body.constData());
    // The declared length must match the body actually received.
    QCOMPARE(r.header("Content-Length"), QByteArray::number(body.size()));
}

void TestTaxLookup::taxIdOfMoreThanTenDigitsSendsNothing()
{
    QString eroare;
    QString raspuns = QStringLiteral("old");
    // "RO12345678901" keeps eleven digits. The call fails with kTooLong and empties the answer
    // before any request is made.
    proc_VerificareCIF(eroare, raspuns, m_server->taxServiceUrl(), QStringLiteral("RO12345678901"));
    QCOMPARE(eroare, kTooLong);
    QCOMPARE(raspuns, QString());
    QVERIFY(m_server->requests().isEmpty());
}

void TestTaxLookup::answerOfAnErrorStatusIsStillTheAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("extraHeader");
    // A redirect is not followed, and an error status is not treated as a failure. Either way, the
    // page's body comes back as the answer.
    QTest::newRow("301, not followed") << 301 << QByteArray("Location: /elsewhere");
    QTest::newRow("400") << 400 << QByteArray();
    QTest::newRow("404") << 404 << QByteArray();
    QTest::newRow("407") << 407 << QByteArray("Proxy-Authenticate: Basic realm=\"p\"");
    QTest::newRow("418") << 418 << QByteArray();
    QTest::newRow("500") << 500 << QByteArray();
}

void TestTaxLookup::answerOfAnErrorStatusIsStillTheAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, extraHeader);
    const QByteArray body = "<html><body><h1>" + QByteArray::number(status) + "</h1></body></html>";
    m_server->override = [=](const webstandin::Request &, webstandin::Response &r) {
        r.status = status;
        r.headers = {{"Content-Type", "text/html"}};
        if (!extraHeader.isEmpty())
            r.headers.append({extraHeader.left(extraHeader.indexOf(':')), extraHeader.mid(extraHeader.indexOf(':') + 2)});
        r.body = body;
        return true;
    };
    QString eroare;
    QString raspuns;
    proc_VerificareCIF(eroare, raspuns, m_server->taxServiceUrl(), QStringLiteral("18547290"));
    QCOMPARE(eroare, QString());
    // The error status leaves the error text empty. The answer is the body exactly as served.
    QCOMPARE(raspuns, QString::fromLatin1(body));
    QCOMPARE(m_server->requests().size(), 1);
}

void TestTaxLookup::compressedAnswerInItsDeclaredCharsetIsDecoded()
{
    // Served gzip-compressed in ISO-8859-2 although the request asked for neither.
    const QString text = QStringLiteral("{\"denumire\":\"\u015eCOALA \u0162\u0102RII\"}");
    m_server->override = [text](const webstandin::Request &, webstandin::Response &r) {
        // The text uses letters that ISO-8859-2 encodes differently from UTF-8. Decoding by the
        // wrong charset would not reproduce it.
        QStringEncoder latin2("ISO-8859-2");
        const QByteArray raw = latin2.encode(text);
        QByteArray z = qCompress(raw);
        // qCompress gives zlib's stream after a four-byte length: served as deflate.
        r.headers = {{"Content-Type", "application/json; charset=ISO-8859-2"}, {"Content-Encoding", "deflate"}};
        r.body = z.mid(4);
        return true;
    };
    QString eroare;
    QString raspuns;
    proc_VerificareCIF(eroare, raspuns, m_server->taxServiceUrl(), QStringLiteral("1"));
    // The answer is inflated and then decoded by the charset the Content-Type declares, which
    // gives back the original text.
    QCOMPARE(raspuns, text);
}

void TestTaxLookup::emptyAddressRaisesAndLeavesBothTextsEmpty()
{
    QString eroare = QStringLiteral("old");
    QString raspuns = QStringLiteral("old");
    // With an empty service address the call throws Error, but only after both outputs have been
    // cleared.
    QVERIFY_THROWS_EXCEPTION(Error, proc_VerificareCIF(eroare, raspuns, QString(), QStringLiteral("18547290")));
    QCOMPARE(eroare, QString());
    QCOMPARE(raspuns, QString());
}

void TestTaxLookup::answerOfTheStandInFollowsThePublishedLayout()
{
    QString eroare;
    QString raspuns;
    proc_VerificareCIF(eroare, raspuns, m_server->taxServiceUrl(), QStringLiteral("RO18547290"));
    const QJsonObject o = QJsonDocument::fromJson(raspuns.toUtf8()).object();
    // The default answer holds status 200, one "found" entry whose "date_generale" carries the
    // numeric cui, the name and today's ISO date, and an empty "notFound".
    QCOMPARE(o.value(QStringLiteral("cod")).toInt(), 200);
    const QJsonArray found = o.value(QStringLiteral("found")).toArray();
    QCOMPARE(found.size(), 1);
    const QJsonObject general = found.at(0).toObject().value(QStringLiteral("date_generale")).toObject();
    QCOMPARE(general.value(QStringLiteral("cui")).toInteger(), 18547290);
    QCOMPARE(general.value(QStringLiteral("denumire")).toString(), QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QCOMPARE(general.value(QStringLiteral("data")).toString(), QDate::currentDate().toString(Qt::ISODate));
    QVERIFY(o.value(QStringLiteral("notFound")).toArray().isEmpty());
}

// ====================================================================== registry page

void TestTaxLookup::checksEndTheLookupBeforeAnyPage_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("taxId");
    QTest::addColumn<QString>("message");
    // Each row stops the lookup with its message before any request. The no-connection row uses a
    // valid tax ID, so only the connection check can stop it.
    QTest::newRow("no connection") << false << QStringLiteral("18547290") << QStringLiteral("Lipsa conexiune internet.");
    QTest::newRow("empty") << true << QString() << QStringLiteral("Cui necompletat. Nu se interogheaza.");
    QTest::newRow("eleven characters") << true << QStringLiteral("12345678901")
                                       << QStringLiteral("CUI (12345678901)  depaseste 10 cifre. EROARE.");
    // The message repeats the tax ID as typed, prefix included. A number above 32 bits fails the
    // numeric rule.
    QTest::newRow("country prefix is kept") << true << QStringLiteral("RO123")
                                            << QStringLiteral("CUI (RO123) nu este numeric.");
    QTest::newRow("beyond 32 bits") << true << QStringLiteral("2147483648")
                                    << QStringLiteral("CUI (2147483648) nu este numeric.");
}

void TestTaxLookup::checksEndTheLookupBeforeAnyPage()
{
    QFETCH(bool, connected);
    QFETCH(QString, taxId);
    QFETCH(QString, message);
    // The connection check answers with this row's value.
    net::setConnectionCheck([connected] { return connected; });
    QString mesaj;
    QStringList lista = kUntouched;
    proc_VerificareCIFPaginaWeb(taxId, mesaj, lista);
    QCOMPARE(mesaj, message);
    QCOMPARE(lista, kUntouched);
    QVERIFY(m_server->requests().isEmpty());
}

void TestTaxLookup::unknownTaxIdIsReportedAndTheListKept()
{
    QString mesaj;
    QStringList lista = kUntouched;
    proc_VerificareCIFPaginaWeb(QStringLiteral("99999999"), mesaj, lista);
    QCOMPARE(mesaj, QStringLiteral("Cui inexistent."));
    QCOMPARE(lista, kUntouched);
    QCOMPARE(m_server->requests().size(), 1);
    // The tax ID is passed in the page's query as "cod".
    QCOMPARE(m_server->requests().first().target, QByteArray("/infocodfiscal.html?cod=99999999"));
}

void TestTaxLookup::noticeWinsOverADataBlock()
{
    m_server->override = [](const webstandin::Request &, webstandin::Response &r) {
        r.headers = {{"Content-Type", "text/html"}};
        // The notice is found even with an upper-case, unquoted ID=Main attribute. It wins over
        // the data block beside it, so the list is kept.
        r.body = "<html><body><div ID=Main>Nu exista date<center>A: 1</center></div></body></html>";
        return true;
    };
    QString mesaj;
    QStringList lista = kUntouched;
    proc_VerificareCIFPaginaWeb(QStringLiteral("123"), mesaj, lista);
    QCOMPARE(mesaj, QStringLiteral("Cui inexistent."));
    QCOMPARE(lista, kUntouched);
}

void TestTaxLookup::knownTaxIdGivesTheDataBlockValues()
{
    QString mesaj;
    QStringList lista = kUntouched;
    proc_VerificareCIFPaginaWeb(QStringLiteral("18547290"), mesaj, lista);
    // On success, the list receives one value per line of the data block, in page order, together
    // with the "Nu sunt erori" message.
    QCOMPARE(mesaj, QStringLiteral("Nu sunt erori"));
    QCOMPARE(lista.value(0), QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QCOMPARE(lista.value(1), QStringLiteral("MUNICIPIUL BUCURE\u015ETI, SECTOR 3, STR. FABRICII, NR.12"));
    QCOMPARE(lista.value(2), QStringLiteral("MUNICIPIUL BUCURE\u015ETI"));
    QCOMPARE(lista.value(3), QStringLiteral("J40/1234/2006"));
    QCOMPARE(lista.value(4), QString()); // a non-breaking space alone
    QCOMPARE(lista.value(5), QStringLiteral("030000"));
    // Never from a cache.
    QCOMPARE(m_server->requests().size(), 1);
    // The request asks for no cached copy of the page.
    QCOMPARE(m_server->requests().first().header("Cache-Control"), QByteArray("no-cache"));
}

void TestTaxLookup::connectionLostDuringTheWaitEndsIt()
{
    bool requested = false;
    m_server->override = [&requested](const webstandin::Request &, webstandin::Response &r) {
        requested = true;
        r.silent = true;
        return true;
    };
    net::setConnectionCheck([&requested] { return !requested; });
    QString mesaj;
    QStringList lista = kUntouched;
    // The lookup checks the connection again while it waits. It ends with the no-connection
    // message instead of waiting for the 30 s timeout.
    proc_VerificareCIFPaginaWeb(QStringLiteral("18547290"), mesaj, lista);
    QCOMPARE(mesaj, QStringLiteral("Lipsa conexiune internet."));
    QCOMPARE(lista, kUntouched);
}

void TestTaxLookup::pageThatDoesNotAnswerInTimeEndsTheWait()
{
    m_server->override = [](const webstandin::Request &, webstandin::Response &r) {
        r.silent = true;
        return true;
    };
    // The page never answers, so the 300 ms timeout ends the wait with "Pagina nu raspunde.".
    dmYuxPos->settings.registryPageTimeoutMs = 300;
    QString mesaj;
    QStringList lista = kUntouched;
    proc_VerificareCIFPaginaWeb(QStringLiteral("18547290"), mesaj, lista);
    QCOMPARE(mesaj, QStringLiteral("Pagina nu raspunde."));
    QCOMPARE(lista, kUntouched);
    // The lookup gives up after one request and does not retry.
    QCOMPARE(m_server->requests().size(), 1);
}

void TestTaxLookup::pageWithoutTheRegistrysAnswerEndsTheWaitAtOnce()
{
    m_server->override = [](const webstandin::Request &, webstandin::Response &r) {
        // A 503 page without the registry's main block counts as no answer.
        r.status = 503;
        r.body = "<html><body><h1>Service Unavailable</h1></body></html>";
        return true;
    };
    QString mesaj;
    QStringList lista = kUntouched;
    QElapsedTimer clock;
    clock.start();
    proc_VerificareCIFPaginaWeb(QStringLiteral("18547290"), mesaj, lista);
    QCOMPARE(mesaj, QStringLiteral("Pagina nu raspunde."));
    QCOMPARE(lista, kUntouched);
    // The lookup returns before the 30 s timeout set in init(), so the wait ends as soon as the
    // page arrives.
    QVERIFY(clock.elapsed() < 30000);
}

QTEST_MAIN(TestTaxLookup)
#include "test_taxlookup.moc"
