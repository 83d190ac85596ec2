// A level-like scene built from code for the render benchmark and the window demo: a lit floor,
// rows of primitive objects, a hole with things dropping into it, and a screen UI of panels,
// buttons, a fill bar and Turkish text. Pure scene building; drawing is the Renderer's.
#pragma once
#include <cmath>
#include <memory>
#include <string>

#include "engine/render/Camera.h"
#include "engine/render/HoleVisual.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderScene.h"
#include "engine/render/Renderer.h"

namespace demo {

using namespace engine;

inline void BuildLevel(World& world, int objects) {
    auto cam = world.CreateObject("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({0, 14, -16});
    cam->transform().setEulerAngles({42, 0, 0});
    auto& c = cam->AddComponent<Camera>();
    c.setFieldOfView(55);
    c.setBackgroundColor({0.48f, 0.68f, 0.86f, 1});

    auto sun = world.CreateObject("Sun");
    sun->transform().setEulerAngles({50, -30, 0});
    sun->AddComponent<Light>();

    auto floorMat = std::make_shared<Material>(Color{0.55f, 0.78f, 0.45f, 1});
    auto floor = world.CreateObject("Floor");
    floor->transform().setLocalScale({4, 1, 4});
    auto& fr = floor->AddComponent<MeshRenderer>();
    fr.setMesh(MeshKind::Plane);
    fr.setSharedMaterial(floorMat);

    auto hole = world.CreateObject("Hole");
    hole->transform().setPosition({0, 0, -4});
    hole->AddComponent<HoleVisual>().radius = 1.6f;

    const Color palette[] = {{0.95f, 0.35f, 0.30f, 1}, {0.98f, 0.80f, 0.25f, 1}, {0.35f, 0.60f, 0.95f, 1},
                             {0.75f, 0.45f, 0.90f, 1}, {0.95f, 0.55f, 0.75f, 1}, {0.95f, 0.95f, 0.92f, 1}};
    std::shared_ptr<Material> mats[6];
    for (int i = 0; i < 6; ++i) mats[i] = std::make_shared<Material>(palette[i]);
    const MeshKind kinds[] = {MeshKind::Box, MeshKind::Sphere, MeshKind::Capsule, MeshKind::Cylinder};
    int side = static_cast<int>(std::ceil(std::sqrt(float(objects))));
    float spacing = 36.0f / float(side);
    for (int i = 0; i < objects; ++i) {
        int gx = i % side, gz = i / side;
        Vec3 p{-18 + spacing * (gx + 0.5f), 0, -14 + spacing * (gz + 0.5f)};
        if (Distance(p, {0, 0, -4}) < 2.4f) continue;  // keep the hole's mouth clear
        MeshKind k = kinds[i % 4];
        float s = spacing * 0.55f;
        auto o = world.CreateObject("Thing");
        float half = (k == MeshKind::Capsule || k == MeshKind::Cylinder) ? s : s * 0.5f;
        o->transform().setPosition({p.x, half, p.z});
        o->transform().setLocalScale({s, s, s});
        o->transform().setEulerAngles({0, float((i * 37) % 360), 0});
        auto& r = o->AddComponent<MeshRenderer>();
        r.setMesh(k);
        r.setSharedMaterial(mats[i % 6]);
    }
    // Things on their way down the hole.
    for (int i = 0; i < 3; ++i) {
        auto o = world.CreateObject("Falling");
        o->transform().setPosition({-0.6f + 0.6f * i, -0.3f - 0.7f * i, -4.0f + 0.3f * (i - 1)});
        o->transform().setEulerAngles({25.0f * i, 40.0f * i, 10});
        o->transform().setLocalScale({0.8f, 0.8f, 0.8f});
        auto& r = o->AddComponent<MeshRenderer>();
        r.setMesh(kinds[i]);
        r.setSharedMaterial(mats[(i + 2) % 6]);
    }
}

inline DrawQuad2D Rect(float x0, float y0, float x1, float y1, Color c) {
    DrawQuad2D q;
    q.corners[0] = {x0, y0};
    q.corners[1] = {x1, y0};
    q.corners[2] = {x1, y1};
    q.corners[3] = {x0, y1};
    q.color = c;
    return q;
}

inline void Label(DrawList2D& ui, const std::string& text, float x0, float y0, float x1, float y1, float size,
                  int alignment = 4, bool bold = false, Color c = Color::White()) {
    DrawText2D t;
    t.text = text;
    t.rectMin = {x0, y0};
    t.rectMax = {x1, y1};
    t.fontSize = size;
    t.alignment = alignment;
    t.bold = bold;
    t.color = c;
    ui.AddText(t);
}

// A full game screen of UI in a w x h screen: top bar, level progress, buttons, a joystick.
inline void BuildUi(DrawList2D& ui, float w, float h, float progress) {
    ui.Clear();
    ui.AddQuad(Rect(0, h - 90, w, h, {0.10f, 0.10f, 0.16f, 0.75f}));
    Label(ui, "Seviye 7", 20, h - 85, w * 0.5f, h - 5, 40, 3, true);
    Label(ui, "Puan: 1250", w * 0.5f, h - 85, w - 20, h - 5, 34, 5);
    // Progress bar with a fill.
    ui.AddQuad(Rect(w * 0.2f, h - 130, w * 0.8f, h - 105, {0, 0, 0, 0.5f}));
    auto bar = Rect(w * 0.2f, h - 130, w * 0.8f, h - 105, {1.0f, 0.75f, 0.2f, 1});
    bar.fill = progress;
    ui.AddQuad(bar);
    Label(ui, "Yutulan nesneler: %" + std::to_string(int(progress * 100)), w * 0.2f, h - 165, w * 0.8f, h - 130, 22);
    // Buttons along the bottom.
    const char* names[] = {"Güç", "Mıknatıs", "Pusula", "Çıkış"};
    for (int i = 0; i < 4; ++i) {
        float x0 = 20 + i * (w - 40) / 4, x1 = x0 + (w - 40) / 4 - 12;
        ui.AddQuad(Rect(x0, 20, x1, 90, {0.2f, 0.5f, 0.9f, 0.9f}));
        ui.AddQuad(Rect(x0, 20, x1, 30, {0.1f, 0.3f, 0.6f, 0.9f}));
        Label(ui, names[i], x0, 30, x1, 90, 26, 4, true);
    }
    // A floating joystick: base and knob, round with a radial fill as a ring timer.
    auto base = Rect(w * 0.5f - 80, 130, w * 0.5f + 80, 290, {1, 1, 1, 0.25f});
    ui.AddQuad(base);
    auto ring = Rect(w * 0.5f - 90, 120, w * 0.5f + 90, 300, {1, 1, 1, 0.6f});
    ring.fill = progress;
    ring.fillMethod = 2;
    ui.AddQuad(ring);
    ui.AddQuad(Rect(w * 0.5f - 30, 180, w * 0.5f + 30, 240, {1, 1, 1, 0.85f}));
    // A clipped panel of small tiles (a masked list).
    for (int i = 0; i < 30; ++i) {
        auto tile = Rect(w - 140, 110 + i * 22.0f, w - 20, 128 + i * 22.0f, {0.9f, 0.3f + 0.02f * i, 0.4f, 0.9f});
        tile.clipMin = {w - 140, 110};
        tile.clipMax = {w - 20, 330};
        ui.AddQuad(tile);
    }
    Label(ui, "ğüşıöç İĞÜŞÖÇ", 20, 100, w * 0.5f, 140, 24, 3, false, {1, 1, 0.8f, 1});
}

}  // namespace demo
