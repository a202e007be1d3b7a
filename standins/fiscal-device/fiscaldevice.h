#pragma once
// The emulated fiscal printer's memory and its command set, without any link:
// one call per request, one answer per call. The state lives in a JSON file,
// rewritten atomically after every request, so a killed device comes back with
// its counters and its open receipt. Printed documents go to a text journal.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace deviceerror {
constexpr int PaperOut = 101;
constexpr int ReceiptAlreadyOpen = 102;
constexpr int NoReceiptOpen = 103;
constexpr int PaymentShort = 104;
constexpr int InvalidField = 105;
constexpr int WrongMode = 106;
constexpr int UnknownCommand = 107;
constexpr int ReceiptIsOpen = 108;
constexpr int PaymentStarted = 109;
constexpr int AdjustmentRefused = 110;
constexpr int ReceiptEmpty = 111;
constexpr int AlreadyPaid = 112;
constexpr int MalformedRequest = 113;

// The device's text for a code ("Eroarea N a casei de marcat." for codes it does not know).
QString text(int code);
} // namespace deviceerror

// Command numbers.
namespace devicecmd {
constexpr int OpenReceipt = 48;
constexpr int Sale = 49;
constexpr int Adjust = 51;
constexpr int Payment = 53;
constexpr int CloseReceipt = 56;
constexpr int CustomerTaxId = 57;
constexpr int CancelReceipt = 60;
constexpr int DateTime = 62;
constexpr int Report = 69;
constexpr int Cash = 70;
constexpr int LastReceipt = 71;
constexpr int DeviceInfo = 90;
constexpr int Mode = 255;
} // namespace devicecmd

struct DeviceAnswer {
    int code = 0;
    QStringList items; // after the code; on an error, the error's text
};

class FiscalDevice
{
public:
    enum Mode { Normal = 0, Test = 1, Service = 2, Training = 3 };

    struct Line {
        QString name;
        QString vatGroup;
        qint64 price = 0; // bani, per unit (rounded for the journal only)
        QString priceText;
        QString quantityText;
        qint64 value = 0;      // bani, price x quantity
        QString adjustKind;    // "DP", "DV", "MP", "MV" or empty
        QString adjustText;
        qint64 adjustment = 0; // bani, negative for a discount
    };
    struct Payment {
        int kind = 0;
        qint64 amount = 0;
    };
    struct OpenReceipt {
        QString operatorName;
        QList<Line> lines;
        QString customerTaxId;
        QList<Payment> payments;
        bool fiscal = true; // false in the test and training modes
        qint64 total() const;
        qint64 paid() const;
    };

    // Creates the state file with defaults when it does not exist.
    FiscalDevice(QString statePath, QString journalPath, QString defaultSerial);

    // Reads the state file (or writes the defaults); false with a reason when unreadable.
    bool load(QString *error);

    // Runs one request. The last-receipt command reports the sequence number of
    // the request executed before it (see rememberRequest).
    DeviceAnswer execute(int command, const QStringList &fields);

    // The repeated-request memory: the last executed request and its answer line.
    qint64 lastSeq() const { return m_lastSeq; }
    QByteArray lastRequest() const { return m_lastRequest; }
    QByteArray lastAnswer() const { return m_lastAnswer; }
    void rememberRequest(qint64 seq, const QByteArray &request, const QByteArray &answer);

    // The control channel's levers.
    void setMode(int mode);
    void setPaperOut(bool out);
    void setSerial(const QString &serial);
    void resetCounters();
    QJsonObject stateJson() const;

    int mode() const { return m_mode; }
    bool isReceiptOpen() const { return m_open.has_value(); }

private:
    DeviceAnswer openReceipt(const QStringList &f);
    DeviceAnswer sale(const QStringList &f);
    DeviceAnswer adjust(const QStringList &f);
    DeviceAnswer customerTaxId(const QStringList &f);
    DeviceAnswer payment(const QStringList &f);
    DeviceAnswer closeReceipt();
    DeviceAnswer cancelReceipt();
    DeviceAnswer report(const QStringList &f);
    DeviceAnswer cash(const QStringList &f);

    DeviceAnswer refusal(int code, const QString &detail = QString()) const;
    bool printing() const;
    void save();
    void journal(const QStringList &lines);
    QString header(const QString &title) const;

    QString m_statePath;
    QString m_journalPath;

    QString m_serial;
    QString m_fiscalMemory;
    int m_mode = Normal;
    bool m_paperOut = false;
    QMap<QString, QString> m_vatRates; // group -> percent text
    qint64 m_receiptCounter = 0;       // fiscal receipts since the last Z report
    qint64 m_fiscalReceipts = 0;       // fiscal receipts since fiscalisation (nFNum)
    qint64 m_trainingReceipts = 0;
    qint64 m_zCounter = 0;             // Z reports made
    // Day totals, in bani.
    QMap<QString, qint64> m_daySales;  // VAT group -> sales
    QMap<int, qint64> m_dayPayments;   // payment kind -> amount kept (cash less change)
    qint64 m_dayCashIn = 0;
    qint64 m_dayCashOut = 0;
    std::optional<OpenReceipt> m_open;
    qint64 m_lastReceipt = 0, m_lastZ = 0, m_lastFNum = 0;
    qint64 m_lastSeq = 0;
    QByteArray m_lastRequest, m_lastAnswer;
};
