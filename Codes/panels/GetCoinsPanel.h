// The get-coins panel: each time it becomes active it reports "GetCoins Panel Acildi" to
// telemetry and plays effect sound 9. Without the scene's game manager or the application
// manager the missing part is logged and skipped.
#pragma once
#include "engine/core/Component.h"

class OyunYoneticisi;
class AppManager;

class GetCoinsPanel : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "GetCoinsPanel";
    const char* TypeName() const override { return kTypeName; }

    void OnEnable() override;

    engine::Ref<OyunYoneticisi> OY;
    engine::Ref<AppManager> appM;
};
