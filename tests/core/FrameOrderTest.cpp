// The frame order, lifecycle call-backs, destruction during walks, routines and schedules.
#include <gtest/gtest.h>

#include "TestWorld.h"

using namespace engine;
using testing_support::TestWorld;

namespace {

// Writes "<object name>:<call-back>" into the sink it was made with (none when made by the
// registry), so each test reads only its own objects' calls.
class Recorder : public Behaviour {
public:
    // The log names a failing behaviour by this type name and its object, and tests below look for
    // "Recorder on 'a'", so a new name here must be changed there too.
    static constexpr const char* kTypeName = "Recorder";
    const char* TypeName() const override { return kTypeName; }
    explicit Recorder(std::vector<std::string>* sink = nullptr) : sink_(sink) {}
    // Set by a test to act in the middle of the update walk; it runs after "update" is recorded,
    // so whatever it causes comes later in the list.
    std::function<void(Recorder&)> onUpdate;
    void Put(const std::string& s) {
        if (sink_) sink_->push_back(object().name() + ":" + s);
    }
    void OnCreate() override { Put("create"); }
    void OnEnable() override { Put("enable"); }
    void OnDisable() override { Put("disable"); }
    void OnStart() override { Put("start"); }
    void OnUpdate() override {
        Put("update");
        if (onUpdate) onUpdate(*this);
    }
    void OnLateUpdate() override { Put("late"); }
    void OnFixedUpdate() override { Put("fixed"); }
    void OnDestroy() override { Put("destroy"); }
    int scheduledRuns = 0;
    // The target for Schedule. It leaves a trace in the sink, for order, and in the counter, for
    // tests that only need to know how often it ran.
    void Op() {
        Put("op");
        ++scheduledRuns;
    }

private:
    // Not owned: it must outlive the recorder, because OnDisable and OnDestroy still write to it.
    std::vector<std::string>* sink_;
};
// Copies of a recorder are made by name.
void RegisterRecorder(TypeRegistry& types) { types.Add<Recorder>(); }
WorldOptions WithRecorder() {
    WorldOptions o;
    o.types = {RegisterRecorder};
    return o;
}

struct FrameTest : ::testing::Test {
    // Declared before tw and so destroyed after it: recorders that get call-backs while the world
    // is torn down still have a list to write to.
    std::vector<std::string> rec;
    TestWorld tw{WithRecorder()};
    // Under an active parent, or none, "create" and "enable" are already recorded when this
    // returns, which is why many tests call Take() before the part they check.
    Recorder& Make(const std::string& id, Transform* parent = nullptr) {
        auto o = tw->CreateObject(id, parent);
        return o->AddComponent<Recorder>(&rec);
    }
    // Empties the list as it returns it, so each expectation covers just the calls since the last
    // Take.
    std::vector<std::string> Take() {
        auto r = rec;
        rec.clear();
        return r;
    }
    // For tests where the number of fixed steps is beside the point, as it depends on the time
    // accumulated over earlier frames. The fixed entries are dropped for good, not left for the
    // next Take.
    std::vector<std::string> TakeWithoutFixed() {
        std::vector<std::string> r;
        for (auto& s : Take())
            if (s.find(":fixed") == std::string::npos) r.push_back(s);
        return r;
    }
};

}  // namespace

TEST_F(FrameTest, CallbacksFollowTheFrameOrder) {
    Recorder& a = Make("a");
    // Even with a delay of zero, Op does not run inside this call: the first Take below has no
    // "a:op".
    a.Schedule(&Recorder::Op, 0.0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:create", "a:enable"}));  // at once
    tw->Frame(0.02);
    // fixed step before the first frame call-back; the scheduled op after the update
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:start", "a:update", "a:op", "a:late"}));
    tw->Frame(0.02);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:fixed", "a:update", "a:late"}));
}

TEST_F(FrameTest, ObjectsMadeDuringAFrameStartInTheNextStep) {
    Recorder& a = Make("a");
    bool made = false;
    a.onUpdate = [&](Recorder&) {
        // Without this guard each update would make another b, and the second frame would record
        // more than one.
        if (made) return;
        made = true;
        Make("b");
    };
    Take();
    tw->Frame(0.01);
    auto r = Take();
    EXPECT_EQ(r, (std::vector<std::string>{"a:start", "a:update", "b:create", "b:enable", "a:late"}));
    // Only now does b start, along with its first update; in the frame that made it, it got
    // neither an update nor a late call.
    tw->Frame(0.01);
    EXPECT_EQ(TakeWithoutFixed(), (std::vector<std::string>{"b:start", "a:update", "b:update", "a:late", "b:late"}));
}

TEST_F(FrameTest, DestroyingDuringTheWalkSkipsTheDestroyed) {
    Recorder& a = Make("a");
    Recorder& b = Make("b");
    Recorder& c = Make("c", &b.transform());
    // The references b and c dangle once the frame has freed the objects; these handles can still
    // be asked and must then read as empty.
    Ref<Recorder> bref(&b), cref(&c);
    tw.Frames(1);
    Take();
    // a was made first, so this runs before b and c have had their update. It holds for one frame
    // only, since b is gone after that.
    a.onUpdate = [&](Recorder& self) { self.world().Destroy(&b.object()); };
    tw->Frame(0.01);
    auto r = TakeWithoutFixed();
    // b and its child get no call-back after the destroy; OnDisable/OnDestroy at frame end, children first
    EXPECT_EQ(r, (std::vector<std::string>{"a:update", "a:late", "c:disable", "c:destroy", "b:disable", "b:destroy"}));
    EXPECT_FALSE(bref);
    EXPECT_FALSE(cref);
}

TEST_F(FrameTest, DestroyingItselfAndASiblingDuringUpdate) {
    Recorder& a = Make("a");
    Recorder& b = Make("b");
    Make("c");
    tw.Frames(1);
    Take();
    a.onUpdate = [&](Recorder& self) {
        // Inside a frame the object is only marked here and freed at frame end, so self can still
        // be used in the lines below.
        self.world().Destroy(&self.object());
        self.world().Destroy(&b.object());
        self.Put("still-here");  // the rest of the call-back runs
    };
    tw->Frame(0.01);
    auto r = TakeWithoutFixed();
    // The destroyed objects are taken down in the order of the Destroy calls, a before b, after c
    // has had its late call.
    EXPECT_EQ(r, (std::vector<std::string>{"a:update", "a:still-here", "c:update", "c:late", "a:disable", "a:destroy",
                                           "b:disable", "b:destroy"}));
}

TEST_F(FrameTest, DeactivationStopsRoutinesButSchedulesRun) {
    Recorder& a = Make("a");
    int steps = 0;
    // The counter is a parameter and not a capture: the coroutine keeps its parameters, while
    // captures would live in the lambda object, a temporary that is gone after this statement.
    a.StartRoutine([](int& n) -> Routine {
        for (;;) {
            ++n;
            co_await NextFrame{};
        }
    }(steps));
    EXPECT_EQ(steps, 1);  // first steps run inside the start call
    a.Schedule(&Recorder::Op, 0.05);
    tw.Frames(2);
    // One step inside the start call and one in each of the two frames: 1 + 2 = 3.
    EXPECT_EQ(steps, 3);
    Take();
    a.object().SetActive(false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:disable"}));
    tw.Frames(5);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(a.scheduledRuns, 1);  // scheduled operation kept its time
    a.object().SetActive(true);
    // "a:op" comes before "a:enable", so the operation ran while the object was still inactive.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:op", "a:enable"}));
    tw.Frames(2);
    EXPECT_EQ(steps, 3);  // routines do not come back by themselves
}

TEST_F(FrameTest, SchedulesOfADestroyedBehaviourNeverRun) {
    Recorder& a = Make("a");
    a.Schedule(&Recorder::Op, 0.1);
    a.Schedule(&Recorder::Op, 0.1);  // a later schedule never cancels the first
    tw.Seconds(0.15);
    EXPECT_EQ(a.scheduledRuns, 2);
    a.Schedule(&Recorder::Op, 0.1);
    tw->Destroy(&a.object());
    tw.Seconds(0.3);
    // a is gone by now, so its own counter can't be read; the world's count shows that the pending
    // operation was dropped with it.
    EXPECT_EQ(tw->scheduledCount(), 0u);
}

TEST_F(FrameTest, TimeScaleZeroStopsGameTimeButNotRealTime) {
    Recorder& a = Make("a");
    bool gameWaitDone = false, realWaitDone = false;
    a.StartRoutine([](bool& done) -> Routine {
        co_await WaitSeconds{0.5};
        done = true;
    }(gameWaitDone));
    a.StartRoutine([](bool& done) -> Routine {
        co_await WaitRealSeconds{0.5};
        done = true;
    }(realWaitDone));
    a.Schedule(&Recorder::Op, 0.5);
    // Set after both waits and the schedule have begun, so the change must reach what is already
    // pending.
    tw->time().setTimeScale(0);
    tw.Seconds(1.0);
    EXPECT_NEAR(tw->time().time(), 0.0, 1e-9);
    EXPECT_NEAR(tw->time().realtime(), 1.0, 0.02);
    EXPECT_TRUE(realWaitDone);
    EXPECT_FALSE(gameWaitDone);
    EXPECT_EQ(a.scheduledRuns, 0);
    tw->time().setTimeScale(1);
    // No game time has passed so far, so the full 0.5 s is still to come; 0.6 s covers it.
    tw.Seconds(0.6);
    EXPECT_TRUE(gameWaitDone);
    EXPECT_EQ(a.scheduledRuns, 1);
}

TEST_F(FrameTest, FixedStepsFollowScaledTime) {
    Make("a");
    tw->Frame(0.01);
    Take();
    tw->Frame(0.05);  // 2 fixed steps (0.06 accumulated -> 3 steps of 0.02 total)
    auto r = Take();
    // 0.05 alone holds two whole steps of 0.02; the third needs the 0.01 carried over from the
    // frame before.
    EXPECT_EQ(std::count(r.begin(), r.end(), "a:fixed"), 3);
    tw->time().setTimeScale(0.5);
    // At half scale 0.04 s of real time is 0.02 s of game time, one step.
    tw->Frame(0.04);
    r = Take();
    EXPECT_EQ(std::count(r.begin(), r.end(), "a:fixed"), 1);
}

TEST_F(FrameTest, RoutineAwaitsAnotherRoutineAndErrorsAreContained) {
    Recorder& a = Make("a");
    std::vector<int> order;
    auto inner = [](std::vector<int>& o) -> Routine {
        o.push_back(2);
        co_await WaitSeconds{0.1};
        o.push_back(3);
    };
    // The inner lambda is passed by value so that the coroutine holds its own copy across the
    // wait.
    a.StartRoutine([](std::vector<int>& o, decltype(inner) in) -> Routine {
        o.push_back(1);
        co_await in(o);
        o.push_back(4);
        throw std::runtime_error("boom in routine");
    }(order, inner));
    // Both routines run inside the start call up to the first wait, so 1 and 2 are there before
    // any frame.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    tw.Seconds(0.3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(tw->log().Contains("boom in routine"));
    EXPECT_TRUE(tw->log().Contains("Recorder on 'a'"));
}

TEST_F(FrameTest, ThrowingOrEmptyHandleIsLoggedAndTheFrameGoesOn) {
    Recorder& a = Make("a");
    Recorder& b = Make("b");
    a.onUpdate = [](Recorder&) {
        Ref<SceneObject> empty;
        // Using an empty Ref throws instead of crashing. The count of 3 below shows that the error
        // is logged in every frame: a throw does not switch the behaviour off.
        empty->SetActive(false);
    };
    tw.Frames(3);
    EXPECT_EQ(tw->log().Count("Recorder on 'a'"), 3u);
    EXPECT_TRUE(tw->log().Contains("use of an empty reference"));
    auto r = Take();
    EXPECT_EQ(std::count(r.begin(), r.end(), "b:update"), 3);
    (void)b;
}

TEST_F(FrameTest, DisabledBehaviourGetsNoFrameCallbacks) {
    Recorder& a = Make("a");
    tw.Frames(1);
    Take();
    a.setEnabled(false);
    tw.Frames(2);
    // Plain Take, so this also shows that no fixed step reached the disabled behaviour.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a:disable"}));
    a.setEnabled(true);
    tw.Frames(1);
    // Enabling again repeats neither "create" nor "start".
    EXPECT_EQ(TakeWithoutFixed(), (std::vector<std::string>{"a:enable", "a:update", "a:late"}));
}

TEST_F(FrameTest, InactiveObjectIsCreatedOnFirstActivation) {
    auto parent = tw->CreateObject("p");
    parent->SetActive(false);
    // c itself is not switched off, but under an inactive parent even "create" has to wait.
    Recorder& c = Make("c", &parent->transform());
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(c.object().activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c:create", "c:enable"}));
}

namespace {

class OnDestroyHook : public Behaviour {
public:
    static constexpr const char* kTypeName = "OnDestroyHook";
    const char* TypeName() const override { return kTypeName; }
    // May be left unset, in which case OnDestroy does nothing.
    std::function<void(OnDestroyHook&)> f;
    void OnDestroy() override {
        if (f) f(*this);
    }
};

// Outside a frame (tools, tests, teardown) a destruction runs at once; an OnDestroy that destroys
// more must not free what the outer destruction is still walking (its object's children).
TEST_F(FrameTest, OnDestroyThatDestroysMoreOutsideAFrameFreesNothingEarly) {
    Recorder& a = Make("a");
    Make("a-kid", &a.transform());
    Recorder& b = Make("b");
    Make("b-kid", &b.transform());
    Recorder& c = Make("c");
    Ref<SceneObject> bRef(&b.object()), cRef(&c.object());
    std::string kidSeen;
    a.object().AddComponent<OnDestroyHook>().f = [&](OnDestroyHook& self) {
        self.world().Destroy(&b.object());
        self.world().DestroyImmediate(&c.object());
        // Both ways of destroying have just run inside a's own destruction. The name is copied
        // into kidSeen because the child is gone by the time it is checked.
        kidSeen = self.object().children().front()->name();  // still ours to read
    };
    Take();
    tw->Destroy(&a.object());
    EXPECT_EQ(kidSeen, "a-kid");
    EXPECT_FALSE(bRef);
    EXPECT_FALSE(cRef);
    auto r = Take();
    // Only checks that each object got its call; the order among them is left open.
    for (const char* name : {"a:destroy", "a-kid:destroy", "b:destroy", "b-kid:destroy", "c:destroy"})
        EXPECT_NE(std::find(r.begin(), r.end(), name), r.end()) << name;
    // Runs frames after the nested destruction, so that anything the world still held of the freed
    // objects would be walked.
    tw.Frames(2);
}

}  // namespace
