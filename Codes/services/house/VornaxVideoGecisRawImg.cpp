// VornaxVideoGecisRawImg: sizes, the close-control countdown and the screen-sleep setting.
#include "Codes/services/house/VornaxVideoGecisRawImg.h"

#include <algorithm>
#include <cstdio>

#include "Codes/services/house/VornaxGecisImage.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

namespace {
constexpr float kMinCloseSide = 44;  // screen pixels
void Size(const engine::Ref<engine::SceneObject>& o, float side) {
    if (!o) return;
    if (auto* rect = engine::AsRectTransform(&o->transform())) rect->SetSize({side, side});
}
}  // namespace

void VornaxVideoGecisRawImg::Fields(engine::FieldVisitor& v) {
    v("ExitImgObj", ExitImgObj);
    v("AdImgObj", AdImgObj);
}

void VornaxVideoGecisRawImg::OnEnable() {
    // Held while the video is up, so game code resetting the time scale cannot restart the level.
    // The canvas is active for a moment when the start scene is built; that is not a show.
    if (started() && !pauseHeld_) {
        world().time().HoldPause();
        pauseHeld_ = true;
    }
    if (ExitImgObj) ExitImgObj->SetActive(false);
    world().device().SetScreenSleep(engine::ScreenSleep::NeverSleep);
    if (countdown_) StopRoutine(countdown_);
    countdown_ = StartRoutine(Countdown());
}

void VornaxVideoGecisRawImg::OnDisable() {
    if (pauseHeld_) world().time().ReleasePause();
    pauseHeld_ = false;
    world().device().SetScreenSleep(engine::ScreenSleep::System);
    if (countdown_) StopRoutine(countdown_);
    countdown_ = 0;
}

void VornaxVideoGecisRawImg::OnUpdate() {
    // Escape is the close control's key, once the control is showing.
    if (ExitImgObj && ExitImgObj->activeInHierarchy() && world().GetSystem<engine::Input>().TakeKeyDown("Escape"))
        if (auto* close = ExitImgObj->GetComponent<engine::Button>()) close->Click();
    const engine::Vec2 screen = VornaxGecisImage::ScreenInCanvasUnits(object());
    const float W = screen.x, H = screen.y;
    if (W <= 0 || H <= 0) return;
    // A pointer needs a target it can hit: the close control is never under kMinCloseSide pixels.
    const float minClose = kMinCloseSide * H / static_cast<float>(std::max(1, world().screenHeight()));
    if (VornaxGecisImage::FitToScreen(engine::AsRectTransform(&transform()), W, H, reklamCozunurlukOran)) {
        Size(ExitImgObj, std::max(0.051f * H, minClose));
        Size(AdImgObj, 0.045f * H);
    } else {
        Size(ExitImgObj, std::max(0.085f * W, minClose));
        Size(AdImgObj, 0.075f * W);
    }
}

engine::Routine VornaxVideoGecisRawImg::Countdown() {
    float remaining = countdownTime;
    char text[32];
    while (remaining > 0) {
        std::snprintf(text, sizeof text, "%g", remaining);
        log().Info(text);
        remaining -= 1;
        co_await engine::WaitRealSeconds{1};
    }
    log().Info("0");
    if (ExitImgObj) ExitImgObj->SetActive(true);
    countdown_ = 0;
}
