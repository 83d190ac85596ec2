// Common ground of the win and fail panels: the gated panel sound (one clip bank on one source)
// and the scene's "sceneObj" with its advert facade and scene changer. Not a scene component by
// itself; WinPanel and FailPanel derive from it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class AdsManager;
class SceneChanger;

class SonucPaneli : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;

    // Plays clipler[index] once at `pitch` unless the last one started less than
    // minimumSesAraligi of game time ago.
    void EffectPlaywithPitch(int index, float pitch);

    engine::Ref<engine::AudioSource> sesEfektAudio;
    std::vector<std::shared_ptr<engine::AudioClip>> clipler;
    float minimumSesAraligi = 0.05f;
    engine::Ref<engine::SceneObject> sceneObj;

protected:
    // sceneObj, looked up by its tag when the scene did not set it (or it went).
    engine::SceneObject* SahneObjesi();
    AdsManager* Reklamlar();
    SceneChanger* SahneDegistirici();
    // Sends a telemetry event through the scene's facade; dropped with a log line without one.
    void Gonder(const std::string& olay);

private:
    float sonSesZamani = -1;
};
