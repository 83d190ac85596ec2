// VornaxVideoGecisRawImg: sizes, the close-control countdown and the screen-sleep setting.
#include "Codes/services/house/VornaxVideoGecisRawImg.h"

#include <cstdio>

#include "Codes/services/house/VornaxGecisImage.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/RectTransform.h"

namespace {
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
    if (ExitImgObj) ExitImgObj->SetActive(false);
    world().device().SetScreenSleep(engine::ScreenSleep::NeverSleep);
    // A countdown still marked as running is stopped first; otherwise two would run together and
    // the older one would show the close control too early.
    if (countdown_) StopRoutine(countdown_);
    countdown_ = StartRoutine(Countdown());
}

void VornaxVideoGecisRawImg::OnDisable() {
    // The setting goes back to the system's own, not to whatever was set before OnEnable.
    world().device().SetScreenSleep(engine::ScreenSleep::System);
    if (countdown_) StopRoutine(countdown_);
    countdown_ = 0;
}

void VornaxVideoGecisRawImg::OnUpdate() {
    const float W = static_cast<float>(world().screenWidth());
    const float H = static_cast<float>(world().screenHeight());
    if (W <= 0 || H <= 0) return;
    if (VornaxGecisImage::FitToScreen(engine::AsRectTransform(&transform()), W, H, reklamCozunurlukOran)) {
        // Both controls are square and scale with the side the video fills: at H = 1000 they
        // measure 51 and 45.
        Size(ExitImgObj, 0.051f * H);
        Size(AdImgObj, 0.045f * H);
    } else {
        Size(ExitImgObj, 0.085f * W);
        Size(AdImgObj, 0.075f * W);
    }
}

// With countdownTime 3 it logs 3, 2 and 1, one real second apart, then 0, and shows the close
// control. A fraction is rounded up in waiting: 2.5 takes three waits.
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
    // Zero means that no countdown is running, so a later OnEnable or OnDisable does not stop a
    // routine that has already ended.
    countdown_ = 0;
}
