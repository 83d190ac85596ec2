// Routines and scheduled operations of one World. A routine never resumes in the frame it
// suspended in, and work started from inside step 5 waits for the next frame; errors thrown by
// either are logged against the owner and never leave the frame.
#include "engine/core/Scheduler.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

// Returns 0 for an empty routine or when the owner is going away or inactive. Otherwise the
// scheduler takes over the coroutine frame and runs it at once to its first suspension, so a short
// routine may already be finished when its id is returned.
RoutineId Scheduler::Start(Behaviour& owner, Routine routine) {
    if (!routine) return 0;
    if (owner.destroyRequested() || !owner.object().activeInHierarchy()) {
        world_.log().Error("routine not started: '" + owner.object().name() + "' is inactive");
        return 0;
    }
    Routine::Handle h = routine.Release();
    RoutineId id = nextRoutineId_++;
    // Set before the first resume, because SuspendRoutine reads the world and a nested await reads
    // the owner from the promise.
    h.promise().world = &world_;
    h.promise().id = id;
    h.promise().owner = Ref<Behaviour>(&owner);
    routines_.push_back(RoutineEntry{id, h, Ref<Behaviour>(&owner), false, false});
    ResumeAt(routines_.size() - 1);
    return id;
}

void Scheduler::ResumeAt(size_t index) {
    // Indexes stay valid while routines run: entries are only appended until Reap.
    RoutineEntry& e = routines_[index];
    if (e.stopped || e.running || !e.handle || e.handle.done()) return;
    // Copies, because the routine may start others while it runs, and the append can reallocate
    // routines_ and leave e dangling. After the resume the entry is looked up by index again.
    Routine::Handle h = e.handle;
    Ref<Behaviour> owner = e.owner;
    // Blocks a nested resume and keeps Reap from destroying a frame that is still executing.
    e.running = true;
    h.promise().wait = {};
    h.resume();
    routines_[index].running = false;
    if (h.promise().error) {
        std::exception_ptr err = h.promise().error;
        h.promise().error = nullptr;
        world_.Guard(owner.get(), "routine", [&] { std::rethrow_exception(err); });
    }
    if (h.done()) {
        // Releases a routine awaiting this one; the frame itself stays until Reap.
        h.promise().state->done = true;
        routines_[index].stopped = true;
    }
}

void detail::SuspendRoutine(Routine::Handle h, RoutineWait wait) {
    World* w = h.promise().world;
    wait.frame = w->time().frameCount();
    // Turns the relative wait into a deadline: 0.5 seconds asked for at time 10.0 gives due 10.5.
    if (wait.kind == RoutineWait::Kind::GameTime) wait.due = w->time().time() + wait.seconds;
    if (wait.kind == RoutineWait::Kind::RealTime) wait.due = w->time().realtime() + wait.seconds;
    h.promise().wait = std::move(wait);
}

bool Routine::Awaiter::await_ready() { return !inner; }

// Parks the outer routine on the shared state of the inner one, which outlives the inner frame.
// The outer wait is in place before the inner starts, since that may finish immediately; even then
// the outer goes on in a later frame at the earliest.
void Routine::Awaiter::await_suspend(Handle outer) {
    World* w = outer.promise().world;
    Behaviour* owner = outer.promise().owner.get();
    innerState = inner.handle_.promise().state;
    std::shared_ptr<RoutineState> st = innerState;
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::Until;
    wait.until = [st] { return st->done; };
    detail::SuspendRoutine(outer, std::move(wait));
    if (owner) w->StartRoutine(*owner, std::move(inner));
    else st->done = true;
}

// Only marks the entry. A routine that stops itself still runs on to its next suspension, and Reap
// frees it later.
void Scheduler::Stop(RoutineId id) {
    for (auto& e : routines_)
        if (e.id == id) e.stopped = true;
}

void Scheduler::StopAll(const Behaviour& owner) {
    for (auto& e : routines_)
        if (e.owner.get() == &owner || (!e.owner && !e.stopped)) e.stopped = true;
}

void Scheduler::Reap() {
    for (auto& e : routines_) {
        if (!e.owner) e.stopped = true;
        if (e.stopped && !e.running && e.handle) {
            // A stopped routine counts as done too, or one awaiting it would wait forever.
            e.handle.promise().state->done = true;
            e.handle.destroy();
            e.handle = {};
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& e) { return !e.handle; }),
                    routines_.end());
}

// Ignores the running flag, so it must not be called from inside a routine.
void Scheduler::DestroyAll() {
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
}

bool Scheduler::WaitSatisfied(const RoutineWait& w) const {
    const Time& time = world_.time();
    if (time.frameCount() <= w.frame) return false;  // never in the frame it suspended in
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame: return true;
        // The small tolerance lets a clock that falls short by rounding still count as due.
        case RoutineWait::Kind::GameTime: return time.time() >= w.due - 1e-9;
        case RoutineWait::Kind::RealTime: return time.realtime() >= w.due - 1e-9;
        case RoutineWait::Kind::Until: return !w.until || w.until();
    }
    return true;
}

void Scheduler::ResumeRoutines() {
    size_t n = routines_.size();  // routines started from here wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = routines_[i];
        if (e.stopped || e.running || !e.handle || e.handle.done()) continue;
        if (!e.owner) {
            e.stopped = true;
            continue;
        }
        bool ready = false;
        // A condition that throws leaves ready false, so the routine stays suspended in this pass.
        world_.Guard(e.owner.get(), "routine wait", [&] { ready = WaitSatisfied(e.handle.promise().wait); });
        if (ready) ResumeAt(i);
    }
    // Only after the loop, as erasing entries shifts the indexes.
    Reap();
}

void Scheduler::Schedule(Behaviour& owner, std::function<void()> call, double seconds) {
    const Time& time = world_.time();
    schedules_.push_back(ScheduleEntry{time.time() + seconds, ++scheduleSeq_, time.frameCount(), Ref<Behaviour>(&owner),
                                       std::move(call)});
}

void Scheduler::RunDue() {
    // Due operations in due-time order; ones scheduled by these run in a later frame.
    const Time& time = world_.time();
    std::vector<ScheduleEntry> due;
    std::vector<ScheduleEntry> rest;
    for (auto& s : schedules_) {
        // An operation scheduled with 0 seconds in frame 12 runs in frame 13 at the earliest.
        if (s.frame < time.frameCount() && time.time() >= s.due - 1e-9) due.push_back(std::move(s));
        else rest.push_back(std::move(s));
    }
    // Put back before any call runs, so that calls can schedule into the list freely.
    schedules_ = std::move(rest);
    std::stable_sort(due.begin(), due.end(), [](const ScheduleEntry& a, const ScheduleEntry& b) {
        // Equal due times keep scheduling order: (2.0, seq 5), (1.5, seq 9), (2.0, seq 3) run as
        // 9, 3, 5.
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& s : due) {
        // Checked right before each call, since an earlier one may have destroyed this owner.
        Behaviour* b = s.owner.get();
        if (!b) continue;  // the behaviour was destroyed
        world_.Guard(b, "scheduled operation", [&] { s.call(); });
    }
}

// RunDue would skip these anyway, but only once due; dropping them now frees what their calls
// captured.
void Scheduler::DropOrphanedSchedules() {
    for (auto& s : schedules_)
        if (!s.owner) s.call = nullptr;
    schedules_.erase(
        std::remove_if(schedules_.begin(), schedules_.end(), [](const ScheduleEntry& s) { return !s.owner; }),
        schedules_.end());
}

}  // namespace engine
