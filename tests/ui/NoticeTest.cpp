// A page the player asked for that could not be opened is said on screen, above every canvas,
// for a few seconds of real time, then the notice goes.
#include <cstdlib>

#include "engine/platform/Device.h"
#include "tests/ui/UiFixture.h"

namespace engine {
namespace {

class NoticeTest : public UiFixture {};

TEST_F(NoticeTest, APageThatCouldNotBeOpenedIsSaidOnScreenForAWhile) {
    setenv("LC_ALL", "tr_TR.UTF-8", 1);
    MakeCanvas("Game", 100);
    struct Case {
        const char* url;
        bool launcherStarts;
        bool notice;
    } cases[] = {
        {"https://example.org/kampanya", false, true},  // no launcher could start
        {"https://example.org/tamam", true, false},
        {"javascript:alert(1)", true, false},  // refused before any launcher: not asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const bool starts = c.launcherStarts;
        world.device().SetLauncher([starts](const std::vector<std::string>&) { return starts; });
        world.device().OpenUrl(c.url);
        world.Frame(1.0 / 60);
        SceneObject* text = world.Find("PageNotice/Band/Text");
        ASSERT_EQ(text != nullptr, c.notice);
        if (!text) continue;
        EXPECT_EQ(text->GetComponent<Text>()->text, std::string("Sayfa açılamadı: ") + c.url);
        const DrawList2D& list = world.GetSystem<UI>().drawList();
        ASSERT_FALSE(list.items.empty());
        EXPECT_EQ(list.items.back().kind, DrawItem2D::Kind::Text) << "the notice is drawn last";
        for (double t = 0; t < UI::kNoticeSeconds + 0.5; t += 0.25) world.Frame(0.25);
        EXPECT_EQ(world.Find("PageNotice/Band/Text"), nullptr) << "the notice stayed";
    }
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace engine
