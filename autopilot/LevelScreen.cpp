// Reading the level's screen. Objects count as seen when their centre projects inside the screen
// in front of the camera; their width is the widest horizontal side of their drawn size.
#include "autopilot/LevelScreen.h"

#include <algorithm>
#include <cstdio>

#include "Codes/level/ContentKartlarEmty.h"
#include "Codes/level/CountdownTimer.h"
#include "Codes/level/DelikTextTakip.h"
#include "Codes/level/Hole.h"
#include "Codes/level/PrefDegiskenler.h"
#include "Codes/panels/FailPanel.h"
#include "Codes/panels/WinPanel.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/HoleVisual.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

using namespace engine;

namespace autopilot {

std::optional<int> ParseClock(const std::string& text) {
    int m = 0, s = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d:%d%c", &m, &s, &tail) != 2 || m < 0 || s < 0 || s > 59) return std::nullopt;
    return m * 60 + s;
}

bool LevelScreen::HoleFound() const { return world_.FindWithTag("hole") != nullptr; }

Vec3 LevelScreen::HolePosition() const {
    SceneObject* h = world_.FindWithTag("hole");
    return h ? h->transform().position() : Vec3{};
}

float LevelScreen::HoleRadius() const {
    SceneObject* h = world_.FindWithTag("hole");
    auto* v = h ? h->GetComponent<HoleVisual>() : nullptr;
    return v ? v->worldRadius() : 0.8f;
}

int LevelScreen::HoleLevel() const {
    SceneObject* h = world_.FindWithTag("hole");
    auto* d = h ? h->GetComponent<DelikTextTakip>() : nullptr;
    SceneObject* label = d ? d->GetTextObj().get() : nullptr;
    Text* t = label ? label->GetComponent<Text>() : nullptr;
    int n = 0;
    if (t && std::sscanf(t->text.c_str(), "Size %d", &n) == 1 && n > 0) return n - 1;
    return 0;
}

std::vector<Card> LevelScreen::Cards() const {
    std::vector<Card> out;
    auto* row = world_.FindComponent<ContentKartlarEmty>();
    if (!row) return out;
    for (SceneObject* card : row->object().children()) {
        if (card->destroyRequested() || card->children().size() < 2) continue;
        auto* face = card->children()[0]->GetComponent<RawImage>();
        auto* count = card->children()[1]->GetComponent<Text>();
        Card c;
        if (face && face->texture) c.picture = face->texture->name();
        if (count) c.count = std::atoi(count->text.c_str());
        out.push_back(c);
    }
    return out;
}

std::optional<int> LevelScreen::TimerSeconds() const {
    auto* timer = world_.FindComponent<CountdownTimer>();
    if (!timer || !timer->geriSayimText) return std::nullopt;
    return ParseClock(timer->geriSayimText->text);
}

namespace {
bool InHole(SceneObject* o, SceneObject* hole) {
    for (Transform* t = o->transform().parent(); t; t = t->parent())
        if (&t->object() == hole) return true;
    return false;
}
float WidthOf(SceneObject& o) {
    // The drawn size of its unit mesh; a bounding box would overstate anything turned.
    Vec3 s = o.transform().lossyScale();
    return std::max(s.x, s.z);
}
}  // namespace

std::vector<SeenObject> LevelScreen::VisibleObjects() const {
    std::vector<SeenObject> out;
    Camera* cam = Camera::Main(world_);
    SceneObject* hole = world_.FindWithTag("hole");
    if (!cam) return out;
    float w = static_cast<float>(world_.screenWidth()), h = static_cast<float>(world_.screenHeight());
    for (SceneObject* o : world_.FindAllWithTag("yutulacakObj")) {
        if (o->destroyRequested() || (hole && InHole(o, hole))) continue;
        Vec3 p = o->transform().position();
        if (p.y < -0.5f) continue;  // below the floor: already falling
        Vec3 s = cam->WorldToScreenPoint(p);
        if (s.z <= 0 || s.x < 0 || s.x > w || s.y < 0 || s.y > h) continue;
        SeenObject seen{Ref<SceneObject>(o), p, WidthOf(*o), {}};
        if (auto* pref = o->GetComponent<PrefDegiskenler>(); pref && pref->yutulanObjeTexture)
            seen.picture = pref->yutulanObjeTexture->name();
        out.push_back(seen);
    }
    return out;
}

bool LevelScreen::OutOfPlay(const Ref<SceneObject>& object) const {
    SceneObject* o = object.get();
    if (!o || o->destroyRequested()) return true;
    SceneObject* hole = world_.FindWithTag("hole");
    return (hole && InHole(o, hole)) || o->transform().position().y < -0.5f;
}

std::vector<Vec4> LevelScreen::Floor() const {
    std::vector<Vec4> out;
    auto* hole = world_.FindComponent<Hole>();
    if (!hole) return out;
    for (const auto& c : hole->greenCubeColliders) {
        if (!c) continue;
        Bounds b = c->bounds();
        out.push_back({b.min().x, b.min().z, b.max().x, b.max().z});
    }
    return out;
}

int LevelScreen::PowerUpCount(const std::string& path) const {
    SceneObject* b = world_.Find(path);
    if (!b || b->children().size() < 2 || b->children()[1]->children().empty()) return -1;
    auto* t = b->children()[1]->children()[0]->GetComponent<Text>();
    return t ? std::atoi(t->text.c_str()) : -1;
}

Outcome LevelScreen::Result() const {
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
