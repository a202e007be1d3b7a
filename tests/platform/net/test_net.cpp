// HTTP exchanges and HTML pages: what comes back from a local server (statuses,
// encodings, character sets, failures), the wait that repaints but holds the
// user's input, and elements and inner text of parsed pages.

#include "htmldocument.h"
#include "httpclient.h"
#include "webstandin.h"

#include <QApplication>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Builds a gzip stream, not a bare zlib one: windowBits 15 + 16 makes zlib add the gzip header and
// trailer. The whole input goes through one deflate call with Z_FINISH, so the output buffer is
// sized up front from deflateBound plus 32 spare bytes for the gzip framing, then cut down to
// total_out.
QByteArray gzip(const QByteArray &data)
{
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(data.size()))) + 32, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(int(s.total_out));
    deflateEnd(&s);
    return out;
}

// Gives the text as ISO-8859-2 bytes, a single-byte charset, so tests can show that a declared
// charset, not UTF-8, decodes a body.
QByteArray latin2(const QString &s)
{
    QStringEncoder e("ISO-8859-2");
    return e.encode(s);
}

// Does nothing but count its paint events, so a test can tell whether repaints were processed
// while the client was waiting for an answer.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

// QTest runs each private slot as a test and calls init before every one; each _data slot feeds
// its matching test one row at a time.
class TestNet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    // pages
    void elementByIdIgnoresCaseAndTakesTheFirstInDocumentOrder();
    void elementsWithoutIdMatchNoName();
    void elementByTagNameIgnoresCase();
    void onlyElementsBelowTheBodyAreFound();
    void innerTextAsThePageShowsIt_data();
    void innerTextAsThePageShowsIt();
    void pageCharsetComesFromTheAnswerElseFromThePage();

    // exchanges
    void requestGoesOutAsGivenAndTheBodyComesBackWhateverTheStatus();
    void everyHttpStatusIsAnAnswerWithItsBody_data();
    void everyHttpStatusIsAnAnswerWithItsBody();
    void exchangeEndingWithoutStatusIsAFailure_data();
    void exchangeEndingWithoutStatusIsAFailure();
    void redirectIsFollowedOnlyWhenAsked();
    void gzipBodyIsInflatedAndTheDeclaredCharsetDecodesIt();
    void bodyWithoutCharsetIsUtf8();
    void damagedGzipBodyIsAnError();
    void refusedConnectionRaisesTheClientsMessage();
    void malformedAddressRaises_data();
    void malformedAddressRaises();
    void connectionNotMadeInTimeEndsTheExchange();
    void waitingKeepsRepainting();
    void startedExchangeLetsTheCallerWaitInPasses();

private:
    webstandin::Server *m_server = nullptr;
};

void TestNet::initTestCase()
{
    m_server = new webstandin::Server(QStringLiteral(WEB_STANDIN_TAXPAYERS), this);
    QVERIFY(m_server->listen());
}

void TestNet::init()
{
    // Clearing the scripted answer and the recorded requests keeps them from leaking into the next
    // test, where the checks count requests starting from zero.
    m_server->override = nullptr;
    m_server->clearRequests();
}

// ====================================================================== pages

void TestNet::elementByIdIgnoresCaseAndTakesTheFirstInDocumentOrder()
{
    // The wanted id appears twice, as MAIN on a P nested in a section and as main on a later div;
    // getting "a" shows that case is ignored and that the first match in document order wins
    // whatever its depth. The id=x div before them must be passed over.
    const HtmlDocument doc("<html><body><div id=x>0</div><section><p id=MAIN>a</p></section>"
                           "<div id=main>b</div></body></html>");
    const HtmlElement e = doc.elementById(QStringLiteral("main"));
    QVERIFY(!e.isNull());
    QCOMPARE(e.innerText(), QStringLiteral("a"));
    // The tag name comes back upper-case although the page wrote it in lower case.
    QCOMPARE(e.tagName(), QStringLiteral("P"));
    QVERIFY(doc.elementById(QStringLiteral("nowhere")).isNull());
}

void TestNet::elementsWithoutIdMatchNoName()
{
    // One div has no id and one has an empty id; neither may match an empty name, and a tag name
    // is never taken for an id.
    const HtmlDocument doc("<body><div>a</div><div id=''>b</div></body>");
    QVERIFY(doc.elementById(QString()).isNull());
    QVERIFY(doc.elementById(QStringLiteral("div")).isNull());
}

void TestNet::elementByTagNameIgnoresCase()
{
    // Two CENTER elements differ only in case; every spelling of the query must return the first
    // one, with its tag name in upper case.
    const HtmlDocument doc("<BODY><P>x</P><CENTER>first</CENTER><center>second</center></BODY>");
    for (const char *name : {"center", "CENTER", "CeNtEr"}) {
        const HtmlElement e = doc.elementByTagName(QLatin1String(name));
        QVERIFY(!e.isNull());
        QCOMPARE(e.tagName(), QStringLiteral("CENTER"));
        QCOMPARE(e.innerText(), QStringLiteral("first"));
    }
    QVERIFY(doc.elementByTagName(QStringLiteral("table")).isNull());
}

void TestNet::onlyElementsBelowTheBodyAreFound()
{
    // The id=main element and the title are inside head, and body itself is not counted, so only
    // the elements under body can be found.
    const HtmlDocument doc("<html><head><title>t</title><meta id=main></head><body><p>x</p></body></html>");
    QVERIFY(doc.elementById(QStringLiteral("main")).isNull());
    QVERIFY(doc.elementByTagName(QStringLiteral("title")).isNull());
    QVERIFY(doc.elementByTagName(QStringLiteral("body")).isNull());
}

void TestNet::innerTextAsThePageShowsIt_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");
    // A line break in inner text is a CR LF pair.
    QTest::newRow("br") << QByteArray("A<br>B") << QStringLiteral("A\r\nB");
    // Each br gives its own break, so two in a row leave an empty line between A and B.
    QTest::newRow("two br give an empty line") << QByteArray("A<br><br>B") << QStringLiteral("A\r\n\r\nB");
    // A boundary between blocks gives a single break, not an empty line between the paragraphs.
    QTest::newRow("paragraphs") << QByteArray("<p>A</p><p>B</p>") << QStringLiteral("A\r\nB");
    QTest::newRow("block inside text") << QByteArray("A<div>B</div>C") << QStringLiteral("A\r\nB\r\nC");
    // Runs of spaces, tabs and newlines turn into one space, and blanks at either end are dropped.
    QTest::newRow("blanks collapse") << QByteArray("  A \n\t  B  ") << QStringLiteral("A B");
    QTest::newRow("inline elements") << QByteArray("<span>A</span> <b>B</b>") << QStringLiteral("A B");
    // Cells of a row are joined by a tab and rows by CR LF; the blanks around " V " and the
    // newlines between the cells and rows are dropped, giving "L:\tV\r\nM:\tW".
    QTest::newRow("table rows and cells")
        << QByteArray("<table><tr><td>L:</td>\n<td> V </td></tr>\n<tr><td>M:</td><td>W</td></tr></table>")
        << QStringLiteral("L:\tV\r\nM:\tW");
    // The non-breaking space is kept as U+00A0 and is never collapsed or trimmed, even at the very
    // end of the text.
    QTest::newRow("non-breaking space stays") << QByteArray("A&nbsp;B <i>&nbsp;</i>")
                                              << QStringLiteral("A\u00A0B \u00A0");
    // The contents of script and style give no text, so A and B end up side by side.
    QTest::newRow("script and style are not shown")
        << QByteArray("A<script>var x = 1;</script><style>p{}</style>B") << QStringLiteral("AB");
    // Inside pre the double blank stays and the newline becomes CR LF.
    QTest::newRow("preformatted keeps its blanks") << QByteArray("<pre>a  b\nc</pre>")
                                                   << QStringLiteral("a  b\r\nc");
}

void TestNet::innerTextAsThePageShowsIt()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    // Each row's fragment is wrapped in a div with id t, so the same lookup reads every row.
    const HtmlDocument doc("<html><body><div id=t>" + html + "</div></body></html>");
    QCOMPARE(doc.elementById(QStringLiteral("t")).innerText(), text);
}

void TestNet::pageCharsetComesFromTheAnswerElseFromThePage()
{
    // The name holds letters outside Latin-1, so decoding the bytes with any charset but the right
    // one would change them.
    const QString name = QStringLiteral("BUCURE\u015eTI \u0163\u0103");
    const QByteArray page = "<html><head><meta charset=\"iso-8859-2\"></head><body><p id=n>" + latin2(name)
                            + "</p></body></html>";
    // metaCharset reads the charset from the page's meta tag, giving it back as the page wrote it.
    QCOMPARE(HtmlDocument::metaCharset(page), QByteArray("iso-8859-2"));
    // No charset is passed here, so the meta declaration decodes the ISO-8859-2 bytes back into
    // the same name.
    QCOMPARE(HtmlDocument(page).elementById(QStringLiteral("n")).innerText(), name);
    // The answer's own declaration wins over the page's.
    const QByteArray utf8 = "<html><head><meta charset=\"iso-8859-2\"></head><body><p id=n>" + name.toUtf8()
                            + "</p></body></html>";
    // These body bytes are UTF-8 while the meta still says iso-8859-2, so only the charset passed
    // as the second argument can give the name back unchanged.
    QCOMPARE(HtmlDocument(utf8, "utf-8").elementById(QStringLiteral("n")).innerText(), name);
}

// ====================================================================== exchanges

void TestNet::requestGoesOutAsGivenAndTheBodyComesBackWhateverTheStatus()
{
    // Every request gets a 404 with an HTML body, which lets the test show that an error status is
    // still returned as an answer.
    m_server->override = [](const webstandin::Request &, webstandin::Response &r) {
        r.status = 404;
        r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        r.body = "<html><body>Nu am gasit</body></html>";
        return true;
    };
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("http://127.0.0.1:%1/api/x?y=1").arg(m_server->port());
    request.headers = {{"Content-Type", "application/json"}, {"X-Test", "1"}};
    request.body = "[{\"a\":\"b\"}]";
    // send does not raise for the 404; its status and body come back like any other answer.
    const HttpResponse answer = HttpClient::send(request);
    QCOMPARE(answer.status, 404);
    QCOMPARE(answer.text(), QStringLiteral("<html><body>Nu am gasit</body></html>"));

    QCOMPARE(m_server->requests().size(), 1);
    const webstandin::Request &got = m_server->requests().first();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.target, QByteArray("/api/x?y=1"));
    // A single value shows that the caller's Content-Type was sent once.
    QCOMPARE(got.headerValues("Content-Type"), QList<QByteArray>{"application/json"});
    QCOMPARE(got.header("X-Test"), QByteArray("1"));
    QCOMPARE(got.body, request.body);
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

void TestNet::everyHttpStatusIsAnAnswerWithItsBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // The body is raw bytes under a charset=UTF-8 header; the expected text in the rows is those
    // same bytes read as UTF-8.
    const QByteArray json = "{\"cod\":\"\xc8\x98\"}";
    const Headers utf8 = {{"Content-Type", "application/json; charset=UTF-8"}};
    const Headers latin2Page = {{"Content-Type", "text/html; charset=ISO-8859-2"}};
    const QByteArray page = "<html><body>Eroare \xaa</body></html>"; // \xaa: S-cedilla in ISO-8859-2
    const QString pageText = QStringLiteral("<html><body>Eroare \u015e</body></html>");
    // Each row scripts one status with its headers and body; the test expects that same status
    // back and the body decoded as text, with no exception.
    QTest::newRow("200") << 200 << utf8 << json << QStringLiteral("{\"cod\":\"\u0218\"}");
    QTest::newRow("201") << 201 << utf8 << json << QStringLiteral("{\"cod\":\"\u0218\"}");
    // A 204 carries no body by the protocol's rule, whatever the server sends after it.
    QTest::newRow("204") << 204 << utf8 << json << QString();
    // With followRedirects left unset, the 301 and its body are the answer even though a Location
    // header is present.
    QTest::newRow("301 (not followed)")
        << 301 << Headers{{"Location", "/elsewhere"}, {"Content-Type", "text/html"}} << QByteArray("<a>moved</a>")
        << QStringLiteral("<a>moved</a>");
    QTest::newRow("400") << 400 << latin2Page << page << pageText;
    // The 401 and 407 rows carry only a challenge header and no Content-Type, so their plain ASCII
    // bodies are read with the default charset.
    QTest::newRow("401") << 401 << Headers{{"WWW-Authenticate", "Basic realm=\"anaf\""}} << QByteArray("no access")
                         << QStringLiteral("no access");
    QTest::newRow("403") << 403 << latin2Page << page << pageText;
    QTest::newRow("404") << 404 << latin2Page << page << pageText;
    QTest::newRow("407") << 407 << Headers{{"Proxy-Authenticate", "Basic realm=\"proxy\""}}
                         << QByteArray("proxy says no") << QStringLiteral("proxy says no");
    QTest::newRow("418") << 418 << utf8 << QByteArray("{\"teapot\":true}") << QStringLiteral("{\"teapot\":true}");
    QTest::newRow("500") << 500 << utf8 << json << QStringLiteral("{\"cod\":\"\u0218\"}");
    QTest::newRow("503") << 503 << latin2Page << page << pageText;
}

void TestNet::everyHttpStatusIsAnAnswerWithItsBody()
{
    QFETCH(int, status);
    QFETCH(Headers, headers);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    m_server->override = [=](const webstandin::Request &, webstandin::Response &r) {
        r.status = status;
        r.headers = headers;
        r.body = body;
        return true;
    };
    HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("http://127.0.0.1:%1/api/PlatitorTvaRest/v8/tva").arg(m_server->port());
    request.headers = {{"Content-Type", "application/json"}, {"Accept-Encoding", "UTF-8"}};
    request.body = "[{\"cui\":\"1\",\"data\":\"2026-12-17\"}]";
    request.connectTimeoutMs = 2000;
    HttpResponse answer;
    // Any Error here means the client treated the status itself as a failure, which no row allows,
    // so QFAIL reports the client's message.
    try {
        answer = HttpClient::send(request);
    } catch (const Error &e) {
        QFAIL(qPrintable(QStringLiteral("an answer with a status taken as a failure: ") + e.message()));
    }
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.text(), text);
    QCOMPARE(m_server->requests().size(), 1); // nothing followed, nothing repeated
}

void TestNet::exchangeEndingWithoutStatusIsAFailure_data()
{
    QTest::addColumn<QByteArray>("sent");
    // Three ways for a server to end the exchange without a whole status line: sending nothing,
    // sending a line that is not HTTP, and stopping partway through the status code.
    QTest::newRow("closed without a word") << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("hello there\r\n\r\n");
    QTest::newRow("status line cut short") << QByteArray("HTTP/1.1 20");
}

void TestNet::exchangeEndingWithoutStatusIsAFailure()
{
    QFETCH(QByteArray, sent);
    // A bare QTcpServer is used so the test can send any bytes at all in place of an HTTP answer.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&server, sent] {
        QTcpSocket *s = server.nextPendingConnection();
        // The answer is given once the request is in, then the connection ends.
        connect(s, &QTcpSocket::readyRead, s, [s, sent] {
            // The reply waits for a read that holds the blank line ending the request headers;
            // each readAll uses up what it has checked.
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            s->write(sent);
            // disconnectFromHost first writes out the pending bytes and then closes, so the client
            // receives exactly those bytes followed by the end of the stream.
            s->disconnectFromHost();
        });
    });
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    request.connectTimeoutMs = 2000;
    // The transfer timeout is far longer than this exchange, so the Error has to come from the
    // missing status and not from a timeout.
    request.transferTimeoutMs = 10000;
    QVERIFY_THROWS_EXCEPTION(Error, HttpClient::send(request));
}

void TestNet::redirectIsFollowedOnlyWhenAsked()
{
    m_server->override = [](const webstandin::Request &q, webstandin::Response &r) {
        if (q.path == "/old") {
            r.status = 302;
            r.headers = {{"Location", "/new"}};
            r.body = "moved";
        } else {
            r.body = "the page";
        }
        return true;
    };
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/old").arg(m_server->port());
    // Without followRedirects the client returns the 302 as it is.
    QCOMPARE(HttpClient::send(request).status, 302);
    // The same request with followRedirects set goes on to /new and returns that page.
    request.followRedirects = true;
    const HttpResponse followed = HttpClient::send(request);
    QCOMPARE(followed.status, 200);
    QCOMPARE(followed.text(), QStringLiteral("the page"));
}

void TestNet::gzipBodyIsInflatedAndTheDeclaredCharsetDecodesIt()
{
    const QString text = QStringLiteral("{\"denumire\":\"\u015eTEFAN \u0162\u0102RAN\"}");
    m_server->override = [text](const webstandin::Request &, webstandin::Response &r) {
        // The charset is quoted and upper-case here; declaredCharset must give it back unquoted
        // and lower-case.
        r.headers = {{"Content-Type", "application/json; charset=\"ISO-8859-2\""}, {"Content-Encoding", "gzip"}};
        // The text is encoded to ISO-8859-2 first and then gzipped, so text() has to inflate the
        // body before it decodes it with the declared charset.
        r.body = gzip(latin2(text));
        return true;
    };
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
    request.headers = {{"Accept-Encoding", "UTF-8"}};
    const HttpResponse answer = HttpClient::send(request);
    QCOMPARE(answer.declaredCharset(), QByteArray("iso-8859-2"));
    QCOMPARE(answer.text(), text);
}

void TestNet::bodyWithoutCharsetIsUtf8()
{
    const QString text = QStringLiteral("\u0218coal\u0103");
    m_server->override = [text](const webstandin::Request &, webstandin::Response &r) {
        // The Content-Type has no charset parameter, so text() falls back to UTF-8.
        r.headers = {{"Content-Type", "application/json"}};
        r.body = text.toUtf8();
        return true;
    };
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
    QCOMPARE(HttpClient::send(request).text(), text);
}

void TestNet::damagedGzipBodyIsAnError()
{
    m_server->override = [](const webstandin::Request &, webstandin::Response &r) {
        r.headers = {{"Content-Encoding", "gzip"}};
        // Keeping only the first 8 bytes leaves less than the 10-byte gzip header, with no
        // compressed data and no trailer, which must raise rather than give partial text.
        r.body = gzip("whole answer").left(8);
        return true;
    };
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
    request.headers = {{"Accept-Encoding", "UTF-8"}};
    QVERIFY_THROWS_EXCEPTION(Error, HttpClient::send(request));
}

void TestNet::refusedConnectionRaisesTheClientsMessage()
{
    // Listening and then closing leaves a local port that was free a moment ago, so a connection
    // to it is expected to be refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    request.connectTimeoutMs = 2000;
    try {
        HttpClient::send(request);
        QFAIL("no error");
    } catch (const Error &e) {
        // The Error carries the client's own wording, which has to mention the refusal.
        QVERIFY2(e.message().contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(e.message()));
    }
}

void TestNet::malformedAddressRaises_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << QString();
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/tva");
    QTest::newRow("no host") << QStringLiteral("http://");
    QTest::newRow("blank inside") << QStringLiteral("http://exa mple/");
}

void TestNet::malformedAddressRaises()
{
    QFETCH(QString, url);
    HttpRequest request;
    request.url = url;
    QVERIFY_THROWS_EXCEPTION(Error, HttpClient::send(request));
}

void TestNet::connectionNotMadeInTimeEndsTheExchange()
{
    // A listening socket that never accepts, its queue filled: the next connection
    // attempt is left unanswered by the system.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
    // The backlog is 0 and accept is never called, so the few connections the system queues are
    // never taken.
    QVERIFY(::listen(fd, 0) == 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    const quint16 port = ntohs(a.sin_port);
    QList<int> fillers;
    // Three non-blocking connects are started and left pending to fill that queue; their results
    // are not read.
    for (int i = 0; i < 3; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fillers.append(c);
    }

    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    // The 300 ms connect timeout keeps the test short, and the Error's message has to say that it
    // timed out.
    request.connectTimeoutMs = 300;
    try {
        HttpClient::send(request);
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("timed out")), qPrintable(e.message()));
    }
    // The filler sockets and the listener are closed only after the check, so the queue stays full
    // for the whole attempt.
    for (int c : fillers)
        ::close(c);
    ::close(fd);
}

void TestNet::waitingKeepsRepainting()
{
    m_server->override = [](const webstandin::Request &, webstandin::Response &r) {
        r.body = "ok";
        // Holding the answer back 200 ms gives the 20 ms timer below time to fire while send is
        // still waiting.
        r.delayMs = 200;
        return true;
    };
    PaintCounter window;
    window.resize(100, 50);
    window.show();
    // The window must be on screen and its first paints processed before the count is taken, or
    // the paints from the first exposure would be counted as repaints made during the wait.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int before = window.paints;

    // A repaint asked for while the answer is awaited happens before the answer.
    QTimer::singleShot(20, &window, [&window] { window.update(); });
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
    // send returns only once the answer is in, so the timer can fire, and the repaint it asks for
    // can happen, only if send processes events while it waits.
    QCOMPARE(HttpClient::send(request).text(), QStringLiteral("ok"));
    // A higher count shows that the update() asked for during the blocking call was painted before
    // the call returned.
    QVERIFY(window.paints > before);
}

void TestNet::startedExchangeLetsTheCallerWaitInPasses()
{
    m_server->override = [](const webstandin::Request &, webstandin::Response &r) {
        r.body = "late";
        r.delayMs = 150;
        return true;
    };
    HttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
    // The exchange is held as an object that the caller polls, instead of being run to its end by
    // a single blocking call.
    HttpExchange exchange(request);
    // Asking for the response before the exchange has finished raises an Error rather than
    // blocking.
    QVERIFY_THROWS_EXCEPTION(Error, exchange.response());
    int passes = 0;
    // Each pass waits up to 10 ms; the cap of 1000 passes bounds the loop to about ten seconds if
    // the exchange never finishes.
    while (!exchange.isFinished() && passes < 1000) {
        exchange.wait(10, true);
        ++passes;
    }
    QVERIFY(exchange.isFinished());
    // Once isFinished is true, response() gives the delayed body.
    QCOMPARE(exchange.response().text(), QStringLiteral("late"));
}

QTEST_MAIN(TestNet)
#include "test_net.moc"
