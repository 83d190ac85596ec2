// Every text the game can put on screen is drawn by the font itself: each scene of the build
// list and the demo pages are built and run for a moment (services unreachable), and every text
// element, active or not, must have a glyph for each of its characters (none falls back to '?').
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "engine/ads/SdkTexts.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Settings.h"
#include "engine/render/Font.h"
#include "engine/ui/Graphic.h"

namespace {

std::string Hex(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += "U+" + std::to_string(static_cast<unsigned>(c)) + " ";
    return out;
}

}  // namespace

TEST(SceneTexts, EveryTextOfEverySceneHasItsGlyphs) {
    engine::Audio::SelectOutput(engine::AudioOutput::Null);
    engine::Logger log;
    log.SetEchoToStderr(false);
    auto font = engine::Font::Load(log);
    ASSERT_TRUE(font) << "the game's font is missing";

    std::vector<std::string> files;
    {
        testing_support::TestWorld probe;
        for (const std::string& path : probe->sceneList()) files.push_back(path);
    }
    ASSERT_GT(files.size(), 40u);
    files.push_back("scenes/adsdemo.json");
    files.push_back("scenes/vornaxdemo.json");
    const std::string refused = "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort());
    size_t texts = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        testing_support::TestWorld tw;
        for (const char* key : {"statsUrl", "configUrl", "adListUrl", "adServerUrl", "ipEchoUrl", "geoUrl"})
            tw->settings().Set(key, refused);
        const std::string path = file.front() == '/' ? file : testing_support::SourceDir() + "/game/" + file;
        ASSERT_TRUE(tw->LoadSceneFile(path));
        tw.Frames(30);
        for (engine::Text* t : tw->FindComponents<engine::Text>(true)) {
            ++texts;
            const std::u32string missing = font->Missing(t->text);
            EXPECT_TRUE(missing.empty()) << t->object().name() << " \"" << t->text << "\" lacks " << Hex(missing);
        }
    }
    EXPECT_GT(texts, 100u);
    // The advertising SDK's own words, in each language it speaks.
    for (engine::SdkLanguage language : {engine::SdkLanguage::English, engine::SdkLanguage::Turkish})
        for (const std::string& text : engine::AllSdkTexts(language))
            EXPECT_TRUE(font->Missing(text).empty()) << "\"" << text << "\" lacks " << Hex(font->Missing(text));
}

TEST(SceneTexts, TheFontCoversTheGameAlphabetAndOnlyThat) {
    engine::Logger log;
    log.SetEchoToStderr(false);
    auto font = engine::Font::Load(log);
    ASSERT_TRUE(font);
    struct Case {
        const char* text;
        bool covered;
    } cases[] = {
        {"Tebrikler! Yıldız: ★★☆", true},
        {"ĞÜŞİÖÇ ğüşıöç", true},
        {"+60 sn → ←", true},
        {"€ … “” –", true},
        {"日本", false},
        {"😀", false},
    };
    for (const Case& c : cases) EXPECT_EQ(font->Missing(c.text).empty(), c.covered) << c.text;
}
