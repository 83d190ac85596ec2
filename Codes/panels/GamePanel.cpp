// In-level panel telemetry. The level number wraps with the level count, as the scene order does.
#include "Codes/panels/GamePanel.h"

#include <string>

#include "Codes/level/SceneChanger.h"
#include "Codes/services/ads/AdsManager.h"
#include "engine/core/World.h"
#include "engine/platform/Prefs.h"
#include "wire/Events.h"

using namespace engine;

void GamePanel::OnEnable() { Schedule(&GamePanel::InvokeSunucuyaLevelGonder, 0.2); }

std::string GamePanel::LevelMesaji(int levelIndex, int levelSayisi) {
    // The second modulo brings a negative index into range: -1 with 20 levels gives 19, shown as
    // level 20. A count of zero or less skips the division and gives level 1.
    int n = levelSayisi > 0 ? ((levelIndex % levelSayisi) + levelSayisi) % levelSayisi : 0;
    return wire::EventText(wire::Event::LevelPlayed, std::to_string(n + 1) + ") ");
}

void GamePanel::InvokeSunucuyaLevelGonder() {
    // The lookup is made when the scheduled call runs, not at enable. Both components must sit on
    // the same tagged object: one supplies the level count, the other sends the message, so
    // without either nothing is sent.
    SceneObject* s = world().FindWithTag("sceneObj");
    SceneChanger* changer = s ? s->GetComponent<SceneChanger>() : nullptr;
    AdsManager* ads = s ? s->GetComponent<AdsManager>() : nullptr;
    if (!changer || !ads) {
        log().Warning("GamePanel: sceneObj with SceneChanger and AdsManager not found");
        return;
    }
    ads->SunucuyaTıklamaVerisiGonder(
        LevelMesaji(world().prefs().GetInt(SceneChanger::kLevelKey), changer->GetLevelSayisi()));
}
