/*
 * Plays the object's own audio source at a newly drawn pitch; without a source nothing happens.
 */
#include "Codes/slime/ButtonSound.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"

void ButtonSound::ButonSesCal() {
    auto* s = GetComponent<engine::AudioSource>();
    if (!s) return;
    s->setPitch(world().random().Range(0.5f, 1.5f));
    s->Play();
}
