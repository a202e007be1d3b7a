// Feeds arbitrary bytes to the binary-form reader, as a damaged bCasa.txt or
// prmConectare.txt would: it must refuse them with an Error, never crash, and leave
// a table it refused exactly as it was.

#include "memtable.h"

#include <cstdint>
#include <cstdlib>

namespace {

void defineReceiptLines(Dataset &t)
{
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

// Whatever was loaded must be writable and read back the same.
void roundTrip(MemTable &t)
{
    const QByteArray again = t.toBinary();
    MemTable copy;
    copy.fromBinary(again);
    if (copy.toBinary() != again)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    MemTable lines;
    defineReceiptLines(lines);
    lines.open();
    lines.appendRecord({1, QStringLiteral("Paine"), QStringLiteral("Paine"), QStringLiteral("9")});
    try {
        lines.fromBinary(bytes);
        roundTrip(lines);
    } catch (const Error &) {
        // A refused file leaves the one line it had.
        if (lines.recordCount() != 1 || lines.fieldByName(QStringLiteral("articol")).asString() != QLatin1String("Paine"))
            std::abort();
    }

    MemTable bare;
    try {
        bare.fromBinary(bytes);
        roundTrip(bare);
    } catch (const Error &) {
        if (bare.fieldCount() != 0 || bare.isActive())
            std::abort();
    }
    return 0;
}
