#pragma once
// Whether the machine has a network connection, as the operating system reports it.
// Only a positive "disconnected" counts as no connection: a system that cannot tell
// (no network-information backend, reachability unknown) counts as connected, and
// so does one that is on a local network only.

#include <functional>

namespace net {

bool isConnected();

// Replaces the system's answer (tests); an empty function restores it.
void setConnectionCheck(std::function<bool()> check);

} // namespace net
