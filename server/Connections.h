// The stand-in's connection front: one thread accepts and reads every request head without
// blocking, with a deadline, so idle or slow clients hold no worker; a complete head goes to a
// worker, at most a few at once per client address, the rest wait their turn. One request per
// connection. A small body announced by Content-Length is read by the front too, so a slow one
// holds no worker; larger bodies and answers are read and written by the worker under per-read
// and per-write time-outs and one deadline for the whole request. Stop drops waiting
// connections at once. Not a general HTTP server.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <httplib.h>

#include "server/Limits.h"

namespace services {

struct Connection {
    int fd = -1;
    std::string remoteAddr, localAddr;
    int remotePort = 0, localPort = 0;
    std::string head;    // what the front read: the head, perhaps the start of the body
    size_t headEnd = 0;  // past the blank line, once the head is complete
    size_t want = 0;     // bytes the front reads before a worker takes over
    std::chrono::steady_clock::time_point headDeadline, bodyDeadline, requestDeadline;
};

class ConnectionHub {
public:
    using ServeFn = std::function<void(httplib::Stream&)>;
    using LogFn = std::function<void(const std::string&)>;

    // listenFd is a bound, listening socket that stays owned by the caller.
    ConnectionHub(int listenFd, ConnectionLimits limits, ServeFn serve, LogFn log);
    ~ConnectionHub();
    ConnectionHub(const ConnectionHub&) = delete;
    ConnectionHub& operator=(const ConnectionHub&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    bool Running() const { return running_; }
    size_t OpenConnections() const;

    // The connection the calling worker serves (nullptr outside a worker).
    static Connection* Current();
    // Aborts a connection with a TCP reset; the descriptor stays open until its worker is done.
    static void Reset(Connection& connection);
    // Sleeps up to ms; returns early (false) when the hub is stopping.
    bool SleepUnlessStopping(int ms);

private:
    void EventLoop();
    void Accept();
    void ReadHead(Connection* c);
    void Refuse(int fd, const char* answer);
    void Drop(Connection* c);
    void Dispatch(std::unique_ptr<Connection> c);
    void Work(std::unique_ptr<Connection> c);
    void Forget(Connection& c);  // under mutex_

    const int listenFd_;
    const ConnectionLimits limits_;
    size_t maxOpen_ = limits_.maxOpen;  // also bounded by the descriptor limit
    ServeFn serve_;
    LogFn log_;
    int epoll_ = -1, wake_ = -1;
    std::thread events_;
    std::unique_ptr<httplib::ThreadPool> pool_;
    std::atomic<bool> running_{false}, stopping_{false};

    std::unordered_map<int, std::unique_ptr<Connection>> pending_;  // event thread only
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    size_t open_ = 0;
    std::map<std::string, size_t> openByAddress_, activeByAddress_;
    std::map<std::string, std::deque<std::unique_ptr<Connection>>> waiting_;
    std::set<Connection*> active_;
};

// Drops Range headers that ask for more than one range, so an answer is never longer than its
// body; the answer is then the whole body. Returns the number of headers dropped.
size_t DropMultiRangeHeaders(std::string& head, size_t headEnd);

// The Content-Length of a complete head when there is exactly one and it is at most maxBytes;
// 0 otherwise (the worker then reads and judges the body).
size_t SmallBodyLength(std::string_view head, size_t headEnd, size_t maxBytes);

}  // namespace services
