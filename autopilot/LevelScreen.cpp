// Reading the level's screen. Objects count as seen when the middle of their drawn footprint
// projects inside the screen in front of the camera; their width is measured on the drawn
// shapes (every vertex of every mesh they draw), so a turned box reads as wide as it looks.
#include "autopilot/LevelScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "Codes/level/ContentKartlarEmty.h"
#include "Codes/level/CountdownTimer.h"
#include "Codes/level/DelikTextTakip.h"
#include "Codes/panels/FailPanel.h"
#include "Codes/panels/WinPanel.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/HoleVisual.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/render/Model.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

using namespace engine;

namespace autopilot {

// The trailing %c catches anything after the seconds: "01:15" fills two fields and gives 1 * 60 +
// 15 = 75, while "01:15x" fills three and is refused. Minutes have no upper limit, and seconds
// stop at 59.
std::optional<int> ParseClock(const std::string& text) {
    int m = 0, s = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d:%d%c", &m, &s, &tail) != 2 || m < 0 || s < 0 || s > 59) return std::nullopt;
    return m * 60 + s;
}

// Width and height go into the starting value, so two pictures with the same bytes in a different
// shape start from different numbers. A null picture gives 0, which DrawnShapes relies on for
// parts without a texture.
std::uint64_t PictureKey(Picture picture) {
    if (!picture) return 0;
    const auto& px = picture->image().rgba;
    std::uint64_t h = 1469598103934665603ULL ^ static_cast<std::uint64_t>(picture->width()) << 32 ^
                      static_cast<std::uint64_t>(picture->height());
    // Every fourth byte of a large picture says enough to tell the game's pictures apart.
    size_t step = px.size() > 65536 ? 4 : 1;
    // Multiplying after each xor makes the order of the bytes count. At four bytes a pixel, a 128
    // by 128 picture is exactly 65536 bytes and is still read in full; a larger one is sampled.
    for (size_t i = 0; i < px.size(); i += step) h = (h ^ px[i]) * 1099511628211ULL;
    return h;
}

bool LevelScreen::HoleFound() const { return world_.FindWithTag("hole") != nullptr; }

// Without a hole this returns a default Vec3, which looks like a real place, so ask HoleFound
// first where the difference matters. The y value serves as floor height for VisibleObjects, Gone,
// InTheHole and Floor.
Vec3 LevelScreen::HolePosition() const {
    SceneObject* h = world_.FindWithTag("hole");
    return h ? h->transform().position() : Vec3{};
}

float LevelScreen::HoleRadius() const {
    SceneObject* h = world_.FindWithTag("hole");
    auto* v = h ? h->GetComponent<HoleVisual>() : nullptr;
    return v ? v->worldRadius() : 0.8f;
}

// Any missing link, from the hole to its label's Text, ends in 0, and so does a label that doesn't
// match. "Size 1" also gives 0, so 0 alone doesn't prove that the label exists.
int LevelScreen::HoleLevel() const {
    SceneObject* h = world_.FindWithTag("hole");
    auto* d = h ? h->GetComponent<DelikTextTakip>() : nullptr;
    SceneObject* label = d ? d->GetTextObj().get() : nullptr;
    Text* t = label ? label->GetComponent<Text>() : nullptr;
    int n = 0;
    if (t && std::sscanf(t->text.c_str(), "Size %d", &n) == 1 && n > 0) return n - 1;
    return 0;
}

namespace {
// Entries can be null, when a card's first child has no RawImage, so callers must check them. The
// card filter has to stay the same as in Cards.
std::vector<RawImage*> CardFaces(World& world) {
    std::vector<RawImage*> out;
    auto* row = world.FindComponent<ContentKartlarEmty>();
    if (!row) return out;
    for (SceneObject* card : row->object().children()) {
        if (card->destroyRequested() || card->children().size() < 2) continue;
        out.push_back(card->children()[0]->GetComponent<RawImage>());
    }
    return out;
}
}  // namespace

std::vector<Card> LevelScreen::Cards() const {
    std::vector<Card> out;
    auto* row = world_.FindComponent<ContentKartlarEmty>();
    if (!row) return out;
    for (SceneObject* card : row->object().children()) {
        // Child 0 holds the face and child 1 the count, hence the need for two children. Cards
        // about to be destroyed are left out.
        if (card->destroyRequested() || card->children().size() < 2) continue;
        auto* face = card->children()[0]->GetComponent<RawImage>();
        auto* count = card->children()[1]->GetComponent<Text>();
        Card c;
        // A card lacking its face or count component is still listed, with a null picture or a
        // count of 0. Text that doesn't start with a number also counts as 0.
        if (face) c.picture = face->texture.get();
        if (count) c.count = std::atoi(count->text.c_str());
        out.push_back(c);
    }
    return out;
}

std::vector<FlyingPicture> LevelScreen::FlyingPictures() const {
    std::vector<FlyingPicture> out;
    std::vector<RawImage*> faces = CardFaces(world_);
    // Pictures are matched by texture address, not by pixels, so a flying picture must share the
    // card's own Texture object to be found.
    std::set<Picture> shown;
    for (RawImage* f : faces)
        if (f && f->texture) shown.insert(f->texture.get());
    if (shown.empty()) return out;
    for (RawImage* r : world_.FindComponents<RawImage>()) {
        if (!r->texture || !shown.count(r->texture.get())) continue;
        // The card faces carry these same textures, so they are dropped by component address;
        // otherwise each card would be reported as flying.
        if (std::find(faces.begin(), faces.end(), r) != faces.end()) continue;
        if (r->object().destroyRequested() || !r->object().activeInHierarchy()) continue;
        out.push_back({Ref<SceneObject>(&r->object()), r->texture.get()});
    }
    return out;
}

std::optional<int> LevelScreen::TimerSeconds() const {
    auto* timer = world_.FindComponent<CountdownTimer>();
    if (!timer || !timer->geriSayimText) return std::nullopt;
    return ParseClock(timer->geriSayimText->text);
}

namespace {
const MeshData& Shape(MeshKind kind) {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. Shapes are stored in enum order, which is what lets the kind serve as the
    // index.
    static const std::vector<MeshData> shapes = [] {
        std::vector<MeshData> all;
        for (int k = 0; k < kMeshKindCount; ++k) all.push_back(BuildMesh(static_cast<MeshKind>(k)));
        return all;
    }();
    return shapes[static_cast<size_t>(kind)];
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    // The result depends on the order of calls, so the same parts mixed in another order give
    // another look. Adding the constant means that even a value of 0 changes h.
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t ColourBits(Color c) {
    // Five bits a channel: 0.5 * 31 = 15.5 rounds to 16, and opaque white packs to 1048575.
    // Colours closer than a step can share a value; the clamp keeps a channel from spilling into
    // its neighbour's bits.
    auto q = [](float v) { return static_cast<std::uint64_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 31)); };
    return q(c.r) | q(c.g) << 5 | q(c.b) << 10 | q(c.a) << 15;
}

// What an object draws: its meshes' world vertices and its look. Empty when nothing is drawn.
struct Drawn {
    std::vector<Vec3> points;
    Look look = 0;
};

Drawn DrawnShapes(SceneObject& o) {
    Drawn d;
    std::vector<MeshRenderer*> parts;
    o.GetComponentsInChildren<MeshRenderer>(parts);
    for (MeshRenderer* m : parts) {
        if (!m->isActiveAndEnabled()) continue;
        // Vertices are taken to world space here, so turning and scaling are already part of the
        // width that Footprint measures.
        Mat4 world = m->transform().localToWorld();
        if (const auto& model = m->model()) {
            // A model looks like its parts: their shapes and colours.
            for (const Model::Part& part : model->parts()) {
                for (const MeshVertex& v : part.mesh.vertices) d.points.push_back(world.MultiplyPoint(v.position));
                // std::hash promises equal results only within one execution, so a Look shouldn't
                // be stored and compared with one from another run.
                d.look = Mix(d.look, std::hash<std::string>{}(model->name()));
                d.look = Mix(d.look, ColourBits(part.color));
                d.look = Mix(d.look, PictureKey(part.texture.get()));
            }
        } else {
            for (const MeshVertex& v : Shape(m->mesh()).vertices) d.points.push_back(world.MultiplyPoint(v.position));
            d.look = Mix(d.look, static_cast<std::uint64_t>(m->mesh()) + 1);
        }
        // The material is mixed in for models as well as built-in meshes, so two copies of one
        // model with different tints look different.
        if (const Material* mat = m->drawnMaterial()) {
            d.look = Mix(d.look, ColourBits(mat->color()));
            d.look = Mix(d.look, PictureKey(mat->mainTexture().get()));
        }
    }
    return d;
}

// The footprint's middle and its narrowest width over eight directions.
void Footprint(const std::vector<Vec3>& points, Vec3& middle, float& width) {
    // The reversed infinities let the first point set both ends of each range. With no points the
    // middle would be NaN and the width minus infinity, so both callers return or skip before
    // this.
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    for (const Vec3& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
    }
    // Taking the middle of the bounds rather than the mean of the vertices keeps a finely meshed
    // corner from pulling it aside.
    middle = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
    width = INFINITY;
    // Half a turn in steps of 22.5 degrees is enough, since opposite directions give the same
    // span. A 1 by 4 box turned 45 degrees spans about 3.54 along both x and z, but the 45 or 135
    // degree direction finds its width of 1. Height plays no part.
    for (int k = 0; k < 8; ++k) {
        float a = static_cast<float>(k) * 3.14159265f / 8, c = std::cos(a), s = std::sin(a);
        float lo = INFINITY, hi = -INFINITY;
        for (const Vec3& p : points) {
            float t = p.x * c + p.z * s;
            lo = std::min(lo, t), hi = std::max(hi, t);
        }
        width = std::min(width, hi - lo);
    }
}

bool Removed(SceneObject* o) { return !o || o->destroyRequested() || !o->activeInHierarchy(); }
}  // namespace

std::vector<SeenObject> LevelScreen::VisibleObjects() const {
    std::vector<SeenObject> out;
    Camera* cam = Camera::Main(world_);
    if (!cam) return out;
    float w = static_cast<float>(world_.screenWidth()), h = static_cast<float>(world_.screenHeight());
    float floorY = HolePosition().y;
    for (SceneObject* o : world_.FindAllWithTag("yutulacakObj")) {
        if (Removed(o)) continue;
        Drawn d = DrawnShapes(*o);
        if (d.points.empty()) continue;
        SeenObject seen{Ref<SceneObject>(o), {}, 0, d.look};
        Footprint(d.points, seen.position, seen.width);
        if (seen.position.y < floorY - 0.5f) continue;  // below the floor: in the hole already
        Vec3 s = cam->WorldToScreenPoint(seen.position);
        // The depth test is needed because a point behind the camera can still project to
        // coordinates within the screen.
        if (s.z <= 0 || s.x < 0 || s.x > w || s.y < 0 || s.y > h) continue;
        // Flattened only now, because the hole test and the projection above need the real height
        // of the middle.
        seen.position.y = floorY;
        out.push_back(seen);
    }
    return out;
}

// Judged by the transform's height, not the drawn middle: with the floor at 0, an object at -19 is
// not yet gone and one at -21 is.
bool LevelScreen::Gone(const Ref<SceneObject>& object) const {
    SceneObject* o = object.get();
    if (Removed(o)) return true;
    // Fallen far below the floor (off the platform's edge): out of sight for good.
    return o->transform().position().y < HolePosition().y - 20;
}

// Uses the same half-unit drop as VisibleObjects, so the two agree on when an object has left the
// floor. Removed or undrawn objects answer false; Gone reports removal.
bool LevelScreen::InTheHole(const Ref<SceneObject>& object) const {
    SceneObject* o = object.get();
    if (Removed(o)) return false;
    Drawn d = DrawnShapes(*o);
    if (d.points.empty()) return false;
    Vec3 middle;
    float width = 0;
    Footprint(d.points, middle, width);
    return middle.y < HolePosition().y - 0.5f;
}

std::vector<Vec4> LevelScreen::Floor() const {
    std::vector<Vec4> out;
    SceneObject* hole = world_.FindWithTag("hole");
    float floorY = HolePosition().y;
    for (MeshRenderer* m : world_.FindComponents<MeshRenderer>()) {
        if (!m->isActiveAndEnabled() || m->mesh() != MeshKind::Box || m->object().CompareTag("yutulacakObj")) continue;
        bool ofHole = false;
        // Climbs from the renderer to the root, so boxes anywhere beneath the hole object are
        // excluded too. Without a hole the loop doesn't run.
        for (Transform* t = &m->transform(); t && hole; t = t->parent()) ofHole |= &t->object() == hole;
        if (ofHole) continue;
        MeshBounds b = m->worldBounds();
        // A floor piece has its top within 0.05 of floor height and is at least 2 units long both
        // ways. The bounds follow the world axes, so a turned box yields its enclosing rectangle.
        if (std::fabs(b.max.y - floorY) > 0.05f || b.size().x < 2 || b.size().z < 2) continue;
        out.push_back({b.min.x, b.min.z, b.max.x, b.max.z});
    }
    return out;
}

int LevelScreen::PowerUpCount(const std::string& path) const {
    SceneObject* b = world_.Find(path);
    // The label sits on the first child of the button's second child; both levels are checked
    // before indexing. A result of 0 means the label shows none left, unlike -1.
    if (!b || b->children().size() < 2 || b->children()[1]->children().empty()) return -1;
    auto* t = b->children()[1]->children()[0]->GetComponent<Text>();
    return t ? std::atoi(t->text.c_str()) : -1;
}

Outcome LevelScreen::Result() const {
    // Win panels are checked first, so if both kinds are open the result is Won.
    for (auto* w : world_.FindComponents<WinPanel>(true))
        if (w->object().activeInHierarchy()) return Outcome::Won;
    for (auto* f : world_.FindComponents<FailPanel>(true))
        if (f->object().activeInHierarchy()) return Outcome::Lost;
    return Outcome::Playing;
}

int LevelScreen::Stars() const {
    for (auto* w : world_.FindComponents<WinPanel>(true)) {
        if (!w->object().activeInHierarchy() || !w->yildizlarEmpty) continue;
        const auto& kids = w->yildizlarEmpty->children();
        // The position of the first active child gives the number: child 0 active means 1 star,
        // child 1 means 2.
        for (size_t i = 0; i < kids.size(); ++i)
            if (kids[i]->activeSelf()) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::optional<int> LevelScreen::SecondsLeftAtWin() const {
    for (auto* w : world_.FindComponents<WinPanel>(true))
        if (w->object().activeInHierarchy() && w->puanTimerTxt) return ParseClock(w->puanTimerTxt->text);
    return std::nullopt;
}

}  // namespace autopilot
