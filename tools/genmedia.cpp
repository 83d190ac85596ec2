// Writes the house adverts' media of the services stand-in into <folder> (default
// server/data/media): the catalogue's videos and banner and interstitial images. Run from the
// repository root after changing the catalogue; the outputs are committed. Usage: genmedia [folder]
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/MediaGen.h"

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? argv[1] : "server/data/media";
    int failures = 0;
    auto prepare = [&](const std::string& rel) {
        std::filesystem::path p = root / rel;
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        return p.string();
    };
    for (const auto& v : mediagen::CatalogueVideos()) {
        std::string error;
        std::string path = prepare(v.path);
        if (!mediagen::WriteVideo(path, v.plan, &error)) {
            std::fprintf(stderr, "genmedia: %s: %s\n", path.c_str(), error.c_str());
            ++failures;
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    for (const auto& i : mediagen::CatalogueImages()) {
        std::string error;
        std::string path = prepare(i.path);
        if (!mediagen::WriteImage(path, i.width, i.height, i.colour, &error)) {
            std::fprintf(stderr, "genmedia: %s\n", error.c_str());
            ++failures;
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    return failures ? 1 : 0;
}
