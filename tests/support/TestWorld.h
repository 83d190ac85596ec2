// Test helpers: a World with a temporary data folder, captured log lines and a fixed frame time,
// knowing the types of the library its test folder builds on (sinkhole_test_types in
// tests/CMakeLists.txt) and any the test adds.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/World.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/ServiceAddresses.h"
#ifdef SINKHOLE_TEST_TYPES_HEADER
#include SINKHOLE_TEST_TYPES_HEADER
#endif

namespace testing_support {

inline std::string MakeTempDir(const std::string& prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::string buf = templ;
    char* made = mkdtemp(buf.data());
    return made ? std::string(made) : templ;
}

inline std::string SourceDir() { return SINKHOLE_SOURCE_DIR; }

// The registration function of the library this test folder builds on; none for core tests.
inline std::vector<engine::TypeRegistration> FolderTypes() {
#ifdef SINKHOLE_TEST_TYPES
    return {SINKHOLE_TEST_TYPES};
#else
    return {};
#endif
}

// Services: Closed points every service address the test did not choose at a closed loopback
// port; AsConfigured keeps the settings as the game folder gives them (tests of those settings).
enum class Services { Closed, AsConfigured };

struct TestWorld {
    std::string dataDir;
    std::unique_ptr<engine::World> world;
    double dt = 1.0 / 60.0;

    explicit TestWorld(engine::WorldOptions options = {}, Services services = Services::Closed) {
        dataDir = MakeTempDir("sinkhole-test");
        if (options.dataDir.empty()) options.dataDir = dataDir;
        if (options.gameDir == "game") options.gameDir = SourceDir() + "/game";
        options.captureLog = true;
        options.logToStderr = false;
        std::vector<engine::TypeRegistration> types = FolderTypes();
        types.insert(types.end(), options.types.begin(), options.types.end());
        options.types = std::move(types);
        world = std::make_unique<engine::World>(options);
        if (services == Services::Closed) CloseServiceAddresses(world->settings());
    }
    ~TestWorld() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    engine::World& operator*() { return *world; }
    engine::World* operator->() { return world.get(); }
    void Frames(int n) { world->RunFrames(n, dt); }
    void Seconds(double s) { world->RunSeconds(s, dt); }
    // Runs fixed-dt frames until done() holds, asking before each frame (and afterEachFrame()
    // after each, e.g. to wait for the network); the frames it took, or -1 when done() still
    // failed after maxFrames.
    template <class Done, class After> int RunUntil(Done&& done, int maxFrames, After&& afterEachFrame) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return i;
            world->Frame(dt);
            afterEachFrame();
        }
        return done() ? maxFrames : -1;
    }
    template <class Done> int RunUntil(Done&& done, int maxFrames) {
        return RunUntil(std::forward<Done>(done), maxFrames, [] {});
    }
};

}  // namespace testing_support
