// Audio-source pool. A source whose object was destroyed from outside leaves a gap that hands
// out nothing (logged) rather than breaking the rotation.
#include "Codes/feedback/AudioPool.h"

#include "engine/core/World.h"

using namespace engine;

void AudioPool::Fields(FieldVisitor& v) {
    v("poolSize", poolSize);
    v("audioSourcePrefab", audioSourcePrefab);
}

void AudioPool::OnStart() {
    // A size of 0 or less needs no prefab, so it passes without a warning and the loop below makes
    // nothing.
    if (poolSize > 0 && !audioSourcePrefab) {
        log().Warning("AudioPool: audioSourcePrefab atanmadı: " + name());
        return;
    }
    for (int i = 0; i < poolSize; ++i) {
        Ref<SceneObject> kopya = world().Instantiate(*audioSourcePrefab, &transform());
        if (!kopya) continue;
        kopya->SetActive(false);
        auto* kaynak = kopya->GetComponent<AudioSource>();
        // A copy without an AudioSource is destroyed and gets no slot, so the list can be shorter
        // than poolSize; the rotation therefore counts by the list's size.
        if (!kaynak) {
            log().Warning("AudioPool: audioSourcePrefab üzerinde AudioSource yok: " + audioSourcePrefab->name());
            world().Destroy(kopya);
            continue;
        }
        audioSources.emplace_back(kaynak);
    }
}

AudioSource* AudioPool::GetAvailableSource() {
    if (audioSources.empty()) return nullptr;
    if (currentIndex >= static_cast<int>(audioSources.size())) currentIndex = 0;
    AudioSource* s = audioSources[static_cast<size_t>(currentIndex)].get();
    // The index moves on before the null check, so a destroyed source costs one request and does
    // not block the next. With three sources it runs 0, 1, 2, 0.
    currentIndex = (currentIndex + 1) % static_cast<int>(audioSources.size());
    if (!s) {
        log().Warning("AudioPool: havuzdaki kaynak artık yok: " + name());
        return nullptr;
    }
    if (s->isPlaying()) {
        s->Stop();
        s->object().SetActive(false);
    }
    s->object().SetActive(true);
    return s;
}
