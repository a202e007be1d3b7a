/*
 * Builds the field lists of the receipt lines, order lines and connection tables on any Dataset,
 * and turns a table into string lists that QCOMPARE can compare and print. describe renders one
 * cell together with its type. describeRows joins each record's cells into one line. snapshot puts
 * the table's active flag, state, position, record count, modified flag and field definitions
 * ahead of those rows. A test takes a snapshot before an operation and compares it with one taken
 * after, to prove the operation changed nothing.
 */
#pragma once
// Tables and helpers shared by the dataset tests.

#include "memtable.h"

#include <QStringList>

#include <cstring>

namespace fixtures {

// The receipt lines table, as the sale screen defines it.
inline void defineReceiptLines(Dataset &t)
{
    // Field order matters: cell(r, c) and describeRows index by position, and records appended
    // from positional lists fill the fields in this order.
    t.addField({QStringLiteral("RecId"), FieldKind::Integer});
    t.addField({QStringLiteral("articol"), FieldKind::WideString, 200});
    t.addField({QStringLiteral("den_scurta"), FieldKind::WideString, 30});
    t.addField({QStringLiteral("proc_tva"), FieldKind::String, 20});
    t.addField({QStringLiteral("cantitate"), FieldKind::String, 20});
    t.addField({QStringLiteral("pret"), FieldKind::String, 20});
    t.addField({QStringLiteral("proc_disc"), FieldKind::String, 20});
    t.addField({QStringLiteral("disc_val"), FieldKind::String, 20});
    t.addField({QStringLiteral("valoare"), FieldKind::Float});
    t.addField({QStringLiteral("politica"), FieldKind::String, 20});
    t.addField({QStringLiteral("tratare_tva"), FieldKind::String, 20});
    t.addField({QStringLiteral("tip_disc"), FieldKind::String, 20});
}

// The order lines table of the orders window.
inline void defineOrderLines(Dataset &t)
{
    t.addField({QStringLiteral("RecId"), FieldKind::Integer});
    // Unlike the receipt lines, text here is String rather than WideString, and quantities, prices
    // and percentages are Float rather than text.
    t.addField({QStringLiteral("articol"), FieldKind::String, 200});
    t.addField({QStringLiteral("den_scurta"), FieldKind::String, 30});
    t.addField({QStringLiteral("cantitate"), FieldKind::Float});
    t.addField({QStringLiteral("pret"), FieldKind::Float});
    t.addField({QStringLiteral("proc_disc"), FieldKind::Float});
    t.addField({QStringLiteral("val_disc"), FieldKind::Float});
    t.addField({QStringLiteral("tip_disc"), FieldKind::String, 20});
    t.addField({QStringLiteral("proc_tva"), FieldKind::Float});
    t.addField({QStringLiteral("tratare_tva"), FieldKind::String, 20});
    t.addField({QStringLiteral("politica"), FieldKind::String, 20});
    t.addField({QStringLiteral("valoare"), FieldKind::Float});
}

// The login's connection file table.
inline void defineConnection(Dataset &t)
{
    t.addField({QStringLiteral("ip"), FieldKind::String, 100});
    t.addField({QStringLiteral("port"), FieldKind::Integer});
    t.addField({QStringLiteral("baza_date"), FieldKind::String, 100});
    t.addField({QStringLiteral("utilizator"), FieldKind::String, 100});
}

// A value with its type, doubles to the last bit, so comparisons miss nothing.
inline QString describe(const QVariant &v)
{
    // An invalid QVariant and a null of any type both print as null, so a missing value and a
    // typed null compare equal.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // memcpy copies the double's eight raw bytes into an integer, and the bits are printed as
        // 16 zero-padded hex digits; for example, 1.5 gives double:1.5(3ff8000000000000), so a
        // difference in the last bit shows even where the decimal text would hide it.
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return QStringLiteral("double:%1(%2)").arg(QString::number(d, 'g', 17)).arg(bits, 16, 16, QLatin1Char('0'));
    }
    // Times and date-times use an explicit format with milliseconds, so two values that differ
    // only there do not compare equal.
    if (v.typeId() == QMetaType::QDateTime)
        return QStringLiteral("datetime:") + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    if (v.typeId() == QMetaType::QTime)
        return QStringLiteral("time:") + v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
}

inline QStringList describeRows(const Dataset &t)
{
    QStringList out;
    // Records are walked in order and cells in field order, giving one line per record with the
    // cells joined by " | "; an empty table gives an empty list.
    for (int r = 0; r < t.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.fieldCount(); ++c)
            cells << describe(t.cell(r, c));
        out << cells.join(QLatin1String(" | "));
    }
    return out;
}

// Everything a failed load must leave as it was.
inline QStringList snapshot(const Dataset &t)
{
    QStringList out;
    out << QStringLiteral("active=%1 state=%2 recNo=%3 count=%4 modified=%5")
               .arg(t.isActive()).arg(int(t.state())).arg(t.recNo()).arg(t.recordCount()).arg(t.isModified());
    // Field definitions are included as well, so a load that adds, drops or retypes fields also
    // counts as a change.
    for (const FieldDef &d : t.fieldDefs())
        out << QStringLiteral("field %1 kind=%2 size=%3 calc=%4").arg(d.name).arg(int(d.kind)).arg(d.size).arg(d.calculated);
    out << describeRows(t);
    return out;
}

} // namespace fixtures
