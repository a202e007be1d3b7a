// Feeds arbitrary bytes to the binary-form reader, as a damaged bCasa.txt or
// prmConectare.txt would: it must refuse them with an Error, never crash, and leave
// a table it refused exactly as it was.

#include "memtable.h"
#include "tablefixtures.h"

#include <cstdint>
#include <cstdlib>

namespace {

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
    fixtures::defineReceiptLines(lines);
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
