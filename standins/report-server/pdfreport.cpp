/*
 * Draws a store document as a PDF in memory, either as a copy of its fiscal receipt or as an
 * invoice built from that receipt. Both renderers lay the content out row by row through the Page
 * helper, which wraps a QPdfWriter and a QPainter, keeps the vertical position, and starts a new
 * page when the next row would not fit. Column positions are fractions of the printable width, and
 * money is rounded to cents before it is shown.
 */
#include "pdfreport.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace {

QString money(double v)
{
    // The value is rounded to cents before formatting; for example, 3.14159 becomes 314.159, which
    // rounds to 314, which prints as "3.14".
    return QString::number(std::round(v * 100) / 100, 'f', 2);
}

QString quantity(double v)
{
    // 'g' with 10 significant digits drops trailing zeros, so 3 prints as "3" and 2.5 as "2.5".
    return QString::number(v, 'g', 10);
}

QString day(const QDate &d)
{
    // An invalid date, such as an unset one, prints as nothing rather than as placeholder text.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Writes lines of text top to bottom on A4 pages at 72 units per inch (points).
class Page
{
public:
    // With the resolution set to 72, one painter unit is one point. The margins are applied by the
    // writer, so painter coordinate 0 is the top-left corner of the printable area.
    explicit Page(QBuffer *out, const QString &title) : m_writer(out)
    {
        m_writer.setPageSize(QPageSize(QPageSize::A4));
        m_writer.setResolution(72);
        m_writer.setPageMargins(QMarginsF(40, 40, 40, 40), QPageLayout::Point);
        m_writer.setTitle(title);
        m_writer.setCreator(QStringLiteral("report-server"));
        m_painter.begin(&m_writer);
        // The viewport size is read only after begin(), which is when the painter is tied to the
        // writer's page; row() compares m_y against this height.
        m_width = m_painter.viewport().width();
        m_bottom = m_painter.viewport().height();
    }
    // Ending the painter finishes the PDF and writes its last bytes into the buffer, which is why
    // the renderers let Page go out of scope before returning the bytes.
    ~Page() { m_painter.end(); }

    int width() const { return m_width; }

    void font(int size, bool bold = false)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(size);
        f.setBold(bold);
        m_painter.setFont(f);
    }

    // One line of text cells: each cell is (x, width, text, right aligned).
    struct Cell {
        int x;
        int w;
        QString text;
        bool right = false;
        bool centred = false;
    };
    void row(const QList<Cell> &cells)
    {
        // The row height is the current font's height plus 2 points, so a change of font takes
        // effect on the next row. If the row would pass the bottom, it goes to the top of a new
        // page instead.
        const int h = QFontMetrics(m_painter.font()).height() + 2;
        if (m_y + h > m_bottom) {
            m_writer.newPage();
            m_y = 0;
        }
        for (const Cell &c : cells) {
            const QRect r(c.x, m_y, c.w, h);
            // Text is cut with an ellipsis to 4 points less than the cell width, keeping a small
            // gap between neighbouring cells.
            const QString t = QFontMetrics(m_painter.font()).elidedText(c.text, Qt::ElideRight, c.w - 4);
            // When both flags are set, centred wins over right.
            const Qt::Alignment a = c.centred ? Qt::AlignHCenter : c.right ? Qt::AlignRight : Qt::AlignLeft;
            m_painter.drawText(r, a | Qt::AlignVCenter, t);
        }
        m_y += h;
    }
    void line(const QString &text, bool centred = false) { row({{0, m_width, text, false, centred}}); }
    void rule()
    {
        m_painter.drawLine(0, m_y + 3, m_width, m_y + 3);
        // Each rule takes 8 points of height, with the line drawn 3 points below the current
        // position.
        m_y += 8;
    }
    void space(int h) { m_y += h; }

private:
    QPdfWriter m_writer;
    QPainter m_painter;
    int m_width = 0;
    int m_bottom = 0;
    int m_y = 0;
};

// Takes the VAT out of a price that already includes it; for example, gross 119 at rate 19 gives
// 119 - 119*19/119 = 100.
double netOf(double gross, double rate)
{
    return gross - gross * rate / (100 + rate);
}

} // namespace

QByteArray renderReceipt(const StoreDocument &d)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    // The inner block below holds the Page, so the painter has ended and the PDF is complete in
    // bytes before they are returned.
    out.open(QIODevice::WriteOnly);
    {
        Page p(&out, QStringLiteral("Bon %1").arg(d.nrDoc));
        const int w = p.width();
        p.font(14, true);
        p.line(d.company, true);
        p.font(12, true);
        p.line(QStringLiteral("BON FISCAL - COPIE"), true);
        p.font(9);
        p.line(QStringLiteral("Document %1 din %2, casa %3").arg(d.nrDoc, day(d.dataDoc), d.pos), true);
        if (!d.receiptNo.isEmpty())
            p.line(QStringLiteral("Bon fiscal nr. %1, raport Z %2, memorie fiscala %3")
                       .arg(d.receiptNo, d.zReportNo, d.fiscalMemoryNo),
                   true);
        if (!d.partener.isEmpty())
            p.line(QStringLiteral("Client: %1%2").arg(d.partener, d.clientTaxId.isEmpty() ? QString()
                                                                                          : QStringLiteral(", CIF ") + d.clientTaxId),
                   true);
        p.rule();
        p.font(9, true);
        // The article column takes half the width, and each of the four number columns takes an
        // eighth, starting at w/2, w/2+w/8, w/2+w/4 and w-w/8.
        p.row({{0, w / 2, QStringLiteral("Articol")}, {w / 2, w / 8, QStringLiteral("Cant"), true},
               {w / 2 + w / 8, w / 8, QStringLiteral("Pret"), true}, {w / 2 + w / 4, w / 8, QStringLiteral("TVA %"), true},
               {w - w / 8, w / 8, QStringLiteral("Valoare"), true}});
        p.font(9);
        for (const DocumentLine &l : d.lines)
            p.row({{0, w / 2, l.articol}, {w / 2, w / 8, quantity(l.cant), true},
                   {w / 2 + w / 8, w / 8, money(l.pretMon), true}, {w / 2 + w / 4, w / 8, quantity(l.procTva), true},
                   {w - w / 8, w / 8, money(l.valMon), true}});
        p.rule();
        p.font(11, true);
        p.row({{0, w / 2, QStringLiteral("TOTAL")}, {w / 2, w / 2, money(d.valMon), true}});
        p.font(9);
        for (const Settlement &s : d.settlements)
            p.row({{0, w / 2, s.method}, {w / 2, w / 2, money(s.value), true}});
        p.space(10);
        p.line(QStringLiteral("Casier: %1   Inregistrat: %2")
                   .arg(d.emitent, d.dataCrono.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    }
    return bytes;
}

QByteArray renderInvoice(const StoreDocument &d)
{
    // A receipt with no invoice number is refused with ServiceRefusal before any PDF is started.
    if (d.nrDocBaza.isEmpty())
        throw ServiceRefusal(QStringLiteral("Bonul %1 din %2 nu are numar de factura.").arg(d.nrDoc, day(d.dataDoc)));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    {
        Page p(&out, QStringLiteral("Factura %1").arg(d.nrDocBaza));
        const int w = p.width();
        p.font(16, true);
        p.line(QStringLiteral("FACTURA"), true);
        p.font(10);
        p.line(QStringLiteral("Seria si numarul: %1      Data: %2").arg(d.nrDocBaza, day(d.dataDocBaza)), true);
        p.space(8);
        p.font(10, true);
        // With w = 500, the supplier's column is 200 points wide and the buyer's column starts at
        // 200.
        const int b = w * 40 / 100; // the buyer's column
        p.row({{0, b, QStringLiteral("Furnizor")}, {b, w - b, QStringLiteral("Cumparator")}});
        p.font(9);
        p.row({{0, b, d.company}, {b, w - b, d.partener}});
        p.row({{0, b, QString()},
               {b, w - b, (d.persoanaJuridica ? QStringLiteral("CIF: ") : QStringLiteral("CNP/CIF: ")) + d.codCci}});
        if (!d.regComert.isEmpty())
            p.row({{0, b, QString()}, {b, w - b, QStringLiteral("Reg. com.: ") + d.regComert}});
        p.row({{0, b, QString()}, {b, w - b, QStringLiteral("Adresa: ") + d.adresa}});
        p.rule();
        p.font(9, true);
        // The column edges are percentages of the width (0, 38, 46, 62, 76 and 88), and each cell
        // spans from its edge to the next one.
        const int c0 = 0, c1 = w * 38 / 100, c2 = w * 46 / 100, c3 = w * 62 / 100, c4 = w * 76 / 100, c5 = w * 88 / 100;
        p.row({{c0, c1 - c0, QStringLiteral("Denumire")}, {c1, c2 - c1, QStringLiteral("Cant"), true},
               {c2, c3 - c2, QStringLiteral("Pret fara TVA"), true}, {c3, c4 - c3, QStringLiteral("Valoare"), true},
               {c4, c5 - c4, QStringLiteral("Cota TVA"), true}, {c5, w - c5, QStringLiteral("TVA"), true}});
        p.font(9);
        double net = 0, vat = 0;
        for (const DocumentLine &l : d.lines) {
            // The line's value after its discount, split into net value and VAT.
            const double lineNet = std::round(netOf(l.valMon, l.procTva) * 100) / 100;
            const double lineVat = std::round((l.valMon - netOf(l.valMon, l.procTva)) * 100) / 100;
            net += lineNet;
            vat += lineVat;
            // The unit price without VAT is shown with 4 decimals; a zero quantity shows 0 instead
            // of dividing by zero.
            const double unitNet = l.cant != 0 ? netOf(l.valMon / l.cant, l.procTva) : 0;
            p.row({{c0, c1 - c0, l.articol}, {c1, c2 - c1, quantity(l.cant), true},
                   {c2, c3 - c2, QString::number(unitNet, 'f', 4), true},
                   {c3, c4 - c3, money(lineNet), true}, {c4, c5 - c4, quantity(l.procTva) + QStringLiteral("%"), true},
                   {c5, w - c5, money(lineVat), true}});
        }
        p.rule();
        p.font(10, true);
        p.row({{0, w / 2, QStringLiteral("Total fara TVA")}, {w / 2, w / 2, money(net), true}});
        p.row({{0, w / 2, QStringLiteral("Total TVA")}, {w / 2, w / 2, money(vat), true}});
        // The amount to pay is the document's own total, not the sum of the rounded net and VAT
        // totals shown above it.
        p.row({{0, w / 2, QStringLiteral("TOTAL DE PLATA")}, {w / 2, w / 2, money(d.valMon), true}});
        p.space(10);
        p.font(9);
        p.line(QStringLiteral("Factura emisa pe baza bonului fiscal %1 din %2 (achitat).").arg(d.nrDoc, day(d.dataDoc)));
        if (!d.delegatNume.isEmpty())
            p.line(QStringLiteral("Delegat: %1, CI seria %2 nr. %3, eliberat de %4")
                       .arg(d.delegatNume, d.delegatCiSerie, d.delegatCiNr, d.delegatCiEliberat));
        if (!d.transportMijloc.isEmpty() || !d.transportNr.isEmpty())
            p.line(QStringLiteral("Mijloc de transport: %1 %2").arg(d.transportMijloc, d.transportNr));
        if (d.dataExpediere.isValid())
            p.line(QStringLiteral("Data expedierii: %1").arg(d.dataExpediere.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    }
    return bytes;
}
