// Colliders against models: each model's collider shapes (from the catalogue) hold nearly all of
// its surface and reach no further than it does, and every level template is scaled by its
// model's footprint and measures through its colliders the width a player sees in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "engine/json/JsonValue.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/RenderScene.h"

using namespace engine;

namespace {

JsonValue Catalogue() {
    std::ifstream f(testing_support::SourceDir() + "/game/models/models.json");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return JsonValue::Parse(text);
}

Vec3 V3(const JsonValue& v) { return {float(v[0].AsDouble()), float(v[1].AsDouble()), float(v[2].AsDouble())}; }

float Axis(Vec3 v, int d) { return d == 0 ? v.x : d == 1 ? v.y : v.z; }

// Whether p (local, unscaled) lies within the shape grown by margin.
bool Inside(const ShapeDesc& s, Vec3 p, float margin) {
    Vec3 q = p - s.center;
    switch (s.kind) {
        case ShapeDesc::Kind::Box:
            return std::fabs(q.x) <= s.halfExtents.x + margin && std::fabs(q.y) <= s.halfExtents.y + margin &&
                   std::fabs(q.z) <= s.halfExtents.z + margin;
        case ShapeDesc::Kind::Sphere: return q.Length() <= s.radius + margin;
        case ShapeDesc::Kind::Capsule: {
            float half = std::max(0.0f, s.height / 2 - s.radius);
            float t = std::clamp(Axis(q, s.direction), -half, half);
            Vec3 onAxis{s.direction == 0 ? t : 0, s.direction == 1 ? t : 0, s.direction == 2 ? t : 0};
            return (q - onAxis).Length() <= s.radius + margin;
        }
        case ShapeDesc::Kind::Cylinder: {
            float along = Axis(q, s.direction);
            Vec3 radial{s.direction == 0 ? 0 : q.x, s.direction == 1 ? 0 : q.y, s.direction == 2 ? 0 : q.z};
            return std::fabs(along) <= s.height / 2 + margin && radial.Length() <= s.radius + margin;
        }
    }
    return false;
}

// The catalogue's shapes as collider components on a fresh object.
std::vector<Collider*> AddColliders(SceneObject& o, const JsonValue& list) {
    std::vector<Collider*> out;
    for (size_t i = 0; i < list.Count(); ++i) {
        const JsonValue& c = list[i];
        std::string type = c["type"].AsString();
        Collider* col = nullptr;
        if (type == "SphereCollider") {
            auto& s = o.AddComponent<SphereCollider>();
            s.setRadius(float(c["radius"].AsDouble()));
            col = &s;
        } else if (type == "BoxCollider") {
            auto& b = o.AddComponent<BoxCollider>();
            b.setSize(V3(c["size"]));
            col = &b;
        } else if (type == "CapsuleCollider" || type == "CylinderCollider") {
            AxialCollider* a = type == "CapsuleCollider"
                                   ? static_cast<AxialCollider*>(&o.AddComponent<CapsuleCollider>())
                                   : &o.AddComponent<CylinderCollider>();
            a->setRadius(float(c["radius"].AsDouble()));
            a->setHeight(float(c["height"].AsDouble()));
            a->setDirection(c["direction"].AsInt(1));
            col = a;
        }
        EXPECT_TRUE(col) << "unknown collider " << type;
        if (!col) continue;
        col->setCenter(V3(c["center"]));
        out.push_back(col);
    }
    return out;
}

Bounds Union(const std::vector<Collider*>& cs) {
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (Collider* c : cs) {
        Bounds b = c->bounds();
        lo = {std::min(lo.x, b.min().x), std::min(lo.y, b.min().y), std::min(lo.z, b.min().z)};
        hi = {std::max(hi.x, b.max().x), std::max(hi.y, b.max().y), std::max(hi.z, b.max().z)};
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace

TEST(ModelColliders, EachModelsShapesHoldItsBodyAndReachNoFurther) {
    testing_support::TestWorld tw;
    JsonValue cat = Catalogue();
    ASSERT_TRUE(cat.IsObject());
    for (const std::string& name : cat.Keys()) {
        auto model = tw->GetSystem<RenderScene>().LoadModel(name);
        ASSERT_TRUE(model && model->usable()) << name;
        auto obj = tw->CreateObject(name);
        std::vector<Collider*> cs = AddColliders(*obj, cat[name]["colliders"]);
        ASSERT_FALSE(cs.empty()) << name;
        // Scale 1: the shapes in the model's own units. Most of the surface drawn is inside
        // them (stems, leaves and bows may stick out): triangles by area, at their centres...
        const MeshBounds mb = model->bounds();
        const float unit = std::max(mb.size().x, mb.size().z);
        double in = 0, all = 0;
        for (const auto& part : model->parts()) {
            const auto& vs = part.mesh.vertices;
            const auto& ix = part.mesh.indices;
            for (size_t t = 0; t + 2 < ix.size(); t += 3) {
                Vec3 a = vs[ix[t]].position, b = vs[ix[t + 1]].position, c = vs[ix[t + 2]].position;
                double area = Cross(b - a, c - a).Length() / 2;
                Vec3 mid = (a + b + c) / 3.0f;
                all += area;
                for (Collider* col : cs)
                    if (Inside(col->shape(), mid, 0.05f * unit)) {
                        in += area;
                        break;
                    }
            }
        }
        EXPECT_GE(in / all, cat[name]["kind"].AsString() == "object" ? 0.85 : 0.5) << name;
        // ...and they never reach past the model, so nothing collides with empty air.
        Bounds u = Union(cs);
        const float slack = 0.03f * unit;
        EXPECT_GE(u.min().x, mb.min.x - slack) << name;
        EXPECT_LE(u.max().x, mb.max.x + slack) << name;
        EXPECT_GE(u.min().y, mb.min.y - slack) << name;
        EXPECT_LE(u.max().y, mb.max.y + slack) << name;
        EXPECT_GE(u.min().z, mb.min.z - slack) << name;
        EXPECT_LE(u.max().z, mb.max.z + slack) << name;
        if (cat[name]["kind"].AsString() == "object") {
            // One shape: the swallow volume counts each collider that enters it.
            EXPECT_EQ(cs.size(), 1u) << name;
            // An object rests on its colliders: their bottom is the model's bottom, and their
            // width is the width a player sees.
            EXPECT_NEAR(u.min().y, mb.min.y, 0.06f * unit) << name;
            EXPECT_NEAR(std::max(u.size().x, u.size().z), unit, 0.08f * unit) << name;
        }
    }
}

TEST(ModelColliders, EveryTemplateMeasuresTheWidthItShows) {
    testing_support::TestWorld tw;
    namespace fs = std::filesystem;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(testing_support::SourceDir() + "/game/templates")) {
        std::string name = entry.path().stem().string();
        if (name.rfind("Gen_", 0) != 0 && name.rfind("Level01_", 0) != 0) continue;
        SceneObject* t = tw->LoadTemplate(name);
        ASSERT_TRUE(t) << name;
        auto* mr = t->GetComponent<MeshRenderer>();
        if (!mr || !mr->model()) continue;
        std::vector<Collider*> cs;
        for (auto& c : t->components())
            if (auto* col = dynamic_cast<Collider*>(c.get())) cs.push_back(col);
        ASSERT_FALSE(cs.empty()) << name;
        Vec3 s = t->transform().localScale();
        EXPECT_FLOAT_EQ(s.x, s.y) << name << ": a model is scaled uniformly";
        EXPECT_FLOAT_EQ(s.x, s.z) << name;
        MeshBounds seen = mr->worldBounds();
        Bounds felt = Union(cs);
        // The footprint's circle, as drawn, is the template's scale: the size the opening must
        // take. The colliders' box is as wide as the drawn box.
        float reach = 0;
        for (const auto& part : mr->model()->parts())
            for (const MeshVertex& v : part.mesh.vertices)
                reach = std::max(reach, std::hypot(v.position.x, v.position.z));
        EXPECT_NEAR(2 * reach * s.x, s.x, 1e-3f) << name;
        float w = std::max(seen.size().x, seen.size().z);
        EXPECT_NEAR(std::max(felt.size().x, felt.size().z), w, 0.08f * w) << name;
        // Resting on the floor (y = 0 at the template's position).
        EXPECT_NEAR(seen.min.y, 0.0f, 1e-3f) << name;
        EXPECT_NEAR(felt.min().y, 0.0f, 0.06f * w) << name;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}
