// Group commit: request threads hand over one event each and wait; a writer thread takes all
// that wait (up to a full batch, lingering a bounded moment for more when asked) and writes them
// in one go, then wakes each caller with its own result. Nothing is answered before it is written.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/EventStore.h"

namespace services {

class GroupCommit {
public:
    struct Slot {
        const NewEvent* event = nullptr;
        long long id = -1;  // set by the batch writer; -1 with error when not stored
        std::string error;
        bool keepText = false;  // the posted text differs from the canonical one (found by the caller)
        bool done = false;
        std::condition_variable written;  // one per caller, so a batch wakes only its own callers
    };
    // Writes a batch in one transaction and sets each slot's id or error.
    using WriteBatch = std::function<void(std::vector<Slot*>& batch)>;

    // writers: batches written at once (for stores where a write waits on the network).
    GroupCommit(WriteBatch write, size_t maxBatch, std::chrono::microseconds linger, size_t writers = 1);
    // Writes whatever still waits, then stops the writer.
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Blocks until the event's batch is written.
    long long Submit(const NewEvent& event, std::string* error);

private:
    void Run();
    WriteBatch write_;
    const size_t maxBatch_;
    const std::chrono::microseconds linger_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Slot*> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> writers_;
};

}  // namespace services
