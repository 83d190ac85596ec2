/*
 * Turns the primary pointer's state into slime sounds and swaps the slime's material on request.
 * Each update fetches the three sources, then handles a press, a drag or a release, in that order
 * of precedence. The last pointer position and drag step carry over between frames, and the step
 * sets the squish pitch.
 */
#include "Codes/slime/Touch.h"

#include <algorithm>

#include "Codes/slime/ExtensionMethods.h"
#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

void Touch::Fields(FieldVisitor& v) {
    v("audioArr", audioArr);
    v("matArr", matArr);
    v("SlimeDokunulabilirMi", SlimeDokunulabilirMi);
    v("delta", delta);
}

void Touch::Bindings(BindingVisitor& b) {
    b("MaterialInsert", &Touch::MaterialInsert);
    b("SlimeDokunulabilir", &Touch::SlimeDokunulabilir);
    b("SlimeDokunulamaz", &Touch::SlimeDokunulamaz);
}

// Goes from the listed reference to its object and takes that object's source; a short list or
// unset element gives null, so callers test the result.
AudioSource* Touch::Ses(size_t k) const {
    if (k >= audioArr.size() || !audioArr[k]) return nullptr;
    return audioArr[k]->object().GetComponent<AudioSource>();
}

void Touch::OnUpdate() {
    AudioSource* squish = Ses(0);
    AudioSource* release = Ses(1);
    AudioSource* press = Ses(2);
    if (!SlimeDokunulabilirMi) {
        for (AudioSource* s : {squish, release, press})
            if (s) s->Pause();
        return;
    }
    const Input& input = world().GetSystem<Input>();
    const Vec2 pos = input.PointerPosition();
    if (input.PointerDown()) {
        // Starting from the press point keeps the first held frame from measuring the jump from
        // the previous touch.
        lastPos = pos;
        if (press) {
            press->setPitch(world().random().Range(0.5f, 2.5f));
            press->Play();
        }
    } else if (input.PointerHeld()) {
        delta = pos - lastPos;
        if (squish) {
            if (delta.Length() > 0) {
                // Playing only when stopped keeps a continuing drag from restarting the clip every
                // frame.
                if (!squish->isPlaying()) squish->Play();
            } else {
                squish->Pause();
            }
        }
        lastPos = pos;
    } else if (input.PointerUp()) {
        if (squish) squish->Pause();
        if (release) {
            release->setPitch(world().random().Range(0.5f, 2.5f));
            release->Play();
        }
    }
    // Capped at 100 to stay inside Remap's input range: a step of 250 counts as 100. Outside a
    // drag, delta still holds its last value.
    if (squish) squish->setPitch(ExtensionMethods::Remap(std::min(delta.Length(), 100.0f), 0, 100, 0.5f, 3.0f));
}

void Touch::MaterialInsert(int matcount) {
    if (matcount < 0 || matcount >= static_cast<int>(matArr.size())) {
        log().Warning("Touch.MaterialInsert: matArr[" + std::to_string(matcount) + "] yok");
        return;
    }
    if (auto* r = GetComponent<MeshRenderer>()) r->setMaterial(matArr[static_cast<size_t>(matcount)]);
}
