// Enter / stay / leave bookkeeping shared by 3D and 2D triggers (internal to engine/physics).
// Pairs are keyed by collider ids (trigger side first), so the order of call-backs is fixed by
// creation order and never by memory addresses or hash tables.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/World.h"

namespace engine::detail {

template <class C> class TriggerPairs {
public:
    using Fn = void (Behaviour::*)(C&);
    struct Pair {
        uint64_t a = 0, b = 0;  // a: the trigger (the lower id when both are triggers)
        C* ca = nullptr;
        C* cb = nullptr;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
        bool Has(const C* c) const { return ca == c || cb == c; }
    };

    TriggerPairs(Fn enter, Fn stay, Fn leave, const char* enterName, const char* stayName, const char* leaveName)
        : fns_{enter, stay, leave}, names_{enterName, stayName, leaveName} {}

    // Takes this step's overlapping pairs (any order, duplicates allowed) and delivers, in this
    // order: every enter, every stay, every leave, each group sorted by pair.
    void Step(World& world, std::vector<Pair>& current) {
        std::sort(current.begin(), current.end());
        current.erase(std::unique(current.begin(), current.end()), current.end());
        events_.clear();
        std::vector<Event> stays, leaves;
        size_t i = 0, j = 0;
        while (i < prev_.size() || j < current.size()) {
            if (j == current.size() || (i < prev_.size() && prev_[i] < current[j])) {
                leaves.push_back({kLeave, prev_[i++], false});
            } else if (i == prev_.size() || current[j] < prev_[i]) {
                events_.push_back({kEnter, current[j++], false});
            } else {
                stays.push_back({kStay, current[j++], false});
                ++i;
            }
        }
        events_.insert(events_.end(), stays.begin(), stays.end());
        events_.insert(events_.end(), leaves.begin(), leaves.end());
        prev_.swap(current);
        for (size_t k = 0; k < events_.size(); ++k) {
            if (events_[k].done) continue;
            events_[k].done = true;
            Event e = events_[k];
            Deliver(world, e.kind, e.pair, true);
        }
        events_.clear();
    }

    // A collider leaves the simulation: its pending leaves go out now, its pending enters and
    // stays are dropped, and every pair it is in ends with a leave on both sides.
    void Remove(World& world, C& c) {
        std::vector<Pair> gone;
        for (auto& e : events_) {
            if (e.done || !e.pair.Has(&c)) continue;
            e.done = true;
            if (e.kind == kLeave) gone.push_back(e.pair);
        }
        auto keep = std::remove_if(prev_.begin(), prev_.end(), [&](const Pair& p) {
            if (!p.Has(&c)) return false;
            gone.push_back(p);
            return true;
        });
        prev_.erase(keep, prev_.end());
        for (const Pair& p : gone) Deliver(world, kLeave, p, false);
    }

    // Forgets everything about a collider without call-backs (its memory is going).
    void Forget(const C& c) {
        for (auto& e : events_)
            if (e.pair.Has(&c)) e.done = true;
        prev_.erase(std::remove_if(prev_.begin(), prev_.end(), [&](const Pair& p) { return p.Has(&c); }), prev_.end());
    }

    const std::vector<Pair>& pairs() const { return prev_; }

private:
    enum Kind { kEnter = 0, kStay = 1, kLeave = 2 };
    struct Event {
        Kind kind;
        Pair pair;
        bool done;
    };

    // Registered, and not on its way out (a destroyed collider leaves when its destruction runs).
    static bool Live(const C* c, uint64_t id) {
        return c->registeredInPhysics() && c->physicsId() == id && !c->destroyRequested() &&
               !c->object().destroyRequested();
    }

    bool PairLive(const Pair& p) const { return Live(p.ca, p.a) && Live(p.cb, p.b); }

    void Deliver(World& world, Kind kind, const Pair& p, bool checkLive) {
        // Enters and stays stop as soon as a call-back took the pair apart (that sent its leave).
        const Pair* live = (checkLive && kind != kLeave) ? &p : nullptr;
        if (live && !PairLive(p)) return;
        DeliverTo(world, *p.ca, *p.cb, kind, live);
        if (live && !PairLive(p)) return;
        DeliverTo(world, *p.cb, *p.ca, kind, live);
    }

    // Behaviours of an object being destroyed or inactive get nothing.
    void DeliverTo(World& world, C& self, C& other, Kind kind, const Pair* live) {
        SceneObject& obj = self.object();
        if (obj.destroyRequested() || !obj.activeInHierarchy()) return;
        std::vector<Ref<Behaviour>> targets;
        for (auto& comp : obj.components())
            if (comp->IsBehaviour() && !comp->destroyRequested())
                targets.emplace_back(static_cast<Behaviour*>(comp.get()));
        Fn fn = fns_[kind];
        for (auto& ref : targets) {
            Behaviour* b = ref.get();
            if (!b || !b->isActiveAndEnabled()) continue;
            if (live && !PairLive(*live)) return;
            world.Guard(b, names_[kind], [&] { (b->*fn)(other); });
        }
    }

    Fn fns_[3];
    const char* names_[3];
    std::vector<Pair> prev_;
    std::vector<Event> events_;
};

}  // namespace engine::detail
