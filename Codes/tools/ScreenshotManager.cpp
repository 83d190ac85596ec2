// The capture is taken at the end of the frame the key went down in, so it holds what that frame
// showed, UI included.
#include "Codes/tools/ScreenshotManager.h"

#include <cstdio>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Files.h"
#include "engine/render/Renderer.h"

using namespace engine;

void ScreenshotManager::OnUpdate() {
    if (world().GetSystem<Input>().KeyDown("K")) TakeScreenshot();
}

// Builds the name from its argument alone, without reading the clock, so a given time yields the
// same name.
std::string ScreenshotManager::FileName(const std::tm& t) {
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    char buf[96];
    // The month index is wrapped into 0..11 before the table lookup: -1 becomes (-1 + 12) % 12 =
    // 11, December. tm_year counts from 1900, so 126 prints as 2026.
    std::snprintf(buf, sizeof buf, "Screenshot %02d-%s-%04d %02d%02d%02d.png", t.tm_mday,
                  kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

void ScreenshotManager::TakeScreenshot() {
    Renderer* renderer = world().FindSystem<Renderer>();
    if (!renderer || !renderer->ready()) {
        log().Warning("ScreenshotManager: no renderer; no screenshot taken");
        return;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local struct rather than the shared static buffer localtime uses, so
    // another thread's call cannot change it.
    localtime_r(&now, &local);
    renderer->CaptureScreenshot(world().files().Root() + "/" + FileName(local));
}
