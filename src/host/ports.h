// Local ports: finding free ones and waiting for a server to listen.
#pragma once

#include <chrono>
#include <string>

namespace fz {

// A port the system just had free on 127.0.0.1 (0 on failure).
int freePort();

// A free TCP port whose UDP twin can be bound on all addresses too.
int freeICEPort();

// Whether something accepts TCP connections on 127.0.0.1 at the port (500 ms limit).
bool portOpen(int port);

// Tries portOpen every 100 ms; "timed out" when the time passes first.
std::string waitFor(int port, std::chrono::milliseconds timeout);

}  // namespace fz
