#pragma once
// The two report designs the stand-in knows, rendered as PDF with Qt's PDF writer.

#include "storedocument.h"

#include <QByteArray>

// The receipt, as a copy of the fiscal receipt.
QByteArray renderReceipt(const StoreDocument &d);
// The invoice made from the receipt; ServiceRefusal when the receipt has no invoice number.
QByteArray renderInvoice(const StoreDocument &d);
