/*
 * Simulates a fiscal cash register that takes numbered commands with text fields and answers each
 * with a code and a list of text items. execute() screens printing commands against the mode and
 * the paper, then dispatches to one handler per command. The handlers work on an optional open
 * receipt, the day's totals and the receipt and report counters, all kept as whole bani. Each
 * change is written straight to the JSON state file through save(), and printed output is appended
 * as text to the journal file. load() reads that state back in the same shape that stateJson()
 * writes.
 */
#include "fiscaldevice.h"

#include "amount.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace deviceerror {
// Code 0 means success; a code not listed falls back to a generic message that carries the number,
// so every code has some text.
QString text(int code)
{
    switch (code) {
    case 0: return QStringLiteral("OK.");
    case PaperOut: return QStringLiteral("Lipsa hartie.");
    case ReceiptAlreadyOpen: return QStringLiteral("Un bon este deja deschis.");
    case NoReceiptOpen: return QStringLiteral("Nu este niciun bon deschis.");
    case PaymentShort: return QStringLiteral("Platile nu acopera totalul bonului.");
    case InvalidField: return QStringLiteral("Camp invalid.");
    case WrongMode: return QStringLiteral("Comanda nu este permisa in modul curent.");
    case UnknownCommand: return QStringLiteral("Comanda necunoscuta.");
    case ReceiptIsOpen: return QStringLiteral("Comanda nu este permisa cat timp un bon este deschis.");
    case PaymentStarted: return QStringLiteral("Plata bonului a inceput.");
    case AdjustmentRefused: return QStringLiteral("Discountul sau majorarea nu sunt permise aici.");
    case ReceiptEmpty: return QStringLiteral("Bonul nu are nimic de plata.");
    case AlreadyPaid: return QStringLiteral("Bonul este deja platit.");
    case MalformedRequest: return QStringLiteral("Cerere gresit formata.");
    }
    return QStringLiteral("Eroarea %1 a casei de marcat.").arg(code);
}
} // namespace deviceerror

using namespace deviceerror;

namespace {

// The position in this list is the payment kind. payment() accepts only indexes 0 to 7, and
// closeReceipt() takes change back from kind 0, so cash has to stay first.
const QStringList paymentNames = {
    QStringLiteral("NUMERAR"), QStringLiteral("CARD"), QStringLiteral("CREDIT"),
    QStringLiteral("TICHETE MASA"), QStringLiteral("TICHETE VALORICE"), QStringLiteral("VOUCHER"),
    QStringLiteral("PLATA MODERNA"), QStringLiteral("ALTE METODE")};

// JSON numbers are doubles, which hold whole bani amounts exactly up to 2^53.
QJsonObject baniMap(const QMap<QString, qint64> &m)
{
    QJsonObject o;
    for (auto it = m.begin(); it != m.end(); ++it)
        o.insert(it.key(), double(it.value()));
    return o;
}

// Used only for the journal header; a mode outside the four known values prints as "?".
QString modeName(int mode)
{
    switch (mode) {
    case FiscalDevice::Normal: return QStringLiteral("normal");
    case FiscalDevice::Test: return QStringLiteral("testare");
    case FiscalDevice::Service: return QStringLiteral("service");
    case FiscalDevice::Training: return QStringLiteral("scolarizare");
    }
    return QStringLiteral("?");
}

} // namespace

// Adjustments are stored with their sign (negative for discounts), so a plain sum gives the amount
// due.
qint64 FiscalDevice::OpenReceipt::total() const
{
    qint64 t = 0;
    for (const Line &l : lines)
        t += l.value + l.adjustment;
    return t;
}

// The sum may exceed total(); the excess is the change that closeReceipt() prints as REST.
qint64 FiscalDevice::OpenReceipt::paid() const
{
    qint64 p = 0;
    for (const Payment &x : payments)
        p += x.amount;
    return p;
}

// These are defaults: load() replaces the serial, the fiscal memory and the VAT table whenever the
// state file holds them.
FiscalDevice::FiscalDevice(QString statePath, QString journalPath, QString defaultSerial)
    : m_statePath(std::move(statePath)), m_journalPath(std::move(journalPath)), m_serial(std::move(defaultSerial))
{
    m_fiscalMemory = QStringLiteral("FM0000000001");
    m_vatRates = {{QStringLiteral("A"), QStringLiteral("19")}, {QStringLiteral("B"), QStringLiteral("9")},
                  {QStringLiteral("C"), QStringLiteral("5")},  {QStringLiteral("D"), QStringLiteral("0")},
                  {QStringLiteral("E"), QStringLiteral("21")}, {QStringLiteral("F"), QStringLiteral("11")}};
}

// A missing state file is not an error: the defaults are written out and loading succeeds. On the
// two failure paths the message is written through error without a check, so callers must pass a
// valid pointer.
bool FiscalDevice::load(QString *error)
{
    QFile f(m_statePath);
    if (!f.exists()) {
        save();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QJsonParseError pe;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll(), &pe).object();
    if (pe.error != QJsonParseError::NoError) {
        *error = pe.errorString();
        return false;
    }
    // toString with a default keeps the constructor's serial and fiscal memory when the key is
    // absent; the other fields fall back to 0, false or empty.
    m_serial = o.value(QStringLiteral("serial")).toString(m_serial);
    m_fiscalMemory = o.value(QStringLiteral("fiscalMemory")).toString(m_fiscalMemory);
    m_mode = o.value(QStringLiteral("mode")).toInt();
    m_paperOut = o.value(QStringLiteral("paperOut")).toBool();
    // The VAT table is replaced only when the file has one, so an old state file keeps the
    // built-in groups.
    if (o.contains(QStringLiteral("vatRates"))) {
        m_vatRates.clear();
        const QJsonObject r = o.value(QStringLiteral("vatRates")).toObject();
        for (auto it = r.begin(); it != r.end(); ++it)
            m_vatRates.insert(it.key(), it.value().toString());
    }
    m_receiptCounter = o.value(QStringLiteral("receiptCounter")).toInteger();
    m_fiscalReceipts = o.value(QStringLiteral("fiscalReceipts")).toInteger();
    m_trainingReceipts = o.value(QStringLiteral("trainingReceipts")).toInteger();
    m_zCounter = o.value(QStringLiteral("zCounter")).toInteger();
    const QJsonObject day = o.value(QStringLiteral("day")).toObject();
    const QJsonObject sales = day.value(QStringLiteral("sales")).toObject();
    for (auto it = sales.begin(); it != sales.end(); ++it)
        m_daySales.insert(it.key(), it.value().toInteger());
    const QJsonObject pays = day.value(QStringLiteral("payments")).toObject();
    for (auto it = pays.begin(); it != pays.end(); ++it)
        m_dayPayments.insert(it.key().toInt(), it.value().toInteger());
    m_dayCashIn = day.value(QStringLiteral("cashIn")).toInteger();
    m_dayCashOut = day.value(QStringLiteral("cashOut")).toInteger();
    const QJsonObject last = o.value(QStringLiteral("last")).toObject();
    m_lastReceipt = last.value(QStringLiteral("receipt")).toInteger();
    m_lastZ = last.value(QStringLiteral("z")).toInteger();
    m_lastFNum = last.value(QStringLiteral("fnum")).toInteger();
    m_lastSeq = o.value(QStringLiteral("lastSeq")).toInteger();
    m_lastRequest = o.value(QStringLiteral("lastRequest")).toString().toUtf8();
    m_lastAnswer = o.value(QStringLiteral("lastAnswer")).toString().toUtf8();
    // Reset first, so a state whose "open" is null, or missing, leaves no receipt open.
    m_open.reset();
    const QJsonValue open = o.value(QStringLiteral("open"));
    if (open.isObject()) {
        const QJsonObject r = open.toObject();
        OpenReceipt rc;
        rc.operatorName = r.value(QStringLiteral("operator")).toString();
        rc.customerTaxId = r.value(QStringLiteral("taxId")).toString();
        // A receipt saved without the flag counts as fiscal.
        rc.fiscal = r.value(QStringLiteral("fiscal")).toBool(true);
        for (const QJsonValue &v : r.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject l = v.toObject();
            Line line;
            line.name = l.value(QStringLiteral("name")).toString();
            line.vatGroup = l.value(QStringLiteral("vat")).toString();
            line.priceText = l.value(QStringLiteral("price")).toString();
            line.quantityText = l.value(QStringLiteral("quantity")).toString();
            line.value = l.value(QStringLiteral("value")).toInteger();
            line.adjustKind = l.value(QStringLiteral("adjustKind")).toString();
            line.adjustText = l.value(QStringLiteral("adjustText")).toString();
            line.adjustment = l.value(QStringLiteral("adjustment")).toInteger();
            rc.lines.append(line);
        }
        for (const QJsonValue &v : r.value(QStringLiteral("payments")).toArray()) {
            const QJsonObject p = v.toObject();
            rc.payments.append({p.value(QStringLiteral("kind")).toInt(), p.value(QStringLiteral("amount")).toInteger()});
        }
        // The "total" and "paid" fields that stateJson() adds are not read back; both are
        // recomputed from the lines and payments.
        m_open = rc;
    }
    return true;
}

// Mirrors load() key for key, with every 64-bit counter and amount written as a double.
QJsonObject FiscalDevice::stateJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("serial"), m_serial);
    o.insert(QStringLiteral("fiscalMemory"), m_fiscalMemory);
    o.insert(QStringLiteral("mode"), m_mode);
    o.insert(QStringLiteral("paperOut"), m_paperOut);
    QJsonObject rates;
    for (auto it = m_vatRates.begin(); it != m_vatRates.end(); ++it)
        rates.insert(it.key(), it.value());
    o.insert(QStringLiteral("vatRates"), rates);
    o.insert(QStringLiteral("receiptCounter"), double(m_receiptCounter));
    o.insert(QStringLiteral("fiscalReceipts"), double(m_fiscalReceipts));
    o.insert(QStringLiteral("trainingReceipts"), double(m_trainingReceipts));
    o.insert(QStringLiteral("zCounter"), double(m_zCounter));
    QJsonObject day;
    day.insert(QStringLiteral("sales"), baniMap(m_daySales));
    QJsonObject pays;
    for (auto it = m_dayPayments.begin(); it != m_dayPayments.end(); ++it)
        pays.insert(QString::number(it.key()), double(it.value()));
    day.insert(QStringLiteral("payments"), pays);
    day.insert(QStringLiteral("cashIn"), double(m_dayCashIn));
    day.insert(QStringLiteral("cashOut"), double(m_dayCashOut));
    o.insert(QStringLiteral("day"), day);
    // "open" is either the receipt object or JSON null, which load() turns back into no open
    // receipt.
    if (m_open) {
        QJsonObject r;
        r.insert(QStringLiteral("operator"), m_open->operatorName);
        r.insert(QStringLiteral("taxId"), m_open->customerTaxId);
        r.insert(QStringLiteral("fiscal"), m_open->fiscal);
        QJsonArray lines;
        for (const Line &l : m_open->lines) {
            lines.append(QJsonObject{{QStringLiteral("name"), l.name},
                                     {QStringLiteral("vat"), l.vatGroup},
                                     {QStringLiteral("price"), l.priceText},
                                     {QStringLiteral("quantity"), l.quantityText},
                                     {QStringLiteral("value"), double(l.value)},
                                     {QStringLiteral("adjustKind"), l.adjustKind},
                                     {QStringLiteral("adjustText"), l.adjustText},
                                     {QStringLiteral("adjustment"), double(l.adjustment)}});
        }
        r.insert(QStringLiteral("lines"), lines);
        QJsonArray pays2;
        for (const Payment &p : m_open->payments)
            pays2.append(QJsonObject{{QStringLiteral("kind"), p.kind}, {QStringLiteral("amount"), double(p.amount)}});
        r.insert(QStringLiteral("payments"), pays2);
        r.insert(QStringLiteral("total"), double(m_open->total()));
        r.insert(QStringLiteral("paid"), double(m_open->paid()));
        o.insert(QStringLiteral("open"), r);
    } else {
        o.insert(QStringLiteral("open"), QJsonValue::Null);
    }
    o.insert(QStringLiteral("last"), QJsonObject{{QStringLiteral("receipt"), double(m_lastReceipt)},
                                                 {QStringLiteral("z"), double(m_lastZ)},
                                                 {QStringLiteral("fnum"), double(m_lastFNum)}});
    o.insert(QStringLiteral("lastSeq"), double(m_lastSeq));
    o.insert(QStringLiteral("lastRequest"), QString::fromUtf8(m_lastRequest));
    o.insert(QStringLiteral("lastAnswer"), QString::fromUtf8(m_lastAnswer));
    return o;
}

void FiscalDevice::save()
{
    // Atomic: a device killed mid-write keeps the previous state, never half of one.
    QSaveFile f(m_statePath);
    // If the file cannot be opened the change lives only in memory and is lost when the process
    // ends; no error is reported.
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QJsonDocument(stateJson()).toJson(QJsonDocument::Indented));
    f.commit();
}

// The sequence number stored here is what the LastReceipt answer returns as its fifth item, and it
// survives a restart because it is saved.
void FiscalDevice::rememberRequest(qint64 seq, const QByteArray &request, const QByteArray &answer)
{
    m_lastSeq = seq;
    m_lastRequest = request;
    m_lastAnswer = answer;
    save();
}

// Like the other setters, this saves at once so the state file always matches memory.
void FiscalDevice::setMode(int mode)
{
    m_mode = mode;
    save();
}

void FiscalDevice::setPaperOut(bool out)
{
    m_paperOut = out;
    save();
}

void FiscalDevice::setSerial(const QString &serial)
{
    m_serial = serial;
    save();
}

// Clears counters, day totals, the open receipt and the last receipt numbers; the serial, mode,
// paper flag, VAT table and the remembered request are kept.
void FiscalDevice::resetCounters()
{
    m_receiptCounter = m_fiscalReceipts = m_trainingReceipts = m_zCounter = 0;
    m_daySales.clear();
    m_dayPayments.clear();
    m_dayCashIn = m_dayCashOut = 0;
    m_open.reset();
    m_lastReceipt = m_lastZ = m_lastFNum = 0;
    save();
}

// Example: PaymentShort with detail "Rest de plata 2.00" gives one item made of the code's text, a
// space, then the detail.
DeviceAnswer FiscalDevice::refusal(int code, const QString &detail) const
{
    QString message = text(code);
    if (!detail.isEmpty())
        message += QLatin1Char(' ') + detail;
    return {code, {message}};
}

// Only the paper flag decides whether the device can print.
bool FiscalDevice::printing() const
{
    return !m_paperOut;
}

DeviceAnswer FiscalDevice::execute(int command, const QStringList &fields)
{
    namespace c = devicecmd;
    // Commands left out of this list, such as CancelReceipt and the queries, still run in Service
    // mode and without paper.
    const bool prints = command == c::OpenReceipt || command == c::Sale || command == c::Adjust || command == c::Payment
                        || command == c::CloseReceipt || command == c::CustomerTaxId || command == c::Report
                        || command == c::Cash;
    // The mode is checked before the paper, so in Service mode with no paper the answer is
    // WrongMode.
    if (prints && m_mode == Service)
        return refusal(WrongMode);
    if (prints && !printing())
        return refusal(PaperOut);

    DeviceAnswer a;
    switch (command) {
    case c::OpenReceipt: a = openReceipt(fields); break;
    case c::Sale: a = sale(fields); break;
    case c::Adjust: a = adjust(fields); break;
    case c::Payment: a = payment(fields); break;
    case c::CloseReceipt: a = closeReceipt(); break;
    case c::CustomerTaxId: a = customerTaxId(fields); break;
    case c::CancelReceipt: a = cancelReceipt(); break;
    case c::DateTime: {
        const QDateTime now = QDateTime::currentDateTime();
        a.items = {now.toString(QStringLiteral("dd-MM-yyyy")), now.toString(QStringLiteral("HH:mm:ss"))};
        break;
    }
    case c::Report: a = report(fields); break;
    case c::Cash: a = cash(fields); break;
    case c::LastReceipt:
        // Items in order: last fiscal receipt number, the Z it belongs to, the fiscal number, "1"
        // when a receipt is open, and the last remembered sequence.
        a.items = {QString::number(m_lastReceipt), QString::number(m_lastZ), QString::number(m_lastFNum),
                   m_open ? QStringLiteral("1") : QStringLiteral("0"), QString::number(m_lastSeq)};
        break;
    case c::DeviceInfo: a.items = {m_serial, m_fiscalMemory}; break;
    case c::Mode: a.items = {QString::number(m_mode)}; break;
    default: a = refusal(UnknownCommand, QStringLiteral("(%1)").arg(command)); break;
    }
    return a;
}

// Whether the receipt is fiscal is fixed here from the mode: only Normal gives a fiscal receipt,
// and changing the mode later does not change an open one.
DeviceAnswer FiscalDevice::openReceipt(const QStringList &f)
{
    if (m_open)
        return refusal(ReceiptAlreadyOpen);
    OpenReceipt r;
    r.operatorName = f.value(0);
    r.fiscal = m_mode == Normal;
    m_open = r;
    save();
    return {};
}

// Lines can be added only while no payment has been made. The answer is the receipt's running
// total.
DeviceAnswer FiscalDevice::sale(const QStringList &f)
{
    if (!m_open)
        return refusal(NoReceiptOpen);
    if (!m_open->payments.isEmpty())
        return refusal(PaymentStarted);
    if (f.size() < 4)
        return refusal(InvalidField, QStringLiteral("O vanzare cere denumire, grupa TVA, pret si cantitate."));
    Line l;
    l.name = f[0];
    if (l.name.trimmed().isEmpty())
        return refusal(InvalidField, QStringLiteral("Denumirea articolului lipseste."));
    l.vatGroup = f[1];
    if (!m_vatRates.contains(l.vatGroup))
        return refusal(InvalidField, QStringLiteral("Grupa TVA necunoscuta \"%1\".").arg(f[1]));
    const auto price = parseDecimal(f[2]);
    // A zero price passes; only negative prices are refused.
    if (!price || price->isNegative())
        return refusal(InvalidField, QStringLiteral("Pret invalid \"%1\".").arg(f[2]));
    const auto qty = parseDecimal(f[3]);
    // A negative quantity passes and gives a line with a negative value, which adjust() will not
    // discount.
    if (!qty || qty->isZero())
        return refusal(InvalidField, QStringLiteral("Cantitate invalida \"%1\".").arg(f[3]));
    // Keeps every later product of price, quantity and percent within range.
    if (std::fabs(f[2].toDouble() * f[3].toDouble()) > 1e9)
        return refusal(InvalidField, QStringLiteral("Valoarea liniei este in afara limitelor."));
    // The original texts are kept for printing and for exact percent arithmetic in adjust(); the
    // bani values serve the totals.
    l.priceText = f[2];
    l.quantityText = f[3];
    l.price = toBani(*price);
    l.value = productInBani(*price, *qty);
    m_open->lines.append(l);
    save();
    return {0, {baniText(m_open->total())}};
}

// Acts only on the last line, and only once per line. DP and MP take a percent of price times
// quantity, DV and MV take a fixed value; kinds starting with D lower the line, the others raise
// it.
DeviceAnswer FiscalDevice::adjust(const QStringList &f)
{
    if (!m_open)
        return refusal(NoReceiptOpen);
    if (!m_open->payments.isEmpty())
        return refusal(PaymentStarted);
    if (m_open->lines.isEmpty())
        return refusal(AdjustmentRefused, QStringLiteral("Nu exista nicio linie de vanzare."));
    Line &l = m_open->lines.last();
    if (!l.adjustKind.isEmpty())
        return refusal(AdjustmentRefused, QStringLiteral("Linia are deja un discount sau o majorare."));
    const QString kind = f.value(0);
    const auto amount = parseDecimal(f.value(1));
    if (!amount || amount->isNegative() || amount->isZero())
        return refusal(InvalidField, QStringLiteral("Suma invalida \"%1\".").arg(f.value(1)));
    qint64 change = 0;
    if (kind == QLatin1String("DP") || kind == QLatin1String("MP")) {
        // The percent goes through toBani, so the 10000 limit here is the value the message calls
        // 100 percent.
        if (toBani(*amount) > 10000)
            return refusal(InvalidField, QStringLiteral("Procent peste 100."));
        // The stored texts passed parseDecimal when sale() accepted the line, which is why they
        // are dereferenced without a check.
        change = percentOfProduct(*parseDecimal(l.priceText), *parseDecimal(l.quantityText), *amount);
    } else if (kind == QLatin1String("DV") || kind == QLatin1String("MV")) {
        change = toBani(*amount);
    } else {
        return refusal(InvalidField, QStringLiteral("Tip necunoscut de discount sau majorare \"%1\".").arg(kind));
    }
    if (kind.startsWith(QLatin1Char('D'))) {
        // Example: a discount worth 500 bani on a line worth 300 bani is refused, so a discount
        // can bring a line to zero but never below it.
        if (l.value < 0 || change > l.value)
            return refusal(AdjustmentRefused, QStringLiteral("Discountul depaseste valoarea liniei."));
        change = -change;
    }
    // A non-empty kind marks the line as adjusted and blocks a second adjustment.
    l.adjustKind = kind;
    l.adjustText = f.value(1);
    l.adjustment = change;
    save();
    return {0, {baniText(m_open->total())}};
}

// The tax id must be 1 to 30 characters after trimming. It can be set again, replacing the old
// one, even after payments have started.
DeviceAnswer FiscalDevice::customerTaxId(const QStringList &f)
{
    if (!m_open)
        return refusal(NoReceiptOpen);
    const QString id = f.value(0).trimmed();
    if (id.isEmpty() || id.size() > 30)
        return refusal(InvalidField, QStringLiteral("CIF invalid \"%1\".").arg(f.value(0)));
    m_open->customerTaxId = id;
    save();
    return {};
}

DeviceAnswer FiscalDevice::payment(const QStringList &f)
{
    if (!m_open)
        return refusal(NoReceiptOpen);
    // A receipt whose total is zero or below takes no payments, though closeReceipt() will still
    // close it.
    if (m_open->lines.isEmpty() || m_open->total() <= 0)
        return refusal(ReceiptEmpty);
    bool ok = false;
    const int kind = f.value(0).toInt(&ok);
    if (!ok || kind < 0 || kind >= paymentNames.size())
        return refusal(InvalidField, QStringLiteral("Tip de plata necunoscut \"%1\".").arg(f.value(0)));
    const auto amount = parseDecimal(f.value(1));
    // An amount that comes to 0 bani is refused along with negative ones.
    if (!amount || amount->isNegative() || toBani(*amount) == 0)
        return refusal(InvalidField, QStringLiteral("Suma invalida \"%1\".").arg(f.value(1)));
    // Once the total is covered, further payments are refused; the payment that covers it may
    // overshoot.
    if (m_open->paid() >= m_open->total())
        return refusal(AlreadyPaid);
    m_open->payments.append({kind, toBani(*amount)});
    save();
    const qint64 rest = m_open->total() - m_open->paid();
    // Items are the amount still due and the change, at most one of them non-zero. Example: a
    // total of 1800 and a payment of 2000 give rest -200, so the items are 0 and 200 bani.
    return {0, {baniText(qMax<qint64>(rest, 0)), baniText(qMax<qint64>(-rest, 0))}};
}

DeviceAnswer FiscalDevice::closeReceipt()
{
    if (!m_open)
        return refusal(NoReceiptOpen);
    if (m_open->lines.isEmpty())
        return refusal(ReceiptEmpty);
    // Closing needs at least one line and payments that cover the total, so a receipt with a total
    // of 0 closes with no payment at all.
    const qint64 total = m_open->total();
    const qint64 paid = m_open->paid();
    if (paid < total)
        return refusal(PaymentShort, QStringLiteral("Rest de plata %1.").arg(baniText(total - paid)));

    // Copied because the open receipt is cleared before the printout is built from it.
    const OpenReceipt r = *m_open;
    qint64 number, fnum;
    if (r.fiscal) {
        number = ++m_receiptCounter;
        fnum = ++m_fiscalReceipts;
        for (const Line &l : r.lines)
            m_daySales[l.vatGroup] += l.value + l.adjustment;
        for (const Payment &p : r.payments)
            m_dayPayments[p.kind] += p.amount;
        if (paid > total)
            m_dayPayments[0] -= paid - total; // change is given back in cash
        m_lastReceipt = number;
        // A receipt belongs to the Z report that has not yet been printed, the one after
        // m_zCounter.
        m_lastZ = m_zCounter + 1;
        m_lastFNum = fnum;
    } else {
        // Test and training receipts have their own numbering and leave the
        // fiscal counters and day totals alone.
        number = ++m_trainingReceipts;
        fnum = 0;
    }
    // Computed for fiscal and non-fiscal receipts alike, and printed on both.
    const qint64 z = m_zCounter + 1;
    m_open.reset();
    // The counters are saved before the journal is written, so the saved state can be ahead of the
    // journal but never behind it.
    save();

    QStringList out;
    out << header(r.fiscal ? QStringLiteral("BON FISCAL") : QStringLiteral("BON DE SCOLARIZARE - NEFISCAL"));
    if (!r.customerTaxId.isEmpty())
        out << QStringLiteral("CIF client: %1").arg(r.customerTaxId);
    out << QStringLiteral("Operator: %1").arg(r.operatorName);
    for (const Line &l : r.lines) {
        out << QStringLiteral("%1").arg(l.name);
        out << QStringLiteral("   %1 x %2 = %3 %4").arg(l.quantityText, l.priceText, baniText(l.value), l.vatGroup);
        if (!l.adjustKind.isEmpty())
            out << QStringLiteral("   %1 %2 = %3").arg(l.adjustKind, l.adjustText, baniText(l.adjustment));
    }
    out << QStringLiteral("TOTAL %1").arg(baniText(total));
    for (const Payment &p : r.payments)
        out << QStringLiteral("%1 %2").arg(paymentNames[p.kind], baniText(p.amount));
    if (paid > total)
        out << QStringLiteral("REST %1").arg(baniText(paid - total));
    // Non-fiscal receipts print fiscal number 0.
    out << QStringLiteral("BON %1  Z %2  NR. FISCAL %3").arg(number).arg(z).arg(fnum);
    journal(out);
    // Answers with the receipt number, the Z number and the fiscal number.
    return {0, {QString::number(number), QString::number(z), QString::number(fnum)}};
}

DeviceAnswer FiscalDevice::cancelReceipt()
{
    // Works without paper too: the cancellation is recorded, not printed.
    if (!m_open)
        return refusal(NoReceiptOpen);
    // Copied so the journal entry can show the operator, line count and total after the receipt is
    // cleared.
    const OpenReceipt r = *m_open;
    m_open.reset();
    save();
    journal({header(QStringLiteral("BON ANULAT")), QStringLiteral("Operator: %1").arg(r.operatorName),
             QStringLiteral("%1 linii, total %2").arg(r.lines.size()).arg(baniText(r.total()))});
    return {};
}

// An X report prints the day's totals and changes nothing. A Z report prints the same totals, then
// advances the Z counter and clears the day's totals and the per-day receipt counter. The fiscal
// receipt count is not cleared, so fiscal numbers keep rising across days.
DeviceAnswer FiscalDevice::report(const QStringList &f)
{
    const QString kind = f.value(0);
    // The kind is checked before the open receipt, so a bad kind gets InvalidField even while a
    // receipt is open.
    if (kind != QLatin1String("X") && kind != QLatin1String("Z"))
        return refusal(InvalidField, QStringLiteral("Raport necunoscut \"%1\".").arg(kind));
    if (m_open)
        return refusal(ReceiptIsOpen);
    qint64 total = 0;
    QStringList out;
    const bool z = kind == QLatin1String("Z");
    const qint64 number = m_zCounter + 1; // the day's report, Z or X
    out << header(z ? QStringLiteral("RAPORT Z %1").arg(number) : QStringLiteral("RAPORT X"));
    for (auto it = m_daySales.begin(); it != m_daySales.end(); ++it) {
        out << QStringLiteral("TOTAL %1 (%2%) %3").arg(it.key(), m_vatRates.value(it.key()), baniText(it.value()));
        // The report total covers sales only; cash put in or taken out appears on its own line and
        // is not added.
        total += it.value();
    }
    for (auto it = m_dayPayments.begin(); it != m_dayPayments.end(); ++it)
        out << QStringLiteral("%1 %2").arg(paymentNames.value(it.key()), baniText(it.value()));
    out << QStringLiteral("INTRODUCERI %1  RETRAGERI %2").arg(baniText(m_dayCashIn), baniText(m_dayCashOut));
    out << QStringLiteral("BONURI FISCALE %1  TOTAL %2").arg(m_receiptCounter).arg(baniText(total));
    if (z) {
        m_zCounter = number;
        m_receiptCounter = 0;
        m_daySales.clear();
        m_dayPayments.clear();
        m_dayCashIn = m_dayCashOut = 0;
        save();
    }
    journal(out);
    // Answers with the report number and the sales total; for X the number is that of the coming
    // Z.
    return {0, {QString::number(number), baniText(total)}};
}

// Kind "0" puts cash in and "1" takes it out. Both only add to running totals, so a withdrawal is
// never checked against the cash held.
DeviceAnswer FiscalDevice::cash(const QStringList &f)
{
    const QString kind = f.value(0);
    if (kind != QLatin1String("0") && kind != QLatin1String("1"))
        return refusal(InvalidField,
                       QStringLiteral("Tip de operatie: 0 introducere, 1 retragere, nu \"%1\".").arg(kind));
    if (m_open)
        return refusal(ReceiptIsOpen);
    const auto amount = parseDecimal(f.value(1));
    if (!amount || amount->isNegative() || toBani(*amount) == 0)
        return refusal(InvalidField, QStringLiteral("Suma invalida \"%1\".").arg(f.value(1)));
    const qint64 bani = toBani(*amount);
    const bool in = kind == QLatin1String("0");
    (in ? m_dayCashIn : m_dayCashOut) += bani;
    save();
    journal({header(in ? QStringLiteral("INTRODUCERE NUMERAR") : QStringLiteral("RETRAGERE NUMERAR")),
             QStringLiteral("SUMA %1").arg(baniText(bani))});
    // Answers with both running totals after the change.
    return {0, {baniText(m_dayCashIn), baniText(m_dayCashOut)}};
}

// Every journal entry starts with a line holding the serial, the fiscal memory, the current time
// and the mode name, followed by the title on its own line.
QString FiscalDevice::header(const QString &title) const
{
    return QStringLiteral("== %1 | %2 | %3 | mod %4\n%5")
        .arg(m_serial, m_fiscalMemory, QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")),
             modeName(m_mode), title);
}

// Nothing is written when no journal path is set or the file cannot be opened. Each entry ends
// with an empty line that separates it from the next.
void FiscalDevice::journal(const QStringList &lines)
{
    if (m_journalPath.isEmpty())
        return;
    QFile f(m_journalPath);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write((lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n")).toUtf8());
}
