// The scene's game manager on the object tagged "sceneObj": effect sounds from a clip bank on one
// source (fixed, random and timed pitch), the audio pool, device vibration, the countdown label's
// object for the fail panel, and the save-photo hook. Bad indexes are logged and play nothing.
#pragma once
#include <memory>
#include <vector>

#include "Codes/feedback/AudioPool.h"
#include "Codes/services/ads/AdsManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class OyunYoneticisi : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "OyunYoneticisi";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;
    void Bindings(engine::BindingVisitor& v) override;

    void OnStart() override;

    void EffectPlay2(int index);
    void EffectPlay(int index, bool pitch);
    void EffectPlaywithPitch(int index, float pitch);
    void EffectPlaywithRandomPitch(int index, float minpitch, float maxpitch);
    void EffectPlaywithPitchandTime(int index, float pitch, float startTime);
    void EffectStop();
    void StopEffect();
    void AudioPoolPlaywithPitch(int index, float pitch);
    void Titret(float sec);
    void SaveAndScreenShot();

    engine::Ref<AdsManager> adsM;
    engine::Ref<engine::SceneObject> geriSayimTxtObj;
    engine::Ref<engine::SceneObject> GetCoinsPanelObj;
    engine::Ref<engine::SceneObject> mainCamObj;
    engine::Ref<engine::AudioSource> sesEfektAudio;
    std::vector<std::shared_ptr<engine::AudioClip>> clipler;
    engine::Ref<AudioPool> audioPool;

private:
    std::shared_ptr<engine::AudioClip> Klip(int index, const char* who);
    bool KaynakVar(const char* who);
    engine::Routine TitretRoutine(float sec);
};
