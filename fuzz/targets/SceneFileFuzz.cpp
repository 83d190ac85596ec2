// Fuzz target: scene files with templates and instances. The input is a scene file, optionally
// followed by "\n---\n" and a template file named "Fz" (scenes may instance it, and it may
// instance itself). Building and running a frame must log problems, never crash or hang.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/AudioTypes.h"
#include "engine/core/SceneFile.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/ui/UiTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        fs::path p = fs::temp_directory_path() / ("sinkhole-fuzz-scene-" + std::to_string(::getpid()));
        fs::create_directories(p / "game" / "templates");
        std::ofstream(p / "game" / "settings.json") << "{}";
        std::ofstream(p / "game" / "scenes.json") << "[]";
        return p;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find("\n---\n");
    std::string scene = input.substr(0, cut);
    std::ofstream(root / "game" / "templates" / "Fz.json", std::ios::trunc)
        << (cut == std::string::npos ? std::string() : input.substr(cut + 5));

    engine::WorldOptions o;
    o.gameDir = (root / "game").string();
    o.dataDir = (root / "data").string();
    o.logToStderr = false;
    o.types = {engine::RegisterPhysicsTypes, engine::RegisterAudioTypes, engine::RegisterUiTypes};
    engine::World world(o);
    std::ofstream(root / "game" / "scene.json", std::ios::trunc) << scene;
    if (world.LoadSceneFile((root / "game" / "scene.json").string())) world.Frame(1.0 / 60);
    (void)engine::DumpWorld(world);
    return 0;
}
