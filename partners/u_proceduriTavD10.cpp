/*
 * Holds the two tax-ID lookups and the text rules they share. proc_VerificareCIF reduces an ID to
 * its digits, posts them with today's date as JSON and returns the answer's text.
 * proc_VerificareCIFPaginaWeb checks the ID, loads the registry page whose address and time limit
 * come from settings, and polls every 100 ms until the connection drops, the page finishes or the
 * limit passes. It then reads the page's "main" and "center" elements into a message and a value
 * list. dataBlockValues turns that block into values through colonParts and trimBlanks.
 */
#include "u_proceduriTavD10.h"

#include "connectivity.h"
#include "htmldocument.h"
#include "httpclient.h"
#include "numberformat.h"
#include "u_dmYuxPos.h"

#include <QElapsedTimer>
#include <QUrl>

namespace {

const QString kNoConnection = QStringLiteral("Lipsa conexiune internet.");
const QString kNoAnswer = QStringLiteral("Pagina nu raspunde.");

// How often the page wait looks at the connection and the page.
constexpr int kPassMs = 100;

bool isBlank(QChar c)
{
    // Space, every control code up to 0x20, and the non-breaking space 0xA0 count as blank.
    return c.unicode() <= 0x20 || c.unicode() == 0xA0;
}

QString trimBlanks(const QString &s)
{
    int from = 0;
    int to = int(s.size());
    while (from < to && isBlank(s.at(from)))
        ++from;
    while (to > from && isBlank(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

// The parts of a line between ':' separators (a lone CR or LF separates too),
// empty parts skipped; a ':' inside a stretch opened by a quote character, up to
// the matching quote or the end, does not separate. Quotes stay in the parts.
QStringList colonParts(const QString &s)
{
    QStringList parts;
    const int n = int(s.size());
    // Quotes are included among the stops so the scan pauses on them and can switch quote state; a
    // stopped quote is never a separator itself.
    auto separates = [](QChar c) {
        return c == QLatin1Char(':') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\'')
            || c == QLatin1Char('"');
    };
    int tail = 0;
    QChar quote;
    bool end = false;
    while (!end) {
        // CR and LF at the start of a part are skipped, so a line break never begins a part.
        while (tail < n && (s.at(tail) == QLatin1Char('\r') || s.at(tail) == QLatin1Char('\n')))
            ++tail;
        const int head = tail;
        for (;;) {
            // Outside quotes the scan stops at any stop character; inside, only at the matching
            // quote. Traced: `Nr: "a:b" x` gives "Nr" and ` "a:b" x`.
            while (tail < n && (quote.isNull() ? !separates(s.at(tail)) : s.at(tail) != quote))
                ++tail;
            if (tail < n && (s.at(tail) == QLatin1Char('\'') || s.at(tail) == QLatin1Char('"'))) {
                if (!quote.isNull() && quote == s.at(tail))
                    quote = QChar();
                else if (quote.isNull())
                    quote = s.at(tail);
                ++tail;
                continue;
            }
            break;
        }
        // The last part ends at the string's end; the ++tail below steps over each separator, and
        // two adjacent separators give tail equal to head, so nothing is appended.
        end = tail >= n;
        if (tail > head)
            parts.append(s.mid(head, tail - head));
        ++tail;
    }
    return parts;
}

const Settings &settings()
{
    static const Settings defaults;
    // Before the data module exists, default settings are used.
    return dmYuxPos ? dmYuxPos->settings : defaults;
}

} // namespace

// ====================================================================== rules

QString taxlookup::digitsOf(const QString &taxId)
{
    QString digits;
    // Traced: "RO 123-45" gives "12345".
    for (const QChar c : taxId)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

QByteArray taxlookup::requestBody(const QString &digits, const QDate &day)
{
    // Only digits go between the quotes, so the JSON needs no escaping.
    return QByteArrayLiteral("[{\"cui\":\"") + digits.toUtf8() + QByteArrayLiteral("\",\"data\":\"")
        + day.toString(QStringLiteral("yyyy-MM-dd")).toUtf8() + QByteArrayLiteral("\"}]");
}

QString taxlookup::registryPageUrl(const QString &addressTemplate, const QString &taxId)
{
    // The tax ID goes into the address as data: nothing in it can change where the
    // request goes.
    QString url = addressTemplate;
    // Every "%1" in the template is replaced.
    return url.replace(QStringLiteral("%1"), QString::fromLatin1(QUrl::toPercentEncoding(taxId)));
}

QStringList taxlookup::dataBlockValues(const QString &block)
{
    QStringList values;
    if (block.isEmpty())
        return values;
    // CR LF is turned into a backtick and split on, so a backtick inside the block also ends a
    // line. Traced: "CUI: 123\r\nNr: J40/1/2000" gives "123" and "J40/1/2000".
    QString delimited = block;
    delimited.replace(QStringLiteral("\r\n"), QStringLiteral("`"));
    for (const QString &item : delimited.split(QLatin1Char('`'))) {
        const QStringList parts = colonParts(item);
        values.append(parts.isEmpty() ? QString() : trimBlanks(parts.last()));
    }
    return values;
}

// ====================================================================== lookups

void proc_VerificareCIF(QString &pEroare, QString &pRaspuns, const QString &pUrl, const QString &pCIF)
{
    // Both outputs are cleared first, so the early return leaves an empty answer.
    pEroare.clear();
    pRaspuns.clear();
    const QDate today = QDate::currentDate();
    const QString digits = taxlookup::digitsOf(pCIF);
    // The limit of ten is counted after non-digits are stripped.
    if (digits.size() > 10) {
        pEroare = QStringLiteral("(proc_VerificareCIF) - CIF-ul are mai mult de 10 cifre.");
        return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = pUrl;
    request.headers = {{"Content-Type", "application/json"}, {"Accept-Encoding", "UTF-8"}};
    request.body = taxlookup::requestBody(digits, today);
    request.connectTimeoutMs = 2000;
    pRaspuns = HttpClient::send(request).text();
}

void proc_VerificareCIFPaginaWeb(const QString &pCIF, QString &pMesaj, QStringList &pLista)
{
    pMesaj.clear();
    // Checked in order: connection, empty ID, more than ten characters, and not a whole number.
    if (!net::isConnected()) {
        pMesaj = kNoConnection;
        return;
    }
    if (pCIF.isEmpty()) {
        pMesaj = QStringLiteral("Cui necompletat. Nu se interogheaza.");
        return;
    }
    if (pCIF.size() > 10) {
        pMesaj = QStringLiteral("CUI (") + pCIF + QStringLiteral(") ") + QStringLiteral(" depaseste 10 cifre. EROARE.");
        return;
    }
    if (!numfmt::tryToInt32(pCIF, nullptr)) {
        pMesaj = QStringLiteral("CUI (") + pCIF + QStringLiteral(")") + QStringLiteral(" nu este numeric.");
        return;
    }

    HttpRequest request;
    request.url = taxlookup::registryPageUrl(settings().registryPage, pCIF);
    request.noCache = true;
    request.followRedirects = true; // as a browser loads the page
    request.transferTimeoutMs = 0; // the wait below bounds the whole load
    HttpExchange page(request);
    // A negative setting counts as 0: unless the page has finished within the first 100 ms pass,
    // the answer is "no answer".
    const int limit = std::max(0, settings().registryPageTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    // The user may go on working while the page loads: the window stays live.
    while (pMesaj.isEmpty()) {
        page.wait(kPassMs, true);
        if (!net::isConnected()) {
            pMesaj = kNoConnection;
            break;
        }
        // A response that raises Error counts as no answer rather than failing the lookup.
        if (page.isFinished()) {
            HttpResponse answer;
            try {
                answer = page.response();
            } catch (const Error &) {
                pMesaj = kNoAnswer;
                break;
            }
            const HtmlDocument document(answer.body, answer.declaredCharset());
            const HtmlElement main = document.elementById(QStringLiteral("main"));
            // Text containing "Nu exista" in the "main" element marks the ID as unknown, and this
            // check comes before the data block is read.
            if (!main.isNull() && main.innerText().contains(QStringLiteral("Nu exista"))) {
                pMesaj = QStringLiteral("Cui inexistent.");
                break;
            }
            const HtmlElement block = document.elementByTagName(QStringLiteral("center"));
            if (!main.isNull() && !block.isNull()) {
                pLista = taxlookup::dataBlockValues(block.innerText());
                pMesaj = QStringLiteral("Nu sunt erori");
                break;
            }
            // The page came without the registry's answer: nothing more will come.
            pMesaj = kNoAnswer;
            break;
        }
        // The time limit is checked after the finished check, so a page that completes on the last
        // pass is still read.
        if (clock.elapsed() >= limit) {
            pMesaj = kNoAnswer;
            break;
        }
    }
}
