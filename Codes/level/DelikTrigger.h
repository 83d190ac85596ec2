// The swallow volume deep in the hole: decides whether the hole's level is enough for an object
// that falls in and, if so, feeds the slime, plays the pitch-ramping swallow sound, sends the
// picture to its card, raises a score popup, removes the object, ticks the haptics and scores.
#pragma once
#include <memory>
#include <vector>

#include "Codes/level/PuanSayaci.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"

class DelikTrigger : public PuanSayaci {
public:
    static constexpr const char* kTypeName = "DelikTrigger";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnTriggerEnter(engine::Collider& other) override;

    void SlimeYe();
    void SlimeAgizKapat();
    // The second argument is ignored: the pitch is the ramp's.
    void EffectPlaywithPitch(int index, float dummy);
    void YutulanObjeUcur(engine::Vec3 worldPos, const std::shared_ptr<engine::Texture>& prefYutulanObjeTexture);
    void ShowPopup(engine::Vec3 worldPos, int prefYutulanObjeIndex);

    engine::Ref<engine::Transform> holeTransform;
    engine::Ref<engine::AudioSource> sesEfektAudio;
    std::vector<std::shared_ptr<engine::AudioClip>> clipler;
    float minimumSesAraligi = 0.05f;
    std::vector<engine::Ref<engine::SceneObject>> rawImagePopupPrefab;
    engine::Ref<engine::SceneObject> rawImageYutulanPrefab;
    engine::Ref<engine::Canvas> uiCanvas;
    engine::Ref<engine::Camera> mainCamera;
    engine::Ref<engine::SceneObject> kartlarEmptyObj;
    engine::Ref<engine::SceneObject> slimeAgizAcikObj;
    engine::Ref<engine::SceneObject> slimeAgizKapaliObj;

    float GetMevcutPitch() const { return mevcutPitch; }
    float GetSonSesZamani() const { return sonSesZamani; }

private:
    // The screen point a popup or picture starts from: one unit above the object.
    bool ScreenPointAbove(engine::Vec3 worldPos, engine::Vec3& out);

    float sonSesZamani = -1;
    float mevcutPitch = 1;
    float minPitch = 1;
    float maxPitch = 1.8f;
    float pitchArtisMiktari = 0.05f;
    float pitchResetSuresi = 1;
};
