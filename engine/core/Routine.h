// Routines: C++20 coroutines owned by a behaviour and resumed by the World at frame step 5.
// They await WaitSeconds (game time), WaitRealSeconds, NextFrame, WaitUntil (e.g. an HTTP
// request being done) or another Routine. A routine never resumes in the frame it suspended in.
#pragma once
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

class World;
class Behaviour;
using RoutineId = uint64_t;

struct RoutineWait {
    enum class Kind { None, GameTime, RealTime, NextFrame, Until } kind = Kind::None;
    double seconds = 0;  // as asked
    double due = 0;      // absolute, filled when suspending
    int64_t frame = 0;   // frame of suspension
    std::function<bool()> until;
};

struct RoutineState {
    bool done = false;
};

class Routine {
public:
    struct promise_type {
        World* world = nullptr;
        RoutineId id = 0;
        Ref<Behaviour> owner;
        RoutineWait wait;
        std::exception_ptr error;
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        // Lazily started: the World starts it so that the first steps run inside StartRoutine.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    Handle Release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

    // Awaiting another routine starts it under the same owner and waits until it is done.
    struct Awaiter;
    Awaiter operator co_await() &&;

private:
    friend struct Awaiter;
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

struct Routine::Awaiter {
    Routine inner;
    std::shared_ptr<RoutineState> innerState;
    bool await_ready();
    void await_suspend(Handle outer);
    void await_resume() {}
};
inline Routine::Awaiter Routine::operator co_await() && { return Awaiter{std::move(*this), nullptr}; }

namespace detail {
void SuspendRoutine(Routine::Handle h, RoutineWait wait);
}

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        RoutineWait w;
        w.kind = RoutineWait::Kind::GameTime;
        w.seconds = seconds;
        detail::SuspendRoutine(h, std::move(w));
    }
    void await_resume() const noexcept {}
};

struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        RoutineWait w;
        w.kind = RoutineWait::Kind::RealTime;
        w.seconds = seconds;
        detail::SuspendRoutine(h, std::move(w));
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        RoutineWait w;
        w.kind = RoutineWait::Kind::NextFrame;
        detail::SuspendRoutine(h, std::move(w));
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        RoutineWait w;
        w.kind = RoutineWait::Kind::Until;
        w.until = condition;
        detail::SuspendRoutine(h, std::move(w));
    }
    void await_resume() const noexcept {}
};

// Waits until something with a Done() member (an HTTP request, a scene load) is done.
template <class R> WaitUntil Await(std::shared_ptr<R> r) {
    return WaitUntil{[r] { return r->Done(); }};
}

}  // namespace engine
