// Limits of the stand-in's connection front, settable per server (tests use short time-outs).
// Plain values only, so the public header need not see the HTTP library.
#pragma once
#include <cstddef>

namespace services {

struct ConnectionLimits {
    size_t maxHeadBytes = 64 * 1024;  // request line and headers together
    int headTimeoutMs = 10000;        // the whole head must arrive within this
    int readTimeoutMs = 5000;         // one read of the body may wait this long
    int bodyTimeoutMs = 30000;        // the whole body, from the moment a worker takes it
    int writeTimeoutMs = 5000;        // one write of the answer may wait this long
    int requestTimeoutMs = 20000;     // head, body and answer together, from the accept
    size_t maxOpen = 4096;            // connections in any phase
    size_t maxOpenPerAddress = 1024;  // the same for one client address
    size_t maxActivePerAddress = 0;   // workers one client address may hold at once; 0: half
    size_t threads = 64;              // workers
    int stopGraceMs = 1000;           // answers in progress may finish for this long on Stop
};

}  // namespace services
