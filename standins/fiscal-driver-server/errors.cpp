/*
 * Turns every result code into the Romanian message shown to the user: the device's codes 101 to
 * 113, code 200, and the server's own codes from errors.h each get a fixed text, and any other
 * number gets a generic text that includes the number.
 */
#include "errors.h"

namespace drivererror {

// There is one case per known code, and the switch falls through to the generic text for
// everything else, so adding a server code needs both a constant in errors.h and a case here.
QString text(int code)
{
    switch (code) {
    case 0: return QStringLiteral("OK.");
    // The device's codes.
    case 101: return QStringLiteral("Lipsa hartie.");
    case 102: return QStringLiteral("Un bon este deja deschis.");
    case 103: return QStringLiteral("Nu este niciun bon deschis.");
    case 104: return QStringLiteral("Platile nu acopera totalul bonului.");
    case 105: return QStringLiteral("Camp invalid.");
    case 106: return QStringLiteral("Comanda nu este permisa in modul curent.");
    case 107: return QStringLiteral("Comanda necunoscuta.");
    case 108: return QStringLiteral("Comanda nu este permisa cat timp un bon este deschis.");
    case 109: return QStringLiteral("Plata bonului a inceput.");
    case 110: return QStringLiteral("Discountul sau majorarea nu sunt permise aici.");
    case 111: return QStringLiteral("Bonul nu are nimic de plata.");
    case 112: return QStringLiteral("Bonul este deja platit.");
    case 113: return QStringLiteral("Cerere gresit formata.");
    // The server's (200 is the client's own, when it cannot reach the server).
    case 200: return QStringLiteral("Serverul DUDE nu poate fi contactat.");
    case NotConnected: return QStringLiteral("Nicio casa de marcat nu este conectata.");
    case NoAnswer: return QStringLiteral("Casa de marcat nu a raspuns la timp.");
    case LinkLost: return QStringLiteral("Legatura cu casa de marcat s-a pierdut.");
    case CannotOpen: return QStringLiteral("Nu se poate deschide legatura cu casa de marcat.");
    case BadSettings: return QStringLiteral("Setari de comunicatie invalide.");
    case BadScript: return QStringLiteral("Script invalid.");
    case UnknownCommandName: return QStringLiteral("Nume de comanda necunoscut.");
    case OutcomeUnknown:
        return QStringLiteral("Legatura cu casa de marcat s-a pierdut si nu se stie "
                              "ce s-a intamplat cu ultima comanda.");
    }
    // This line is reached for any code that has no case, such as 114 or 150; for example, 150
    // gives "Eroare necunoscuta 150.".
    return QStringLiteral("Eroare necunoscuta %1.").arg(code);
}

} // namespace drivererror
