// Loopback ports for tests: one that stays closed for the whole run (bound here and never
// listened on, so a connection is refused and no other server can take it), and a free one to
// hand a server a test starts itself (not reserved: another process could take it meanwhile).
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

// A TCP socket bound to a loopback port the system picked; the port goes to *port.
inline int BindLoopbackSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// A loopback port nothing listens on right now (bound once by the system, then closed).
inline int UnusedLoopbackPort() {
    int port = 0;
    ::close(BindLoopbackSocket(&port));
    return port;
}

// A loopback port that refuses every connection for as long as the test process runs: its
// socket stays bound and never listens.
inline int ClosedLoopbackPort() {
    static const int port = [] {
        int p = 0;
        BindLoopbackSocket(&p);
        return p;
    }();
    return port;
}

}  // namespace testing_support
