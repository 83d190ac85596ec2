// Development shortcut: K saves the whole screen as "Screenshot dd-Month-yyyy HHmmss.png" in the
// persistent data folder (local time, English month names). Needs a renderer; without one the
// key is logged and ignored.
#pragma once
#include <ctime>
#include <string>

#include "engine/core/Component.h"

class ScreenshotManager : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "ScreenshotManager";
    const char* TypeName() const override { return kTypeName; }
    void Bindings(engine::BindingVisitor& b) override { b("TakeScreenshot", &ScreenshotManager::TakeScreenshot); }

    void OnUpdate() override;
    void TakeScreenshot();

    // "Screenshot 24-December-2026 135501.png" for that local time.
    static std::string FileName(const std::tm& local);
};
