// The report service client on the wire: the printDoc request as the server receives
// it, the message types' rules, and what each kind of answer leaves behind (a PDF
// file, or a failure and no file). The server is a fake inside the test process.

#include "fakesoapserver.h"
#include "u_frmVizualizareListareBon.h"
#include "u_proceduriTavD10.h"
#include "YuxWebReportService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

using namespace YuxWebReportService;

namespace {

// The document the fake server returns by default; it is 34 bytes, so its base64 text is 48
// characters ending in "==", and files written from it are compared back to these bytes.
const QByteArray kPdf = "%PDF-1.4\n% a small document\n%%EOF\n";

// A file that cannot be opened reads as an empty array, which never equals the non-empty kPdf, so
// a missing file still fails the comparisons.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Wraps the given return element in a printDocResponse envelope; an empty argument gives an answer
// with no return child at all, which the "no return" row relies on.
QByteArray answerWith(const QByteArray &returnElement)
{
    return "<?xml version=\"1.0\" ?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           "<ns2:printDocResponse xmlns:ns2=\"http://yuxWebReport/\">"
           + returnElement + "</ns2:printDocResponse></S:Body></S:Envelope>";
}

// A SOAP fault whose faultstring is always "Raportul nu exista"; only the detail varies, so rows
// can check whether the faultstring or the detail's own text reaches the error.
QByteArray faultWith(const QByteArray &detail)
{
    return "<?xml version=\"1.0\" ?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           "<S:Fault><faultcode>S:Server</faultcode><faultstring>Raportul nu exista</faultstring>"
           + detail + "</S:Fault></S:Body></S:Envelope>";
}

// One printDoc of the receipt CASA01-1001 against the host.
QString printReceipt(const QString &host, const QString &fileName = QStringLiteral("B_CasaCASA01-1001"))
{
    // The same receipt and date every time, so the request matches the golden file and the default
    // file name matches tempFile("B_CasaCASA01-1001").
    return proc_ListareDocPdf(QStringLiteral("casier1"), QStringLiteral("1111"), QStringLiteral("casapos"), host,
                              QDateTime(QDate(2024, 5, 3), QTime(23, 30)), QStringLiteral("B_Casa"),
                              QStringLiteral("CASA01-1001"), true, QStringLiteral("bon_casa"), fileName);
}

// The path the client is expected to answer: the temporary folder, the name and ".pdf"; for the
// name "B_Casa" the result is "<temp>/B_Casa.pdf".
QString tempFile(const QString &name)
{
    return QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".pdf");
}

} // namespace

// Every slot talks to the one fake server member, reset before each slot by init.
class TestReportService : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs init before each test function and before each data row.
    void init();

    // the request
    void printDocRequestIsTheGoldenEnvelope();
    void requestGoesToTheServiceUrlWithItsQueryAndAnEmptySoapAction();
    void documentDateIsNoonUtcOfItsDay_data();
    void documentDateIsNoonUtcOfItsDay();
    void onlySetPropertiesAreWrittenInTheirOrder_data();
    void onlySetPropertiesAreWrittenInTheirOrder();
    void textsAreEscapedInTheRequest();

    // the answers
    void pdfAnswerIsWrittenToTheTemporaryFolderAndItsPathAnswered();
    void sameDocumentTwiceReplacesItsFile();
    void answerWithoutDocumentIsAServiceFailureAndWritesNothing_data();
    void answerWithoutDocumentIsAServiceFailureAndWritesNothing();
    void serviceFaultCarriesItsTextAndWritesNothing();
    void otherFailuresAreErrorsOfTheirOwn_data();
    void otherFailuresAreErrorsOfTheirOwn();
    void unreachableHostIsATransportError_data();
    void unreachableHostIsATransportError();
    void versionReadsItsReturnText();
    void base64ReturnIsReadStrictly_data();
    void base64ReturnIsReadStrictly();

    // the file
    void documentNumberNeverLeavesTheTemporaryFolder_data();
    void documentNumberNeverLeavesTheTemporaryFolder();
    void emptyArrayGivesAnEmptyFile();
    void fileThatCannotBeWrittenIsAnErrorWithItsPath_data();
    void fileThatCannotBeWrittenIsAnErrorWithItsPath();

    // the rules of the print-outs
    void reportHostFollowsTheLoginServer_data();
    void reportHostFollowsTheLoginServer();
    void invoicePartnerChecks_data();
    void invoicePartnerChecks();

private:
    // Shared by all slots: it records the requests it receives and replays the last answer it was
    // given.
    FakeSoapServer m_server;
};

void TestReportService::init()
{
    // Cleared so that requests.first() in each slot is that slot's own request.
    m_server.requests.clear();
    // A successful PDF answer by default, so only the failure tests need to set another one.
    m_server.answer(200, answerWith("<return>" + kPdf.toBase64() + "</return>"));
    // Every .pdf in the temporary folder is removed, so the existence checks and the file count in
    // sameDocumentTwiceReplacesItsFile start from none.
    for (const QString &f : QDir(QDir::tempPath()).entryList({QStringLiteral("*.pdf")}))
        QFile::remove(QDir::tempPath() + QLatin1Char('/') + f);
}

// ====================================================================== the request

void TestReportService::printDocRequestIsTheGoldenEnvelope()
{
    printReceipt(m_server.host());
    QCOMPARE(m_server.requests.size(), 1);
    QFile golden(QStringLiteral(GOLDEN_DIR "/printDoc.xml"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    const QString sent = QString::fromUtf8(m_server.requests.first().body);
    const QString expected = QString::fromUtf8(golden.readAll());
    // Element by element first, so a difference is shown where it is.
    QCOMPARE(QString(sent).replace(QLatin1String("><"), QLatin1String(">\n<")).split(QLatin1Char('\n')),
             QString(expected).replace(QLatin1String("><"), QLatin1String(">\n<")).split(QLatin1Char('\n')));
    // The line split cannot tell ">\n<" in one text from "><" in the other, so the whole strings
    // are compared as well.
    QCOMPARE(sent, expected);
}

void TestReportService::requestGoesToTheServiceUrlWithItsQueryAndAnEmptySoapAction()
{
    printReceipt(m_server.host());
    const FakeSoapServer::Request &r = m_server.requests.first();
    // The service URL's path and its ?WSDL query are sent in the request line exactly as written.
    QCOMPARE(r.requestLine, QByteArray("POST /JavaReportService/YuxWebReportService?WSDL HTTP/1.1"));
    QCOMPARE(r.header("Host"), m_server.host().toLatin1());
    // The header carries two quote characters, an empty quoted action, rather than being left out.
    QCOMPARE(r.header("SOAPAction"), QByteArray("\"\""));
    QCOMPARE(r.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
}

void TestReportService::documentDateIsNoonUtcOfItsDay_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("sent");
    // Rows differ in time of day and zone but expect noon UTC of the same calendar day; at UTC+3,
    // local midnight of 3 May is 21:00 UTC on 2 May, yet 2024-05-03T12:00:00Z is expected, so the
    // day is taken before any conversion.
    QTest::newRow("local midnight") << QDateTime(QDate(2024, 5, 3), QTime(0, 0)) << "2024-05-03T12:00:00Z";
    QTest::newRow("local late evening") << QDateTime(QDate(2024, 5, 3), QTime(23, 59, 59)) << "2024-05-03T12:00:00Z";
    QTest::newRow("utc early morning") << QDateTime(QDate(2024, 12, 31), QTime(0, 30), QTimeZone::utc())
                                       << "2024-12-31T12:00:00Z";
    QTest::newRow("a date far ahead") << QDateTime(QDate(2099, 2, 28), QTime(13, 0)) << "2099-02-28T12:00:00Z";
}

void TestReportService::documentDateIsNoonUtcOfItsDay()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, sent);
    proc_ListareDocPdf(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("db"), m_server.host(), date,
                       QStringLiteral("B_Casa"), QStringLiteral("1"), true, QStringLiteral("bon_casa"),
                       QStringLiteral("x"));
    const QByteArray body = m_server.requests.first().body;
    // On failure the whole request body is printed.
    QVERIFY2(body.contains("<dataDoc>" + sent.toLatin1() + "</dataDoc>"), body.constData());
}

void TestReportService::onlySetPropertiesAreWrittenInTheirOrder_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    // A record writes only the properties whose setters were called, each once, in the type's own
    // order.
    accessClass onlyUser;
    onlyUser.set_user(QStringLiteral("casier1"));
    QTest::newRow("access: the user alone") << QString::fromUtf8(soap::envelope(onlyUser.toElement(QStringLiteral("a"))))
                                            << "<a><user>casier1</user></a>";
    accessClass setBackwards;
    setBackwards.set_user(QStringLiteral("u"));
    setBackwards.set_reportName(QStringLiteral("r"));
    setBackwards.set_dataBase(QStringLiteral("d"));
    // Set as user, reportName, dataBase but written dataBase, reportName, user.
    QTest::newRow("access: order of the type, not of the setting")
        << QString::fromUtf8(soap::envelope(setBackwards.toElement(QStringLiteral("a"))))
        << "<a><dataBase>d</dataBase><reportName>r</reportName><user>u</user></a>";
    accessClass emptyText;
    emptyText.set_password(QString());
    // Setting an empty text still counts as set, so the element appears, empty.
    QTest::newRow("access: a set empty text is written")
        << QString::fromUtf8(soap::envelope(emptyText.toElement(QStringLiteral("a")))) << "<a><password></password></a>";
    parametersClass flagFalse;
    // A false flag is written as "false" rather than dropped as if it were unset.
    flagFalse.set_marcheazaListare(false);
    QTest::newRow("parameters: a false flag is written")
        << QString::fromUtf8(soap::envelope(flagFalse.toElement(QStringLiteral("p"))))
        << "<p><marcheazaListare>false</marcheazaListare></p>";
    parametersClass none;
    // With nothing set the element has no children; the test turns a self-closing form into
    // "<p></p>".
    QTest::newRow("parameters: nothing set") << QString::fromUtf8(soap::envelope(none.toElement(QStringLiteral("p"))))
                                             << "<p></p>";
    paramDataList list;
    list.set_whereClause(QStringLiteral("w"));
    // The number keeps its digits as given, and the date is written in UTC with a trailing Z.
    list.set_cursRaportare(4.9765);
    list.set_dataSf(QDateTime(QDate(2024, 1, 31), QTime(12, 0), QTimeZone::utc()));
    QTest::newRow("data list: number, date, text in the type's order")
        << QString::fromUtf8(soap::envelope(list.toElement(QStringLiteral("l"))))
        << "<l><cursRaportare>4.9765</cursRaportare><dataSf>2024-01-31T12:00:00Z</dataSf><whereClause>w</whereClause></l>";
    Exception2 e2;
    e2.set_message_(QStringLiteral("m"));
    // The property message_ is written as the element "message", without the underscore.
    QTest::newRow("exception: message_ is the element message")
        << QString::fromUtf8(soap::envelope(e2.toElement(QStringLiteral("Exception")))) << "<Exception><message>m</message></Exception>";
}

void TestReportService::onlySetPropertiesAreWrittenInTheirOrder()
{
    QFETCH(QString, written);
    QFETCH(QString, expected);
    // The record as the body's element; an element without children is written empty.
    QString body = written.mid(written.indexOf(QLatin1String("<SOAP-ENV:Body>")) + 15);
    body = body.left(body.indexOf(QLatin1String("</SOAP-ENV:Body>")));
    // Only names made of word characters are expanded, which covers the unprefixed record elements
    // used in these rows.
    body.replace(QRegularExpression(QStringLiteral("<(\\w+)/>")), QStringLiteral("<\\1></\\1>"));
    QCOMPARE(body, expected);
}

void TestReportService::textsAreEscapedInTheRequest()
{
    // The user, password and document number carry the XML special characters.
    proc_ListareDocPdf(QStringLiteral("o'brien"), QStringLiteral("p<&>\"q"), QStringLiteral("db"), m_server.host(),
                       QDateTime(QDate(2024, 5, 3), QTime(10, 0)), QStringLiteral("B_Casa"), QStringLiteral("A&B<1>"),
                       true, QStringLiteral("bon_casa"), QStringLiteral("x"));
    const QByteArray body = m_server.requests.first().body;
    // In element text, &, < and > become entities.
    QVERIFY2(body.contains("<nrDoc>A&amp;B&lt;1&gt;</nrDoc>"), body.constData());
    // The double quote is escaped as &quot; too; the apostrophe in the user is not checked.
    QVERIFY2(body.contains("<password>p&lt;&amp;&gt;&quot;q</password>"), body.constData());
}

// ====================================================================== the answers

void TestReportService::pdfAnswerIsWrittenToTheTemporaryFolderAndItsPathAnswered()
{
    const QString path = printReceipt(m_server.host());
    // The returned path is built from the fileName argument, not from the document number.
    QCOMPARE(path, tempFile(QStringLiteral("B_CasaCASA01-1001")));
    QCOMPARE(readFile(path), kPdf);
}

void TestReportService::sameDocumentTwiceReplacesItsFile()
{
    printReceipt(m_server.host());
    // Shorter than the first document, so bytes left over from an untruncated file would show in
    // the comparison.
    const QByteArray second = "%PDF-1.4\n% printed again, shorter\n";
    m_server.answer(200, answerWith("<return>" + second.toBase64() + "</return>"));
    const QString path = printReceipt(m_server.host());
    QCOMPARE(readFile(path), second);
    // Exactly one PDF remains: the second print overwrote the first file instead of adding
    // another.
    QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("*.pdf")}).size(), 1);
}

void TestReportService::answerWithoutDocumentIsAServiceFailureAndWritesNothing_data()
{
    QTest::addColumn<QByteArray>("returnElement");
    // An empty return, a nil return and a missing return are all answers without a document.
    QTest::newRow("empty return") << QByteArray("<return></return>");
    QTest::newRow("nil return") << QByteArray(
        "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>");
    QTest::newRow("no return") << QByteArray();
}

void TestReportService::answerWithoutDocumentIsAServiceFailureAndWritesNothing()
{
    QFETCH(QByteArray, returnElement);
    m_server.answer(200, answerWith(returnElement));
    try {
        printReceipt(m_server.host());
        QFAIL("an answer without a document passed");
    } catch (const ReportServiceFailure &e) {
        // The failure message names the document number, CASA01-1001.
        QVERIFY2(e.message().contains(QLatin1String("CASA01-1001")), qPrintable(e.message()));
    }
    // Nothing is written when no document came back.
    QVERIFY(!QFile::exists(tempFile(QStringLiteral("B_CasaCASA01-1001"))));
}

void TestReportService::serviceFaultCarriesItsTextAndWritesNothing()
{
    // Here the faultstring and the detail's message are the same text, so this pins the message's
    // text but not which of the two it came from.
    m_server.answer(500, faultWith("<detail><ns2:Exception xmlns:ns2=\"http://yuxWebReport/\">"
                                   "<message>Raportul nu exista</message></ns2:Exception></detail>"));
    try {
        printReceipt(m_server.host());
        QFAIL("a fault passed");
    } catch (const ReportServiceFailure &e) {
        QCOMPARE(e.message(), QStringLiteral("Raportul nu exista"));
    }
    QVERIFY(!QFile::exists(tempFile(QStringLiteral("B_CasaCASA01-1001"))));
}

void TestReportService::otherFailuresAreErrorsOfTheirOwn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // Faults whose detail is not the service's Exception, or that have no detail, are plain errors
    // that mention the faultstring.
    QTest::newRow("fault of another shape")
        << 500 << faultWith("<detail><other xmlns=\"urn:x\">x</other></detail>") << "Raportul nu exista";
    QTest::newRow("fault without detail") << 500 << faultWith(QByteArray()) << "Raportul nu exista";
    // A non-XML body under an error status reports the status code.
    QTest::newRow("HTTP error page") << 404 << QByteArray("<html>Not Found</html>") << "HTTP 404";
    // A 200 whose body is not XML is an invalid SOAP answer.
    QTest::newRow("not XML") << 200 << QByteArray("%PDF-1.4 sent raw") << "Raspuns SOAP invalid";
    // The service's own answer envelope under an error status is not the document.
    const QByteArray document = answerWith("<return>" + kPdf.toBase64() + "</return>");
    // The status is judged before the body, so a good envelope under 503, 404 or 302 is still an
    // error naming that status.
    QTest::newRow("answer envelope under HTTP 503") << 503 << document << "HTTP 503";
    QTest::newRow("answer envelope under HTTP 404") << 404 << document << "HTTP 404";
    QTest::newRow("answer envelope under a redirect") << 302 << document << "HTTP 302";
    // An asterisk inside the base64 text makes the return unreadable.
    QTest::newRow("return that is not base64")
        << 200 << answerWith("<return>JVBERi0x*LjQK" + kPdf.toBase64() + "</return>") << "base64";
    // Dropping 3 of the 48 characters leaves 45, not a multiple of four, so decoding fails.
    QTest::newRow("return cut short") << 200 << answerWith("<return>" + kPdf.toBase64().chopped(3) + "</return>")
                                      << "base64";
    // The connection closed early: the envelope itself ends before its end.
    const QByteArray base64 = kPdf.toBase64();
    // Eight characters are two whole groups of four, which would decode cleanly on their own, so
    // this error has to come from the unfinished XML, not from base64.
    QTest::newRow("envelope cut inside the document, at a whole group of four")
        << 200 << document.left(document.indexOf(base64) + 8) << "Raspuns SOAP invalid";
    // 9 is the length of "</return>": the return is complete but the envelope is not closed, which
    // is still invalid.
    QTest::newRow("envelope cut after the document") << 200 << document.left(document.indexOf("</return>") + 9)
                                                     << "Raspuns SOAP invalid";
    // The cut falls before the return element, so the operation's answer is never complete.
    QTest::newRow("envelope cut before the operation's answer") << 200 << document.left(document.indexOf("<return>"))
                                                                << "Raspuns SOAP invalid";
}

void TestReportService::otherFailuresAreErrorsOfTheirOwn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    m_server.answer(status, body);
    try {
        printReceipt(m_server.host());
        QFAIL("the failure passed");
    } catch (const ReportServiceFailure &e) {
        // The service's own failure is caught before Error so the two kinds of failure stay apart.
        QFAIL(qPrintable(QStringLiteral("reported as the service's own failure: ") + e.message()));
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(text), qPrintable(e.message()));
    }
    // No failure kind leaves a file behind.
    QVERIFY(!QFile::exists(tempFile(QStringLiteral("B_CasaCASA01-1001"))));
}

void TestReportService::unreachableHostIsATransportError_data()
{
    QTest::addColumn<QString>("host");
    // Listening on port 0 takes a free port; closing the socket again leaves a port where, for the
    // moment, nobody listens.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    QTest::newRow("nobody listens") << QStringLiteral("127.0.0.1:%1").arg(port);
    // An empty host also has to end as a transport error.
    QTest::newRow("empty host") << QString();
}

void TestReportService::unreachableHostIsATransportError()
{
    QFETCH(QString, host);
    // This check would accept any type derived from Error, so the second call rules out the
    // service's failure type explicitly.
    QVERIFY_THROWS_EXCEPTION(Error, printReceipt(host));
    try {
        printReceipt(host);
    } catch (const ReportServiceFailure &) {
        QFAIL("a transport error reported as the service's failure");
    } catch (const Error &) {
    }
}

void TestReportService::versionReadsItsReturnText()
{
    m_server.answer(200, "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                         "<ns2:versionResponse xmlns:ns2=\"http://yuxWebReport/\"><return>7.2</return>"
                         "</ns2:versionResponse></S:Body></S:Envelope>");
    // The version call uses the same URL form as printDoc.
    YuxWebReport service(QUrl(QStringLiteral("http://%1/JavaReportService/YuxWebReportService?WSDL").arg(m_server.host())));
    QCOMPARE(service.version(), QStringLiteral("7.2"));
    // The version request is an empty element under the NS1 prefix in the service's namespace.
    QVERIFY(m_server.requests.first().body.contains("<NS1:version xmlns:NS1=\"http://yuxWebReport/\"></NS1:version>"));
}

void TestReportService::base64ReturnIsReadStrictly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("whole") << QString::fromLatin1(kPdf.toBase64()) << true << kPdf;
    // CR, LF, tab and trailing spaces between groups are skipped; the twelve remaining characters
    // decode to "%PDF-1.4\n%".
    QTest::newRow("broken in lines") << QStringLiteral("JVBERi0x\r\nLjQK\n\tJQ==  ") << true << QByteArray("%PDF-1.4\n%");
    // An empty text is read as an empty array, not as an error.
    QTest::newRow("empty") << QString() << true << QByteArray();
    QTest::newRow("character outside the alphabet") << QStringLiteral("JVBE*i0x") << false << QByteArray();
    // The underscore of the url-safe alphabet is rejected like any other character outside the
    // standard one.
    QTest::newRow("url-safe alphabet") << QStringLiteral("JVB_Ri0x") << false << QByteArray();
    QTest::newRow("non-ASCII") << QStringLiteral("JVBE\u0218i0x") << false << QByteArray();
    // Ten characters without padding do not make whole groups of four.
    QTest::newRow("missing padding") << QStringLiteral("JVBERi0xJQ") << false << QByteArray();
    // Padding is accepted only at the end.
    QTest::newRow("padding inside") << QStringLiteral("JQ==JVBE") << false << QByteArray();
}

void TestReportService::base64ReturnIsReadStrictly()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(QByteArray, bytes);
    if (readable) {
        // The decoder that reads the return of printDoc, tested on its own here.
        QCOMPARE(soap::base64Binary(text), bytes);
    } else {
        try {
            soap::base64Binary(text);
            QFAIL("a damaged text was read");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QLatin1String("base64")), qPrintable(e.message()));
        }
    }
}

// ====================================================================== the file

void TestReportService::documentNumberNeverLeavesTheTemporaryFolder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("written");
    // Slashes, backslashes and control characters, DEL included, each become '_', while dots are
    // kept.
    QTest::newRow("plain") << "B_CasaCASA01-1001" << "B_CasaCASA01-1001";
    QTest::newRow("slashes") << "B_Casa../../etc/x" << "B_Casa.._.._etc_x";
    QTest::newRow("backslashes") << "Factura_din_bon..\\..\\x" << "Factura_din_bon.._.._x";
    QTest::newRow("control characters") << QStringLiteral("B_Casa1\n2\t3") + QChar(0x7f) << "B_Casa1_2_3_";
    // ".." stays ".." and becomes "<temp>/...pdf", a file inside the folder, because ".pdf" is
    // appended to it.
    QTest::newRow("only dots") << ".." << "..";
}

void TestReportService::documentNumberNeverLeavesTheTemporaryFolder()
{
    QFETCH(QString, fileName);
    QFETCH(QString, written);
    const QString path = printReceipt(m_server.host(), fileName);
    QCOMPARE(path, tempFile(written));
    // The file's folder is the temporary folder itself, whatever the name contained.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QCOMPARE(readFile(path), kPdf);
}

void TestReportService::emptyArrayGivesAnEmptyFile()
{
    const QString path = tempFile(QStringLiteral("empty"));
    // A non-empty file is written first, so the second write has to truncate it.
    proc_ScriereOctetiFisier("old content", path);
    proc_ScriereOctetiFisier(QByteArray(), path);
    QVERIFY(QFile::exists(path));
    // An empty array still leaves the file in place, now with size 0.
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestReportService::fileThatCannotBeWrittenIsAnErrorWithItsPath_data()
{
    QTest::addColumn<QString>("tmpdir");
    QTest::addColumn<QString>("text");
    const QString file = QDir::tempPath() + QStringLiteral("/a-file");
    QFile f(file);
    // Opening for writing creates a plain file, which the first row then gives as TMPDIR.
    f.open(QIODevice::WriteOnly);
    // The message names the whole folder path, followed by " nu exista".
    QTest::newRow("a file where the folder should be") << file << file + QStringLiteral(" nu exista");
    // Only the folder's name is checked for the missing folder.
    QTest::newRow("no such folder") << QDir::tempPath() + QStringLiteral("/no-such-folder") << "no-such-folder nu exista";
}

void TestReportService::fileThatCannotBeWrittenIsAnErrorWithItsPath()
{
    QFETCH(QString, tmpdir);
    QFETCH(QString, text);
    // QDir::tempPath reads TMPDIR on Unix; the old value is put back before the checks below.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmpdir.toUtf8());
    QString got;
    try {
        printReceipt(m_server.host());
    } catch (const ReportServiceFailure &) {
        QFAIL("a file error reported as the service's failure");
    } catch (const Error &e) {
        // The message is kept and checked after TMPDIR is restored.
        got = e.message();
    }
    qputenv("TMPDIR", saved);
    QVERIFY2(got.contains(text), qPrintable(got));
    // When the folder is unusable, the document must not land at the root instead.
    QVERIFY(!QFile::exists(QStringLiteral("/B_CasaCASA01-1001.pdf")));
}

// ====================================================================== rules

void TestReportService::reportHostFollowsTheLoginServer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("host");
    // A login server whose text starts with "192" selects the internal host; "1921.example" counts
    // too, so only the first three characters matter.
    QTest::newRow("private 192 address") << "192.168.1.20" << "internal:8080";
    QTest::newRow("just 192") << "192" << "internal:8080";
    QTest::newRow("192 without a dot") << "1921.example" << "internal:8080";
    QTest::newRow("loopback") << "127.0.0.1" << "external:18082";
    QTest::newRow("10 network") << "10.192.0.1" << "external:18082";
    QTest::newRow("host name") << "db.magazin.ro" << "external:18082";
    // Texts shorter than three characters, the empty one included, always get the external host.
    QTest::newRow("shorter than three") << "19" << "external:18082";
    QTest::newRow("empty") << "" << "external:18082";
}

void TestReportService::reportHostFollowsTheLoginServer()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QCOMPARE(reportHost(server, QStringLiteral("internal:8080"), QStringLiteral("external:18082")), host);
}

void TestReportService::invoicePartnerChecks_data()
{
    QTest::addColumn<QString>("partener");
    QTest::addColumn<QVariant>("legal");
    QTest::addColumn<QString>("codCci");
    QTest::addColumn<QString>("adresa");
    QTest::addColumn<QString>("error");
    // An empty error means no exception is expected; the other messages are compared exactly,
    // carriage returns and parentheses included.
    QTest::newRow("legal person with tax ID") << "ALFA SRL" << QVariant(true) << "RO1" << "" << "";
    QTest::newRow("legal person without tax ID")
        << "GAMMA SERV SRL" << QVariant(true) << "" << "Brasov"
        << "(btnListareFactura) - \rGAMMA SERV SRL nu are CIF-ul completat.\rNu se listeaza factura.";
    // A natural person passes with any non-empty address and no tax ID.
    QTest::newRow("natural person with one address part") << "POPESCU ION" << QVariant(false) << "" << "7" << "";
    // A natural person with a tax ID but no address still fails.
    QTest::newRow("natural person without address")
        << "IONESCU MARIA" << QVariant(false) << "123" << ""
        << "((btnListareFactura)) - Pentru factura la PERSOANE FIZICE trebuie completata adresa.";
    // An invalid QVariant stands for a partner of neither kind, and that is refused even with a
    // tax ID and an address.
    QTest::newRow("kind unknown") << "X" << QVariant() << "RO1" << "Str. Y"
                                  << "(btnListareFactura) - Partenerul trebuie sa fie PERSOANA JURIDICA sau FIZICA.";
}

void TestReportService::invoicePartnerChecks()
{
    QFETCH(QString, partener);
    QFETCH(QVariant, legal);
    QFETCH(QString, codCci);
    QFETCH(QString, adresa);
    QFETCH(QString, error);
    QString got;
    try {
        checkInvoicePartner(partener, legal, codCci, adresa);
    } catch (const Error &e) {
        got = e.message();
    }
    // got stays empty when nothing is thrown, which is what the passing rows expect.
    QCOMPARE(got, error);
}

QTEST_MAIN(TestReportService)
#include "test_reportservice.moc"
