// The Input system over real frames: what one frame sees of fed and scripted events.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace engine {
namespace {

// Drives Input through World::Frame and checks what a reader sees after each frame. Events come
// from FeedPointer, FeedKey and FeedAxis or from a script given to Play, and they take effect in a
// later Frame call, so the tests feed, run a frame, then read. Down and up flags and the pointer
// event list last for one frame, while held state, axis values and the pointer position carry
// over. Each test gets its own World, whose captured log is used to check warnings.
class InputTest : public ::testing::Test {
protected:
    std::string dir = (std::filesystem::temp_directory_path() / ("input_" + std::to_string(::getpid()))).string();
    static WorldOptions Options(const std::string& dir) {
        WorldOptions o;
        o.dataDir = dir;
        o.captureLog = true;
        o.logToStderr = false;
        return o;
    }
    // Members are initialised in the order they are declared: dir has to be built before
    // Options(dir) reads it, and world before input is fetched from it.
    World world{Options(dir)};
    Input& input = world.GetSystem<Input>();
    // Runs while world is still alive, since members are destroyed after TearDown. remove_all does
    // not treat a missing directory as an error.
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(InputTest, PointerFlagsLastOneFrame) {
    input.FeedPointer(PointerKind::Down, 10, 20);
    EXPECT_FALSE(input.PointerDown()) << "fed input waits for the next frame";
    world.Frame(0.1);
    EXPECT_TRUE(input.PointerDown());
    EXPECT_TRUE(input.PointerHeld());
    EXPECT_FALSE(input.PointerUp());
    EXPECT_EQ(input.PointerPosition(), Vec2(10, 20));

    input.FeedPointer(PointerKind::Move, 15, 25);
    world.Frame(0.1);
    EXPECT_FALSE(input.PointerDown());
    EXPECT_TRUE(input.PointerHeld());
    EXPECT_EQ(input.PointerPosition(), Vec2(15, 25));

    // The pointer is still held from the first frame, so this release counts. Up, Down, Up in one
    // frame then raises both flags, while PointerHeld follows the last event and ends false.
    input.FeedPointer(PointerKind::Up, 16, 26);
    input.FeedPointer(PointerKind::Down, 30, 40);  // a second tap within the same frame
    input.FeedPointer(PointerKind::Up, 30, 40);
    world.Frame(0.1);
    EXPECT_TRUE(input.PointerUp());
    EXPECT_TRUE(input.PointerDown());
    EXPECT_FALSE(input.PointerHeld());
    // The flags merge events of the same kind, but the list keeps all three in feed order, so a
    // reader can still tell the second tap apart.
    ASSERT_EQ(input.pointerEvents().size(), 3u);
    EXPECT_EQ(input.pointerEvents()[1].kind, PointerKind::Down);

    // A frame with nothing fed clears both the flags and the list.
    world.Frame(0.1);
    EXPECT_FALSE(input.PointerUp());
    EXPECT_TRUE(input.pointerEvents().empty());
}

TEST_F(InputTest, ADoublePressIsAMoveAndAStrayReleaseIsIgnored) {
    // Nothing is pressed yet, so this release has no press to end and raises no flag.
    input.FeedPointer(PointerKind::Up, 5, 5);
    world.Frame(0.1);
    EXPECT_FALSE(input.PointerUp());
    input.FeedPointer(PointerKind::Down, 1, 1);
    // The pointer is already held, so the second Down is recorded as a Move. The list still has
    // two entries and the hold goes on.
    input.FeedPointer(PointerKind::Down, 2, 2);
    world.Frame(0.1);
    ASSERT_EQ(input.pointerEvents().size(), 2u);
    EXPECT_EQ(input.pointerEvents()[1].kind, PointerKind::Move);
    EXPECT_TRUE(input.PointerHeld());
}

TEST_F(InputTest, KeysAndAxes) {
    // Key names are matched loosely: "d" answers to "D" and "Up" to "UpArrow". D then gives
    // Horizontal +1 and UpArrow gives Vertical +1.
    input.FeedKey("d", true);
    input.FeedKey("Up", true);
    world.Frame(0.1);
    EXPECT_TRUE(input.KeyDown("D"));
    EXPECT_TRUE(input.KeyHeld("UpArrow"));
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 1);
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1);

    input.FeedKey("Left", true);  // right and left cancel
    // The fed value is added to the held key: 1 + -0.25 = 0.75.
    input.FeedAxis("Vertical", -0.25f);
    world.Frame(0.1);
    EXPECT_FALSE(input.KeyDown("D"));
    EXPECT_TRUE(input.KeyHeld("D"));
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0);
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0.75f);

    input.FeedKey("D", false);
    input.FeedKey("Up", false);
    // D is released but Left is still held, so Horizontal is -1 + -0.5 = -1.5, clamped to -1.
    // Vertical loses its key and falls back to the -0.25 fed a frame earlier, which shows that a
    // fed axis value stays until it is replaced.
    input.FeedAxis("Horizontal", -0.5f);
    world.Frame(0.1);
    EXPECT_TRUE(input.KeyUp("d"));
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -1) << "key and stick add, then clamp";
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), -0.25f);

    // An unknown axis reads as 0. It is asked for twice because the warning must be logged once,
    // not on each read.
    EXPECT_FLOAT_EQ(input.GetAxis("Jump"), 0);
    EXPECT_FLOAT_EQ(input.GetAxis("Jump"), 0);
    EXPECT_EQ(world.log().Count("unknown axis \"Jump\""), 1u);
}

TEST_F(InputTest, ScriptEventsLandInTheFrameTheirTimeIsReached) {
    input.Play(
        InputScript::Parse("{\"t\": 0.3, \"pointer\": \"down\", \"x\": 100, \"y\": 200}\n"
                           "{\"t\": 0.3, \"key\": \"K\"}\n"
                           "{\"t\": 0.5, \"axis\": \"Horizontal\", \"value\": 0.5}\n"
                           "{\"t\": 0.7, \"pointer\": \"up\", \"x\": 120, \"y\": 210}\n"));
    // With dt = 0.1 frame n runs at n * 0.1 s of unscaled time (sums of 0.1 are not exact).
    std::vector<int> downFrames, keyFrames, upFrames;
    std::vector<float> horizontal;
    // Frame numbers are collected in lists, so an event that comes early, late or twice changes
    // the result. Times 0.3, 0.5 and 0.7 fall due in frames 3, 5 and 7, and frame 8 shows that
    // nothing follows.
    for (int frame = 1; frame <= 8; ++frame) {
        world.Frame(0.1);
        if (input.PointerDown()) downFrames.push_back(frame);
        if (input.KeyDown("K")) keyFrames.push_back(frame);
        if (input.PointerUp()) upFrames.push_back(frame);
        horizontal.push_back(input.GetAxis("Horizontal"));
        if (frame == 4) { EXPECT_FALSE(input.KeyHeld("K")) << "a scripted key is a tap"; }
    }
    EXPECT_EQ(downFrames, std::vector<int>{3});
    EXPECT_EQ(keyFrames, std::vector<int>{3});
    EXPECT_EQ(upFrames, std::vector<int>{7});
    // The axis event is reached in frame 5, and its value holds to the end without being sent
    // again.
    EXPECT_EQ(horizontal, (std::vector<float>{0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(input.PointerPosition(), Vec2(120, 210));
    EXPECT_TRUE(input.scriptFinished());
}

TEST_F(InputTest, ScriptedClickWithoutATargetIsLoggedAndSkipped) {
    // Time 0 is already due in the first frame. No scene was loaded, so the path finds no object
    // and no press is produced.
    input.Play(InputScript::Parse("{\"t\": 0, \"click\": \"Canvas/Nothing\"}\n"));
    world.Frame(0.1);
    EXPECT_FALSE(input.PointerDown());
    EXPECT_TRUE(world.log().Contains("click target \"Canvas/Nothing\" not found"));
}

}  // namespace
}  // namespace engine
