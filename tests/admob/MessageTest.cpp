// The "advert not ready" message: one at a time, rising from below the bottom edge to the
// middle of the screen while fading over fadeDuration, removed at the end; held still while
// game time stands; a lost copy does not block later messages; ObjeBul's depth-first lookup.
#include "AdmobFixture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "wire/Events.h"

using admob_test::AdmobFixture;

namespace {

class MessageTest : public AdmobFixture {
protected:
    void SetUp() override {
        AdmobFixture::SetUp();
        // No advert traffic is needed: the SDK stays quiet behind a consent it cannot fetch.
        services::Fault down;
        down.status = 503;
        server.SetFault("/ads/device", down);
        Start();
        Step();
        Settle();
    }
    engine::SceneObject* Message() {
        for (auto* c : app->bodypanel->children())
            if (!c->destroyRequested() && c->name() == "MessageImg(Clone)") return c;
        return nullptr;
    }
    int Messages() {
        int n = 0;
        for (auto* c : app->bodypanel->children())
            if (!c->destroyRequested() && c->name() == "MessageImg(Clone)") ++n;
        return n;
    }
    float Alpha() { return Message()->GetComponent<engine::UIImage>()->color.a; }
    engine::Vec3 Position() { return Message()->transform().position(); }
    float H() { return engine::AsRectTransform(&Message()->transform())->rect().height; }
};

TEST_F(MessageTest, RisesFromBelowTheBottomToTheMiddleWhileFadingThenGoes) {
    ASSERT_EQ(admob->fadeDuration, 2.0f);
    admob->ShowAdNotReadyMessage();
    ASSERT_NE(Message(), nullptr);
    EXPECT_TRUE(admob->isShowingMessage);
    EXPECT_EQ(Message()->parent(), app->bodypanel.get());
    EXPECT_EQ(app->bodypanel->children().back()->name(), "Acildi2") << "the last child keeps its place";
    const float h = H();
    ASSERT_GT(h, 0);
    // First step at once: opaque, centre just below the bottom edge.
    EXPECT_FLOAT_EQ(Alpha(), 1.0f);
    EXPECT_FLOAT_EQ(Position().x, 540.0f);
    EXPECT_FLOAT_EQ(Position().y, -h / 2);
    // 20 frames of 0.05 s: half-way, half transparent.
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_NEAR(Alpha(), 0.5f, 1e-4);
    EXPECT_NEAR(Position().y, -h / 2 + (960 + h / 2) * 0.5f, 1e-2);
    auto* text = Message()->GetComponentInChildren<engine::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->color.a, 0.5f, 1e-4) << "the words fade with the box";
    for (int i = 0; i < 19; ++i) Step();
    EXPECT_NEAR(Position().y, -h / 2 + (960 + h / 2) * 0.975f, 1e-2);
    EXPECT_TRUE(admob->isShowingMessage);
    Step();  // t reaches 2.0: removed
    Step();
    EXPECT_EQ(Message(), nullptr);
    EXPECT_FALSE(admob->isShowingMessage);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdNotReadyMessage)), 1u);
    EXPECT_EQ(LogCount("zzz AShowAdNotReadyMessage() "), 1u);
}

TEST_F(MessageTest, OneMessageAtATimeAndANewOneAfterTheFirstWent) {
    admob->ShowAdNotReadyMessage();
    RunFor(1.0);
    admob->ShowAdNotReadyMessage();
    EXPECT_EQ(Messages(), 1);
    RunFor(1.1);
    EXPECT_EQ(Messages(), 0);
    admob->ShowAdNotReadyMessage();  // 2.1 s after the first
    EXPECT_EQ(Messages(), 1);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdNotReadyMessage)), 2u);
    EXPECT_EQ(LogCount("zzz AShowAdNotReadyMessage() "), 2u);
}

TEST_F(MessageTest, StoppedGameTimeHoldsTheMessageAndBlocksOthers) {
    admob->ShowAdNotReadyMessage();
    RunFor(0.5);
    const float alpha = Alpha();
    const float y = Position().y;
    world().time().setTimeScale(0);
    RunFor(3);
    EXPECT_EQ(Alpha(), alpha);
    EXPECT_EQ(Position().y, y);
    admob->ShowAdNotReadyMessage();
    EXPECT_EQ(Messages(), 1);
    world().time().setTimeScale(1);
    RunFor(1.6);
    EXPECT_EQ(Messages(), 0);
}

TEST_F(MessageTest, ScaledDurationAndAMessageLostWithItsSceneDoNotBlockTheNext) {
    admob->fadeDuration = 1.0f;
    admob->ShowAdNotReadyMessage();
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_NEAR(Alpha(), 0.5f, 1e-4);
    // The scene changes under the message: the copy goes with its panel.
    LoadLevel();
    Step();
    Step();
    EXPECT_FALSE(admob->isShowingMessage);
    admob->ShowAdNotReadyMessage();
    EXPECT_EQ(Messages(), 1) << "shown on the new scene's body panel";
    EXPECT_EQ(app->bodypanel->scene(), &world().activeScene());
}

TEST_F(MessageTest, NoBodyPanelMeansNoMessageAndNoBlock) {
    app->bodypanel.reset();
    admob->ShowAdNotReadyMessage();
    EXPECT_FALSE(admob->isShowingMessage);
    EXPECT_EQ(OlayCount(wire::EventText(wire::Event::AdNotReadyMessage)), 0u);
}

TEST_F(MessageTest, ObjeBulSearchesTheActiveSceneDepthFirst) {
    auto make = [&](const char* name, engine::SceneObject* parent) {
        return world().CreateObject(name, parent ? &parent->transform() : nullptr).get();
    };
    engine::SceneObject* a = make("A", nullptr);
    engine::SceneObject* deep = make("Hedef", make("C", make("B", a)));
    engine::SceneObject* later = make("Hedef", nullptr);
    EXPECT_EQ(admob->ObjeBul("Hedef"), deep) << "an earlier root's subtree before a later root";
    EXPECT_EQ(admob->ObjeBul("C")->name(), "C");
    EXPECT_EQ(admob->ObjeBul("hedef"), nullptr) << "names compare exactly";
    EXPECT_EQ(admob->ObjeBul("AppObj"), nullptr) << "kept objects are not the scene's roots";
    EXPECT_EQ(AdmobManager::ObjeBul2("Hedef", later), nullptr);
    EXPECT_EQ(AdmobManager::ObjeBul2("Hedef", a), deep);
}

}  // namespace
