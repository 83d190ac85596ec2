// The World's timed work: routines (coroutines owned by a behaviour) and scheduled one-off
// operations, both run at frame step 5 and both dropped when their owner goes. Single-threaded:
// only the World's frame and the owning behaviours call in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {

class World;

class Scheduler {
public:
    explicit Scheduler(World& world) : world_(world) {}
    ~Scheduler() { DestroyAll(); }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the routine's first steps now, up to its first wait; 0 (logged) when the owner is inactive.
    RoutineId Start(Behaviour& owner, Routine routine);
    void Stop(RoutineId id);
    // Also stops routines whose owner has gone.
    void StopAll(const Behaviour& owner);
    void Schedule(Behaviour& owner, std::function<void()> call, double seconds);

    // Frame step 5: due operations in due-time order, then routines whose wait is over.
    void RunDue();
    void ResumeRoutines();
    // Frees routines that were stopped or whose owner has gone.
    void Reap();
    // Scene unload: operations of behaviours that went with the scene are dropped.
    void DropOrphanedSchedules();
    // Frees every routine frame (World teardown).
    void DestroyAll();

    size_t routineCount() const { return routines_.size(); }
    size_t scheduledCount() const { return schedules_.size(); }

private:
    struct RoutineEntry {
        RoutineId id;
        Routine::Handle handle;
        Ref<Behaviour> owner;
        bool running = false;
        bool stopped = false;
    };
    struct ScheduleEntry {
        double due;
        uint64_t seq;
        int64_t frame;
        Ref<Behaviour> owner;
        std::function<void()> call;
    };
    void ResumeAt(size_t index);
    bool WaitSatisfied(const RoutineWait& w) const;

    World& world_;
    std::vector<RoutineEntry> routines_;
    RoutineId nextRoutineId_ = 1;
    std::vector<ScheduleEntry> schedules_;
    uint64_t scheduleSeq_ = 0;
};

}  // namespace engine
