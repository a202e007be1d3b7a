#include "errors.h"

namespace drivererror {

QString text(int code)
{
    switch (code) {
    case 0: return QStringLiteral("OK.");
    // The device's codes.
    case 101: return QStringLiteral("Out of paper.");
    case 102: return QStringLiteral("A receipt is already open.");
    case 103: return QStringLiteral("No receipt is open.");
    case 104: return QStringLiteral("The payments do not cover the receipt total.");
    case 105: return QStringLiteral("Invalid field.");
    case 106: return QStringLiteral("Command not allowed in the current mode.");
    case 107: return QStringLiteral("Unknown command.");
    case 108: return QStringLiteral("Command not allowed while a receipt is open.");
    case 109: return QStringLiteral("Payment has started on this receipt.");
    case 110: return QStringLiteral("Discount or markup not allowed here.");
    case 111: return QStringLiteral("The receipt has nothing to pay.");
    case 112: return QStringLiteral("The receipt is already paid.");
    case 113: return QStringLiteral("Malformed request.");
    // The server's (200 is the client's own, when it cannot reach the server).
    case 200: return QStringLiteral("The driver server cannot be reached.");
    case NotConnected: return QStringLiteral("No fiscal device is connected.");
    case NoAnswer: return QStringLiteral("The fiscal device did not answer in time.");
    case LinkLost: return QStringLiteral("The link to the fiscal device was lost.");
    case CannotOpen: return QStringLiteral("Cannot open the link to the fiscal device.");
    case BadSettings: return QStringLiteral("Invalid transport settings.");
    case BadScript: return QStringLiteral("Invalid script.");
    case UnknownCommandName: return QStringLiteral("Unknown command name.");
    case OutcomeUnknown:
        return QStringLiteral("The link to the fiscal device was lost and what became of the last command is unknown.");
    }
    return QStringLiteral("Unknown error %1.").arg(code);
}

} // namespace drivererror
