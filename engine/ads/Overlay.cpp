// What the SDK puts on screen: banners on the "AdsBanners" canvas and full-screen adverts on the
// "AdsOverlay" canvas, both kept across scene loads and sorted above every game canvas. Units
// are screen pixels (no reference resolution). Headless runs build the same objects, so click
// scripts and dumps see them under these names.
#include <algorithm>
#include <cmath>

#include "engine/ads/detail/SdkCore.h"
#include "engine/platform/Device.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"

namespace engine::ads_detail {

namespace {

// Builds and removes the scene objects for adverts, and supplies the small rectangle, text and
// button builders that the consent form uses too. PlaceBanner creates a banner's object once and
// afterwards only refreshes it. For full-screen adverts, ShowFullScreen fills the current state,
// holds the game's pause and builds the objects; UpdateFullScreen advances the clock, queues the
// reward and reveals the close button; TakeDownFullScreen undoes it all. Removed objects are
// hidden at once and destroyed later in Sweep, since removal often starts from a click on the
// object itself.
constexpr int kBannerCanvasOrder = 30000;
// Higher than the banner canvas, so full-screen adverts and the consent form cover banners.
constexpr int kOverlayCanvasOrder = 30010;

// With a zero size delta the rectangle is exactly the area between the anchors, given as fractions
// of the parent: {0.25, 0.93} to {0.75, 1} of 1080 by 1920 is 540 by about 134 pixels.
void Stretch(RectTransform& rt, Vec2 min, Vec2 max) {
    rt.setAnchorMin(min);
    rt.setAnchorMax(max);
    rt.setPivot({0.5f, 0.5f});
    rt.setSizeDelta({0, 0});
    rt.setAnchoredPosition({0, 0});
}

SceneObject& MakeCanvas(World& world, const char* name, int order) {
    RectTransform& rt = MakeRect(world, name, nullptr);
    Canvas& canvas = rt.object().AddComponent<Canvas>();
    canvas.sortingOrder = order;
    canvas.scaleFactor = 1;
    world.KeepAcrossLoads(&rt.object());
    return rt.object();
}

// Whole seconds still to wait, never negative and never past what the SDK accepts, so the
// conversion to a whole number is always defined.
std::string SecondsLeft(double seconds) {
    // Rounded up so that the countdown does not show 0 while time is left: 4.2 gives "5" and 0.2
    // gives "1".
    return std::to_string(static_cast<int>(std::ceil(std::clamp(seconds, 0.0, kMaxAdvertSeconds))));
}

}  // namespace

// A new object's transform is replaced by a RectTransform, which the UI layout here works on. A
// null parent makes a root object, as MakeCanvas does.
RectTransform& MakeRect(World& world, const std::string& name, Transform* parent) {
    Ref<SceneObject> o = world.CreateObject(name, parent);
    return static_cast<RectTransform&>(o->ReplaceTransform(std::make_unique<RectTransform>()));
}

Text& AddText(World& world, Transform& parent, const std::string& name, const std::string& text, float size, Vec2 min,
              Vec2 max, Color color) {
    RectTransform& rt = MakeRect(world, name, &parent);
    Stretch(rt, min, max);
    Text& t = rt.object().AddComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.alignment = TextAlignment::MiddleCenter;
    // Otherwise the text would catch the pointer in front of the button it labels.
    t.raycastTarget = false;
    return t;
}

Button& AddButton(World& world, Transform& parent, const std::string& name, const std::string& label, float size,
                  Vec2 min, Vec2 max, Color back, std::function<void()> onClick) {
    RectTransform& rt = MakeRect(world, name, &parent);
    Stretch(rt, min, max);
    UIImage& img = rt.object().AddComponent<UIImage>();
    img.color = back;
    Button& b = rt.object().AddComponent<Button>();
    b.onClick.AddListener(std::move(onClick));
    if (!label.empty()) {
        // Labels keep inside their button in any language and window: long ones are drawn smaller.
        Text& t = AddText(world, rt, "Text", label, size, {0.03f, 0.05f}, {0.97f, 0.95f}, Color::White());
        t.bold = true;
        t.shrinkToFit = true;
    }
    return b;
}

// The yellow "Test Ad" badge every advert carries.
void AddTestBadge(World& world, Transform& parent, float height, const char* label) {
    RectTransform& rt = MakeRect(world, "TestAdLabel", &parent);
    rt.setAnchorMin({0, 1});
    rt.setAnchorMax({0, 1});
    rt.setPivot({0, 1});
    rt.setSizeDelta({height * 3.2f, height});
    rt.setAnchoredPosition({0, 0});
    UIImage& img = rt.object().AddComponent<UIImage>();
    img.color = {1.0f, 0.85f, 0.1f, 1};
    // Neither the badge nor its text takes the pointer, so a click there reaches the advert
    // behind.
    img.raycastTarget = false;
    AddText(world, rt, "Text", label, height * 0.6f, {0, 0}, {1, 1}, {0.1f, 0.1f, 0.1f, 1}).bold = true;
}

const SdkTexts& SdkCore::texts() { return SdkTextsFor(SdkLanguageFor(world.device().LanguageName())); }

// Created on first use, and again if the object has gone. The consent form and full-screen adverts
// share it.
SceneObject& SdkCore::Overlay() {
    if (!overlay) overlay = Ref<SceneObject>(&MakeCanvas(world, "AdsOverlay", kOverlayCanvasOrder));
    return *overlay;
}

SceneObject& SdkCore::BannerCanvas() {
    if (!bannerCanvas) bannerCanvas = Ref<SceneObject>(&MakeCanvas(world, "AdsBanners", kBannerCanvasOrder));
    return *bannerCanvas;
}

// Can be called repeatedly for the same banner: the object, its button and its badge are made
// once, while size, edge, picture and visibility are set anew each time.
void SdkCore::PlaceBanner(const std::shared_ptr<BannerState>& b) {
    if (!b->object) {
        SceneObject& canvas = BannerCanvas();
        RectTransform& rt = MakeRect(world, "Banner", &canvas.transform());
        RawImage& img = rt.object().AddComponent<RawImage>();
        (void)img;
        Button& button = rt.object().AddComponent<Button>();
        // A strong pointer here would keep the state alive as long as its button exists, and Sweep
        // could then not notice that the banner's owner has let go of it.
        std::weak_ptr<BannerState> weak = b;
        std::weak_ptr<SdkCore> weakCore = weak_from_this();
        button.onClick.AddListener([weak, weakCore] {
            auto s = weak.lock();
            auto c = weakCore.lock();
            if (s && c && !s->destroyed) BannerClicked(*c, s);
        });
        // 30% of the banner's height but at least 16 pixels: a 50-pixel banner would give 15 and
        // gets 16, a 100-pixel one gets 30.
        AddTestBadge(world, rt, std::max(16.0f, b->size.height * 0.3f), texts().testAd);
        b->object = rt.objectRef();
        // Remembered apart from the state, so that Sweep can still find the object once the state
        // has expired.
        bannerObjects.emplace_back(b->object, b);
    }
    auto* rt = static_cast<RectTransform*>(&b->object->transform());
    // Anchor and pivot share the same edge, so the banner lies flush with it: 50 pixels high at
    // the top of a 1920-pixel screen, it covers 1870 to 1920.
    const float y = b->position == AdPosition::Top ? 1.0f : 0.0f;
    rt->setAnchorMin({0.5f, y});
    rt->setAnchorMax({0.5f, y});
    rt->setPivot({0.5f, y});
    rt->setSizeDelta({static_cast<float>(b->size.width), static_cast<float>(b->size.height)});
    rt->setAnchoredPosition({0, 0});
    if (auto* img = b->object->GetComponent<RawImage>()) img->texture = b->served.creative;
    b->object->SetActive(b->visible && !b->destroyed);
}

void SdkCore::RemoveBanner(BannerState& b) { Dispose(b.object); }

// Hides the object now and leaves its destruction to Sweep, because the caller may be running
// inside a click listener that belongs to that object. The caller's reference is emptied in either
// case, so tests such as formShowing turn false at once.
void SdkCore::Dispose(Ref<SceneObject>& object) {
    if (SceneObject* o = object.get()) {
        o->SetActive(false);
        disposals.push_back(object);
    }
    object.reset();
}

void SdkCore::Sweep() {
    // An entry stays while its state is alive and not destroyed and its object still exists.
    // Otherwise the object, if there is one, is queued for removal and the entry erased.
    for (auto it = bannerObjects.begin(); it != bannerObjects.end();) {
        auto state = it->second.lock();
        if (state && !state->destroyed && it->first) {
            ++it;
            continue;
        }
        if (it->first) disposals.push_back(it->first);
        it = bannerObjects.erase(it);
    }
    // A banner can be queued twice, by RemoveBanner and by the loop above, so each reference is
    // resolved again right before use.
    for (auto& o : disposals)
        if (SceneObject* p = o.get()) world.Destroy(p);
    disposals.clear();
}

// The caller must make sure that no other advert is showing, since the current state is
// overwritten without a check.
void SdkCore::ShowFullScreen(std::shared_ptr<FullScreenState> state, std::function<void(const AdReward&)> onReward) {
    currentState = state;
    // A strong pointer, so the advert lives while it is on screen even if the game drops its own.
    current = state->ad.lock();
    currentReward = std::move(onReward);
    state->showing = true;
    shownFor = 0;
    rewardGiven = false;
    // The game stands still under the advert, whatever its own code does with the time scale.
    if (!holdingPause) world.time().HoldPause();
    // Records that the hold is ours, so TakeDownFullScreen releases it exactly once.
    holdingPause = true;

    const float h = static_cast<float>(world.screenHeight());
    SceneObject& root = Overlay();
    RectTransform& rt = MakeRect(world, "FullScreenAd", &root.transform());
    Stretch(rt, {0, 0}, {1, 1});
    UIImage& back = rt.object().AddComponent<UIImage>();
    back.color = {0, 0, 0, 1};  // also keeps the pointer away from the game underneath

    RectTransform& creative = MakeRect(world, "Creative", &rt);
    Stretch(creative, {0, 0}, {1, 1});
    RawImage& img = creative.object().AddComponent<RawImage>();
    img.texture = state->served.creative;
    std::weak_ptr<SdkCore> weak = weak_from_this();
    creative.object().AddComponent<Button>().onClick.AddListener([weak] {
        if (auto c = weak.lock()) c->ClickFullScreen();
    });

    AddTestBadge(world, rt, std::max(24.0f, h * 0.035f), texts().testAd);
    countdown = Ref<Text>(&AddText(world, rt, "Countdown", "", std::max(16.0f, h * 0.022f), {0.25f, 0.93f},
                                   {0.75f, 1.0f}, Color::White()));
    Button& close = AddButton(world, rt, "CloseButton", "X", std::max(20.0f, h * 0.03f), {0.85f, 0.93f}, {1.0f, 1.0f},
                              {0.15f, 0.15f, 0.15f, 0.85f}, [weak] {
                                  if (auto c = weak.lock()) c->CloseFullScreen();
                              });
    // Square on any screen: as tall as the top strip.
    auto& closeRect = static_cast<RectTransform&>(close.transform());
    // The strip runs from 0.93 to 1, or 7% of the height: on 1080 by 1920 the button changes from
    // 162 by 134 pixels to 134 by 134. Its label is anchored in fractions and follows.
    closeRect.setAnchorMin({1, 1});
    closeRect.setAnchorMax({1, 1});
    closeRect.setPivot({1, 1});
    closeRect.setSizeDelta({h * 0.07f, h * 0.07f});
    close.object().SetActive(state->served.closeDelaySeconds <= 0);
    closeButton = close.objectRef();
    fullScreenObject = rt.objectRef();
    // Fills in the countdown before the first frame; an advert of zero duration queues its reward
    // here already.
    UpdateFullScreen(0);
}

void SdkCore::UpdateFullScreen(double dt) {
    if (!currentState) return;
    shownFor += dt;
    const Served& s = currentState->served;
    // The small tolerance absorbs rounding in the summed frame times: ten steps of 0.1 add up to
    // slightly less than 1 and would otherwise cost another frame.
    if (currentReward && !rewardGiven && shownFor + 1e-9 >= s.durationSeconds) {
        rewardGiven = true;
        // The event holds copies because the advert may be closed, and currentReward and current
        // cleared, before it is raised. Closing before the duration is reached clears the
        // callback, so no reward is queued.
        auto cb = currentReward;
        auto ad = current;
        AdReward reward = s.reward;
        PostEvent([cb, ad, reward] {
            if (!ad->destroyed()) cb(reward);
        });
    }
    // Independent of the reward: with a delay of 5 and a duration of 30, after 10 seconds the
    // close button is visible while the text still counts 20 seconds to the reward.
    const bool canClose = shownFor + 1e-9 >= s.closeDelaySeconds;
    if (SceneObject* b = closeButton.get(); b && b->activeSelf() != canClose) b->SetActive(canClose);
    if (Text* t = countdown.get()) {
        const SdkTexts& words = texts();
        std::string text;
        if (currentReward && !rewardGiven)
            text = words.rewardInBefore + SecondsLeft(s.durationSeconds - shownFor) + words.rewardInAfter;
        else if (!canClose)
            text = words.closeInBefore + SecondsLeft(s.closeDelaySeconds - shownFor) + words.closeInAfter;
        else if (currentReward) text = words.rewardEarned;
        if (t->text != text) t->text = text;
    }
}

void SdkCore::RemoveFullScreenObjects() {
    Dispose(fullScreenObject);
    closeButton.reset();
    countdown.reset();
}

// Needs a currentState; both callers check it first. The advert is copied before the fields are
// cleared, so that CloseFullScreen can still raise its event.
std::shared_ptr<FullScreenAd> SdkCore::TakeDownFullScreen() {
    std::shared_ptr<FullScreenAd> ad = current;
    RemoveFullScreenObjects();
    currentState->showing = false;
    currentState.reset();
    current.reset();
    currentReward = {};
    if (holdingPause) world.time().ReleasePause();
    holdingPause = false;
    RaiseAppState(AppState::Foreground);
    return ad;
}

// Takes the advert down without queuing onFullScreenClosed, unlike CloseFullScreen.
void SdkCore::AbandonFullScreen() {
    if (currentState) TakeDownFullScreen();
}

void SdkCore::CloseFullScreen() {
    // A second close finds no state and does nothing, so the closed event is queued once per
    // showing.
    if (!currentState) return;
    if (std::shared_ptr<FullScreenAd> ad = TakeDownFullScreen())
        PostEvent([ad] {
            if (!ad->destroyed()) ad->onFullScreenClosed.Raise();
        });
}

void SdkCore::ClickFullScreen() {
    if (!currentState) return;
    // The event keeps its own pointer, so the advert outlives a close that comes before the event
    // is raised.
    std::shared_ptr<FullScreenAd> ad = current;
    PostEvent([ad] {
        if (ad && !ad->destroyed()) ad->onClicked.Raise();
    });
    OpenClickUrl(currentState->served.clickUrl);
}

// A refused address is only logged. For a full-screen advert onClicked has been queued by then, so
// the click is still reported.
void SdkCore::OpenClickUrl(const std::string& url) {
    if (url.empty()) {
        world.log().Warning("Ads SDK: the advert has no click-through address");
        return;
    }
    // The address comes from the ad server: only web pages are opened, never other schemes.
    if (!Device::IsOpenableUrl(url)) {
        world.log().Warning("Ads SDK: refused a click-through address that is not http or https");
        return;
    }
    world.device().OpenUrl(url);
}

}  // namespace engine::ads_detail
