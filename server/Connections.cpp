// Connection front: epoll over the listening socket and the heads still arriving; httplib's
// thread pool runs the workers. Counts per address are kept under one mutex; a descriptor is
// closed only under that mutex, so Stop never shuts down a number that was handed out again.
#include "server/Connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "server/Text.h"

namespace services {

namespace {

using Clock = std::chrono::steady_clock;
// One slot per thread, so code reached through serve_ can find its connection without being handed
// it. Work fills it just before serve_ and clears it afterwards, because the connection is
// destroyed soon after.
thread_local Connection* tCurrent = nullptr;
// Tags share one 64-bit field with descriptors. A descriptor is a non-negative int, so the two
// highest values can never be mistaken for one.
constexpr uint64_t kListenTag = ~0ull, kWakeTag = ~0ull - 1;

const char k408[] = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char k431[] = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char k503[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// For a family other than IPv4 or IPv6 the host becomes empty and the port keeps its former value,
// which is 0 in a new Connection.
void Address(const sockaddr_storage& a, std::string* host, int* port) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (a.ss_family == AF_INET) {
        auto* p = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &p->sin_addr, text, sizeof text);
        *port = ntohs(p->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto* p = reinterpret_cast<const sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &p->sin6_addr, text, sizeof text);
        *port = ntohs(p->sin6_port);
    }
    *host = text;
}

// Rounds down, so less than one millisecond left already counts as expired. The cap of 1 << 30 ms,
// about 12 days, keeps the cast to int from overflowing.
int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Hang-up and error count as ready: the recv or send that follows then reports what happened.
// False means the time ran out or poll itself failed; a signal only restarts the wait.
bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, ms);
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

// A worker's view of its connection: the head the front read is replayed first.
class ConnectionStream : public httplib::Stream {
public:
    // Holds references only, so the connection and the hub's limits must outlive the stream. Work
    // keeps both alive around serve_.
    ConnectionStream(Connection& c, const ConnectionLimits& limits) : c_(c), limits_(limits) {}

    bool is_readable() const override { return pos_ < c_.head.size() || WaitFor(c_.fd, POLLIN, limits_.readTimeoutMs); }
    bool is_writable() const override { return WaitFor(c_.fd, POLLOUT, limits_.writeTimeoutMs); }

    // Serves the buffered bytes first and never mixes them with socket data in one call, so a
    // short count is normal. Returns 0 when the peer has closed and -1 on an error or time-out.
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ < c_.head.size()) {
            size_t n = std::min(size, c_.head.size() - pos_);
            std::memcpy(ptr, c_.head.data() + pos_, n);
            pos_ += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            int left = MillisLeft(c_.bodyDeadline);
            // The shorter time wins: with 200 ms left for the body and a read time-out of 5000 ms,
            // the wait is 200 ms. A client sending one byte at a time therefore cannot stretch the
            // body past its deadline.
            if (left == 0 || !WaitFor(c_.fd, POLLIN, std::min(left, limits_.readTimeoutMs))) return -1;
            ssize_t n = ::recv(c_.fd, ptr, size, 0);
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EINTR) return -1;
        }
    }
    // Bounded by requestDeadline rather than bodyDeadline, so a long answer may go on after the
    // time for the body is over. May send fewer than size bytes; the caller has to send the rest.
    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            int left = MillisLeft(c_.requestDeadline);
            if (left == 0 || !WaitFor(c_.fd, POLLOUT, std::min(left, limits_.writeTimeoutMs))) return -1;
            ssize_t n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EINTR) return -1;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.remoteAddr;
        port = c_.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.localAddr;
        port = c_.localPort;
    }
    socket_t socket() const override { return c_.fd; }

private:
    Connection& c_;
    const ConnectionLimits& limits_;
    // Bytes of head already handed out; once it reaches head.size(), reads go to the socket.
    size_t pos_ = 0;
};

// Only text is lowered, so prefix must be given in lower case or it never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

// Walks the header lines after the request line; headEnd is the offset just past the last header's
// line break, not past the blank line. One "Content-Length: 12" gives 12, while two such lines
// give 0 even if they agree.
size_t SmallBodyLength(std::string_view head, size_t headEnd, size_t maxBytes) {
    size_t found = 0, count = 0;
    for (size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < headEnd;) {
        at += 2;
        size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos || end > headEnd) end = headEnd;
        std::string_view line = head.substr(at, end - at);
        if (StartsWithNoCase(line, "content-length:")) {
            ++count;
            std::string_view value = line.substr(15);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            // A value that does not parse within 0 to maxBytes leaves 0, so the front waits for no
            // body and the worker gets the connection at once.
            auto n = ParseWholeNumber(value, 0, static_cast<long long>(maxBytes));
            found = n ? static_cast<size_t>(*n) : 0;
        }
        at = end;
    }
    return count == 1 ? found : 0;
}

// Takes the same headEnd as SmallBodyLength. "Range: bytes=0-1" stays, "Range: bytes=0-1,5-6"
// goes, and two Range lines both go. Removing lines shifts all that follows, so offsets the caller
// found earlier are stale when the result is not 0.
size_t DropMultiRangeHeaders(std::string& head, size_t headEnd) {
    size_t lineStart = head.find("\r\n");
    if (lineStart == std::string::npos || lineStart >= headEnd) return 0;
    lineStart += 2;
    std::string kept = head.substr(0, lineStart);
    size_t dropped = 0, ranges = 0;
    std::vector<std::pair<size_t, size_t>> rangeLines;
    for (size_t at = lineStart; at < headEnd;) {
        size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end > headEnd) end = headEnd;
        std::string_view line(head.data() + at, end - at);
        if (StartsWithNoCase(line, "range:")) {
            ++ranges;
            rangeLines.emplace_back(at, end);
        }
        at = end + 2;
    }
    if (ranges == 0) return 0;
    // One Range header with one range is served as asked; anything more gets the whole body.
    const bool several =
        ranges > 1 ||
        std::string_view(head.data() + rangeLines[0].first, rangeLines[0].second - rangeLines[0].first).find(',') !=
            std::string_view::npos;
    if (!several) return 0;
    // Copies the stretches between the dropped lines. Each skip includes the line break, so no
    // empty line appears that would end the head early; the last append keeps the blank line and
    // any body bytes.
    size_t from = lineStart;
    for (const auto& [a, b] : rangeLines) {
        kept.append(head, from, a - from);
        from = b + 2;
        ++dropped;
    }
    kept.append(head, from, std::string::npos);
    head = std::move(kept);
    return dropped;
}

ConnectionHub::ConnectionHub(int listenFd, ConnectionLimits limits, ServeFn serve, LogFn log)
    : listenFd_(listenFd), limits_(limits), serve_(std::move(serve)), log_(std::move(log)) {}

// Stop comes first because the event thread uses both descriptors until it is joined.
ConnectionHub::~ConnectionHub() {
    Stop();
    if (epoll_ >= 0) ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
}

Connection* ConnectionHub::Current() { return tCurrent; }

// A linger time of zero makes the kernel discard unsent data and reset the connection instead of
// closing it in order.
void ConnectionHub::Reset(Connection& c) {
    linger lin{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
    // Connecting a TCP socket to AF_UNSPEC disconnects it with a reset and keeps the descriptor.
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    ::connect(c.fd, &unspec, sizeof unspec);
}

// The listening socket must not block: Accept calls accept4 until it fails, and a blocking call
// there would halt the event thread, deadlines included.
bool ConnectionHub::Start(std::string* error) {
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    // With a descriptor limit of 1024, at most 960 connections are held. Limits of 128 or less
    // leave the configured maximum alone.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 128)
        maxOpen_ = std::min<size_t>(maxOpen_, files.rlim_cur - 64);  // leave some for files and the store
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wake_ < 0) {
        if (error) *error = std::string("cannot create the event loop: ") + std::strerror(errno);
        return false;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = kWakeTag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    pool_ = std::make_unique<httplib::ThreadPool>(std::max<size_t>(1, limits_.threads));
    // Both flags are set before the thread starts, since EventLoop ends as soon as it sees
    // stopping_.
    stopping_ = false;
    running_ = true;
    events_ = std::thread([this] { EventLoop(); });
    return true;
}

// The only thread that touches pending_, which is why that map needs no lock. A connection leaves
// it either through Drop or by being handed to Dispatch.
void ConnectionHub::EventLoop() {
    epoll_event events[64];
    while (!stopping_) {
        // The 50 ms limit lets deadlines be checked even when no socket has news, so an expired
        // connection is noticed at most about that much late on an idle loop.
        int n = ::epoll_wait(epoll_, events, 64, 50);
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kListenTag) {
                Accept();
            } else if (tag == kWakeTag) {
                uint64_t v;
                while (::read(wake_, &v, sizeof v) > 0) {}
            } else {
                // Tagged by descriptor: an event of a connection dropped earlier in this batch
                // finds nothing, or the newcomer with that number, which only reads.
                auto it = pending_.find(static_cast<int>(tag));
                if (it != pending_.end()) ReadHead(it->second.get());
            }
        }
        const auto now = Clock::now();
        // Collected first and dropped afterwards, because Drop erases from pending_ and would
        // invalidate the running iteration.
        std::vector<Connection*> late;
        for (auto& [fd, c] : pending_)
            if (c->headDeadline <= now) late.push_back(c.get());
        for (Connection* c : late) {
            log_("connection from " + LogText(c->remoteAddr, 64) + " sent no complete request within " +
                 std::to_string(limits_.headTimeoutMs) + " ms; closed");
            Refuse(c->fd, k408);
            Drop(c);
        }
    }
    std::vector<Connection*> all;
    for (auto& [fd, c] : pending_) all.push_back(c.get());
    for (Connection* c : all) Drop(c);
}

// Tries once without waiting and ignores the result: a client that does not read must not hold up
// the event thread.
void ConnectionHub::Refuse(int fd, const char* answer) {
    ::send(fd, answer, std::strlen(answer), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Takes connections until accept4 fails, normally because the backlog is empty. The listening
// socket is level-triggered, so whatever is left is reported again.
void ConnectionHub::Accept() {
    for (;;) {
        sockaddr_storage peer{}, local{};
        socklen_t pl = sizeof peer, ll = sizeof local;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &pl, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the rest stay in the backlog; pause so the loop does not spin.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        Address(peer, &c->remoteAddr, &c->remotePort);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) == 0)
            Address(local, &c->localAddr, &c->localPort);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            size_t& mine = openByAddress_[c->remoteAddr];
            if (open_ >= maxOpen_ || mine >= limits_.maxOpenPerAddress) {
                // operator[] has just created this entry; without the erase, refused addresses
                // would pile up in the map. log_ is called below with mutex_ held, so it must not
                // call back into a hub method that locks.
                if (mine == 0) openByAddress_.erase(c->remoteAddr);
                Refuse(fd, k503);
                ::close(fd);
                log_("too many connections from " + LogText(c->remoteAddr, 64) + "; refused one");
                continue;
            }
            ++open_;
            ++mine;
        }
        // Both deadlines run from the accept, and reading does not extend them. Time spent in
        // waiting_ therefore counts against the request.
        c->headDeadline = Clock::now() + std::chrono::milliseconds(limits_.headTimeoutMs);
        c->requestDeadline = Clock::now() + std::chrono::milliseconds(limits_.requestTimeoutMs);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<uint64_t>(fd);
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        pending_[fd] = std::move(c);
    }
}

// Reads until the socket is empty, the connection is dropped or the request is ready for a worker.
// After Drop or Dispatch c no longer belongs here, hence the immediate returns.
void ConnectionHub::ReadHead(Connection* c) {
    char buffer[4096];
    for (;;) {
        // Once the head is complete, reads no further than want. The difference is never 0 here,
        // since reaching want dispatches the connection below.
        const size_t room = c->headEnd ? c->want - c->head.size() : sizeof buffer;
        ssize_t n = ::recv(c->fd, buffer, std::min(room, sizeof buffer), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Drop(c);  // gone
        if (n < 0) return;                                                           // nothing more for now
        const size_t before = c->head.size();
        c->head.append(buffer, static_cast<size_t>(n));
        if (!c->headEnd) {
            // Starts three bytes back because the blank line may be split between two reads, such
            // as "\r\n\r" and then "\n".
            size_t end = c->head.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
            if (end != std::string::npos && end + 4 <= limits_.maxHeadBytes) {
                if (DropMultiRangeHeaders(c->head, end + 2)) {
                    log_("request from " + LogText(c->remoteAddr, 64) +
                         " asked for several ranges; answering the whole body");
                    end = c->head.find("\r\n\r\n");
                }
                c->headEnd = end + 4;
                // A head of 300 bytes announcing 12 body bytes gives 312; without a small body
                // want equals headEnd and the dispatch follows at once.
                c->want = c->headEnd + SmallBodyLength(c->head, end + 2, limits_.maxHeadBytes);
            } else if (c->head.size() > limits_.maxHeadBytes) {
                log_("request head from " + LogText(c->remoteAddr, 64) + " is larger than " +
                     std::to_string(limits_.maxHeadBytes) + " bytes; refused");
                Refuse(c->fd, k431);
                return Drop(c);
            }
        }
        // Leaves epoll and pending_ before the hand-over, so the event thread cannot read from a
        // socket that a worker now owns.
        if (c->headEnd && c->head.size() >= c->want) {
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
            auto it = pending_.find(c->fd);
            std::unique_ptr<Connection> owned = std::move(it->second);
            pending_.erase(it);
            return Dispatch(std::move(owned));
        }
    }
}

// Undoes the counting done in Accept, so it must run exactly once for each counted connection.
// Entries that reach 0 are erased to keep the map to addresses with open connections.
void ConnectionHub::Forget(Connection& c) {
    ::close(c.fd);
    c.fd = -1;
    --open_;
    auto it = openByAddress_.find(c.remoteAddr);
    if (it != openByAddress_.end() && --it->second == 0) openByAddress_.erase(it);
}

void ConnectionHub::Drop(Connection* c) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
    // Kept aside because Forget sets c->fd to -1, and the erase needs the old key. The erase also
    // destroys *c.
    const int fd = c->fd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Forget(*c);
    }
    pending_.erase(fd);
}

void ConnectionHub::Dispatch(std::unique_ptr<Connection> c) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t& active = activeByAddress_[c->remoteAddr];
    // With no cap configured, one address gets half the workers: 8 threads give 4, and 1 thread
    // still gives 1. A cap of 0 would leave connections waiting with no worker to pick them up.
    const size_t cap =
        limits_.maxActivePerAddress ? limits_.maxActivePerAddress : std::max<size_t>(1, limits_.threads / 2);
    if (active >= cap) {
        waiting_[c->remoteAddr].push_back(std::move(c));
        return;
    }
    ++active;
    lock.unlock();
    // The pool stores its jobs as std::function, which must be copyable, so the unique_ptr travels
    // as a raw pointer and is wrapped again inside the job.
    auto* raw = c.release();
    pool_->enqueue([this, raw] { Work(std::unique_ptr<Connection>(raw)); });
}

// Serves one connection, then goes on with the next one waiting from the same address, so one job
// may handle several in turn.
void ConnectionHub::Work(std::unique_ptr<Connection> c) {
    while (c) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            active_.insert(c.get());
        }
        // A job may start only after Stop has begun; its connection is then closed unserved, but
        // the counts below are still settled.
        if (!stopping_) {
            c->bodyDeadline =
                std::min(Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs), c->requestDeadline);
            ConnectionStream stream(*c, limits_);
            tCurrent = c.get();
            try {
                serve_(stream);
            } catch (const std::exception& e) {
                log_(std::string("connection handler failed: ") + LogText(e.what()));
            } catch (...) { log_("connection handler failed"); }
            tCurrent = nullptr;
            ::shutdown(c->fd, SHUT_WR);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        active_.erase(c.get());
        // Copied because c is destroyed before the address is looked up.
        const std::string address = c->remoteAddr;
        Forget(*c);
        c.reset();
        auto queue = waiting_.find(address);
        if (queue != waiting_.end() && !queue->second.empty()) {
            c = std::move(queue->second.front());  // keeps this address's worker count
            queue->second.pop_front();
            if (queue->second.empty()) waiting_.erase(queue);
        } else {
            // Nobody waits for this address, so its share of the workers is given back and the
            // loop ends with c empty.
            auto it = activeByAddress_.find(address);
            if (it != activeByAddress_.end() && --it->second == 0) activeByAddress_.erase(it);
        }
        changed_.notify_all();
    }
}

// Finishing workers signal changed_ too; the predicate makes the sleep go on after those.
bool ConnectionHub::SleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

size_t ConnectionHub::OpenConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

// The event thread is joined first, so nothing new can reach waiting_ or the pool while they are
// emptied. Must not be called from a worker or the event thread, which would then wait for itself.
void ConnectionHub::Stop() {
    if (!running_) return;
    {
        // Set under the mutex so that SleepUnlessStopping cannot miss the change between testing
        // the flag and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake_, &one, sizeof one);
    if (events_.joinable()) events_.join();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (auto& [address, queue] : waiting_)
            for (auto& c : queue) Forget(*c);
        waiting_.clear();
        // Answers being written may finish within the grace; reading more is over.
        for (Connection* c : active_) ::shutdown(c->fd, SHUT_RD);
        // Returns early once the last active connection is finished; Work signals after each one.
        changed_.wait_for(lock, std::chrono::milliseconds(limits_.stopGraceMs), [this] { return active_.empty(); });
        for (Connection* c : active_) ::shutdown(c->fd, SHUT_RDWR);
    }
    // Done without mutex_, because workers need it to finish and shutdown waits for them.
    pool_->shutdown();
    pool_.reset();
    running_ = false;
}

}  // namespace services
