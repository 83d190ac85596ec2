// A fixed pool of audio sources handed out in strict rotation, for sounds that must overlap:
// the (n+1)-th request takes the first source back, cutting it if it still sounds.
// The pool is built on the first frame; before that, and with a size of 0, it hands out nothing.
#pragma once
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

class AudioPool : public engine::Behaviour {
public:
    static constexpr const char* kTypeName = "AudioPool";
    const char* TypeName() const override { return kTypeName; }
    void Fields(engine::FieldVisitor& v) override;

    void OnStart() override;
    // The next source in rotation, its object active; null when the pool is empty.
    engine::AudioSource* GetAvailableSource();

    int poolSize = 0;
    engine::Ref<engine::SceneObject> audioSourcePrefab;

    const std::vector<engine::Ref<engine::AudioSource>>& GetAudioSources() const { return audioSources; }
    int GetCurrentIndex() const { return currentIndex; }

private:
    std::vector<engine::Ref<engine::AudioSource>> audioSources;
    int currentIndex = 0;
};
