#pragma once
// Result codes of the driver server: 0 for success, the device's own codes
// (101 and up) as the device gives them, and the server's codes (201 and up).

#include <QString>

namespace drivererror {
constexpr int NotConnected = 201;
constexpr int NoAnswer = 202;
constexpr int LinkLost = 203;
constexpr int CannotOpen = 204;
constexpr int BadSettings = 205;
constexpr int BadScript = 206;
constexpr int UnknownCommandName = 207;
constexpr int OutcomeUnknown = 208;

// The text of a code, the device's included; "Eroare necunoscuta N." otherwise.
QString text(int code);
} // namespace drivererror
