// The level fixture: loads build index 2 from the source game folder.
#include "LevelFixture.h"

#include <cmath>

#include "engine/render/Camera.h"

using namespace engine;

namespace level_test {

Level::Level(bool start) {
    // PlayFor turns seconds into frames at 60 per second, so its frame counts rely on this step.
    tw.dt = 1.0 / 60.0;
    bool loaded = tw->LoadSceneNow(kLevelScene);
    EXPECT_TRUE(loaded) << "level scene did not load";
    if (start) tw.Frames(1);
}

SceneObject& Level::holeObj() {
    SceneObject* h = tw->FindWithTag("hole");
    // The accessors below return references and all start from this object, so a missing hole has
    // to stop the test here.
    if (!h) throw std::runtime_error("no object tagged hole");
    return *h;
}
Hole& Level::hole() { return *holeObj().GetComponent<Hole>(); }
DelikTextTakip& Level::takip() { return *holeObj().GetComponent<DelikTextTakip>(); }
DelikTrigger& Level::trigger() { return *takip().delikTriggerObj->GetComponent<DelikTrigger>(); }
Camera& Level::camera() { return *takip().mainCamera; }

void Level::Stick(float h, float v) {
    auto& in = tw->GetSystem<Input>();
    in.FeedAxis("Horizontal", h);
    in.FeedAxis("Vertical", v);
}

std::vector<SceneObject*> Level::Swallowables() {
    std::vector<SceneObject*> out;
    for (SceneObject* o : tw->FindAllWithTag("yutulacakObj"))
        if (!o->destroyRequested()) out.push_back(o);
    return out;
}

SceneObject* Level::FirstOfKind(const std::string& kind) {
    for (SceneObject* o : Swallowables())
        if (o->name().rfind(kind + "_", 0) == 0) return o;
    return nullptr;
}

void Level::PutHoleAt(float x, float z) {
    Transform& t = holeObj().transform();
    // Reusing the hole's own y makes the vertical part zero, so hole and camera both keep their
    // heights.
    Vec3 move = Vec3{x, t.position().y, z} - t.position();
    t.setPosition(t.position() + move);
    Transform& cam = camera().transform();
    cam.setPosition(cam.position() + move);
}

// Scans a half-unit grid row by row from the corner (-9, -13) and returns the first point that
// fits. Distance is measured on the floor plane, ignoring height, and an object exactly at the
// radius does not block.
Vec3 Level::ClearSpot(float radius) {
    for (float z = -13; z <= 13; z += 0.5f)
        for (float x = -9; x <= 9; x += 0.5f) {
            bool clear = true;
            for (SceneObject* o : Swallowables()) {
                Vec3 p = o->transform().position();
                if (std::hypot(p.x - x, p.z - z) < radius) {
                    clear = false;
                    break;
                }
            }
            if (clear) return {x, 0, z};
        }
    // This failure is non-fatal: the test is marked failed but goes on with the fallback point.
    ADD_FAILURE() << "no clear spot of radius " << radius;
    return {0, 0, -10};
}

void Level::SetHoleLevel(int level) {
    takip().delikAktifLevel = level;
    // Level 0 gives 1, level 2 gives 1.44 and level 3 gives 1.728. The scale is replaced, so
    // repeated calls do not compound.
    float s = std::pow(1.2f, static_cast<float>(level));
    holeObj().transform().setLocalScale({s, s, s});
}

bool Level::DropIn(SceneObject& o, Vec3 offset, double seconds) {
    // Taken before any frame runs, because swallowing may destroy the object and the result must
    // not touch it afterwards.
    Ref<SceneObject> ref(&o);
    Vec3 spot = ClearSpot(4);
    float y = o.transform().position().y;
    // The object rests first: a kinematic body moved and freed in the same step keeps the move
    // as its velocity.
    o.transform().setPosition({spot.x + offset.x, y, spot.z + offset.z});
    Frames(3);
    PutHoleAt(spot.x, spot.z);
    Seconds(seconds);
    return !ref;
}

std::vector<PlayRecord> Level::Plays(const std::string& sourceName) {
    std::vector<PlayRecord> out;
    for (const PlayRecord& r : tw->GetSystem<Audio>().records())
        if (r.source == sourceName) out.push_back(r);
    return out;
}

}  // namespace level_test
