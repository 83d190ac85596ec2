// The writer loop of GroupCommit. While one batch is written the next one gathers, so under load
// batches grow by themselves; the linger only helps stores whose every write has a fixed cost.
#include "server/GroupCommit.h"

#include <algorithm>
#include <exception>

namespace services {

GroupCommit::GroupCommit(WriteBatch write, size_t maxBatch, std::chrono::microseconds linger, size_t writers)
    : write_(std::move(write)), maxBatch_(std::max<size_t>(1, maxBatch)), linger_(linger) {
    for (size_t i = 0; i < std::max<size_t>(1, writers); ++i) writers_.emplace_back([this] { Run(); });
}

GroupCommit::~GroupCommit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    arrived_.notify_all();
    for (auto& w : writers_) w.join();
}

long long GroupCommit::Submit(const NewEvent& event, std::string* error) {
    Slot slot;
    slot.event = &event;
    // Done here, on the caller's thread, so the one writer does no more than write.
    slot.keepText = !event.recordText.empty() && event.recordText != CanonicalRecordText(event.fields);
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        if (error) *error = "the store is closing";
        return -1;
    }
    waiting_.push_back(&slot);
    if (waiting_.size() == 1 || waiting_.size() >= maxBatch_) arrived_.notify_one();
    slot.written.wait(lock, [&] { return slot.done; });
    if (slot.id < 0 && error) *error = slot.error;
    return slot.id;
}

void GroupCommit::Run() {
    std::vector<Slot*> batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        arrived_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopping with nothing left
        if (linger_.count() > 0 && waiting_.size() < maxBatch_ && !stopping_)
            arrived_.wait_for(lock, linger_, [&] { return stopping_ || waiting_.size() >= maxBatch_; });
        batch.clear();
        while (!waiting_.empty() && batch.size() < maxBatch_) {
            batch.push_back(waiting_.front());
            waiting_.pop_front();
        }
        lock.unlock();
        try {
            write_(batch);
        } catch (const std::exception& e) {
            for (Slot* slot : batch)
                if (slot->id < 0 && slot->error.empty()) slot->error = e.what();
        }
        lock.lock();
        for (Slot* slot : batch) {
            slot->done = true;
            slot->written.notify_one();
        }
    }
}

}  // namespace services
