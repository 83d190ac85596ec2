// Mesh renderers, lights, holes and cameras, and the render scene that lists the enabled ones.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/HoleVisual.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/RenderScene.h"

namespace engine {

// ---- mesh kinds

namespace {
// Keeps the enabled meshes, lights, holes and cameras listed in the world's RenderScene and does
// their geometry: mesh bounds, a hole's world radius and the camera's projection in both
// directions. OnEnable adds a component to its list and OnDisable takes it out; OnObjectDestroyed
// does the same for objects that go away, since the lists hold plain pointers and own nothing.
// Camera::Main searches the camera list, so its answer depends on the order in which cameras were
// enabled.
struct KindName {
    MeshKind kind;
    const char* names[3];
};
// Rows must follow the numeric order of MeshKind, because MeshKindName indexes the table by the
// enum value. The first name in a row is the one setMesh stores; null marks an unused slot.
constexpr KindName kKindNames[] = {
    {MeshKind::Box, {"box", "cube", nullptr}},          {MeshKind::Sphere, {"sphere", "ball", nullptr}},
    {MeshKind::Capsule, {"capsule", nullptr, nullptr}}, {MeshKind::Cylinder, {"cylinder", nullptr, nullptr}},
    {MeshKind::Plane, {"plane", "floor", nullptr}},     {MeshKind::Disc, {"disc", "disk", "circle"}},
    {MeshKind::Quad, {"quad", nullptr, nullptr}},
};

template <class T> void EraseValue(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}
}  // namespace

MeshBounds LocalBounds(MeshKind k) {
    switch (k) {
        case MeshKind::Box:
        case MeshKind::Sphere: return {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
        case MeshKind::Capsule:
        case MeshKind::Cylinder: return {{-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}};
        case MeshKind::Plane: return {{-5, 0, -5}, {5, 0, 5}};
        case MeshKind::Disc: return {{-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}};
        case MeshKind::Quad: return {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}};
    }
    return {};
}

const char* MeshKindName(MeshKind kind) { return kKindNames[static_cast<int>(kind)].names[0]; }

bool ParseMeshKind(const std::string& name, MeshKind& out) {
    std::string lower;
    // tolower is undefined for negative values, which bytes above 127 have where char is signed,
    // hence the cast.
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (auto& k : kKindNames)
        for (const char* n : k.names)
            if (n && lower == n) {
                out = k.kind;
                return true;
            }
    return false;
}

// ---- MeshRenderer

void MeshRenderer::Fields(FieldVisitor& v) {
    v("mesh", meshName_);
    v("model", model_);
    v("material", shared_);
    v("castShadows", castShadows_);
    v("showInHoles", showInHoles_);
}

// Parses the name now, so that an unknown one is logged at creation and not at first use.
void MeshRenderer::OnCreate() { mesh(); }
void MeshRenderer::OnEnable() { world().GetSystem<RenderScene>().Add(this); }
void MeshRenderer::OnDisable() { world().GetSystem<RenderScene>().Remove(this); }

MeshKind MeshRenderer::mesh() const {
    if (parsedName_ != meshName_) {
        // Recorded before parsing, so an unknown name is logged once and not on every call.
        parsedName_ = meshName_;
        MeshKind k;
        if (ParseMeshKind(meshName_, k)) kind_ = k;
        else world().log().Error("MeshRenderer: unknown mesh \"" + meshName_ + "\" on " + name() + ", drawing a box");
    }
    return kind_;
}

void MeshRenderer::setMesh(MeshKind kind) {
    kind_ = kind;
    meshName_ = parsedName_ = MeshKindName(kind);
}

Material& MeshRenderer::material() {
    if (!instance_) {
        instance_ = shared_ ? shared_->Clone() : std::make_shared<Material>(Color{0.8f, 0.8f, 0.8f, 1});
        if (shared_) instance_->setName(shared_->name() + " (instance)");
    }
    return *instance_;
}

const std::shared_ptr<Model>& MeshRenderer::model() const {
    static const std::shared_ptr<Model> kNone;
    // Both choices are lvalues of the same const type, so the returned reference is to model_
    // itself or to the static null pointer, never to a temporary.
    return model_ && model_->usable() ? model_ : kNone;
}

MeshBounds MeshRenderer::localBounds() const { return model() ? model()->bounds() : LocalBounds(mesh()); }

MeshBounds MeshRenderer::worldBounds() const {
    MeshBounds lb = localBounds();
    Mat4 m = transform().localToWorld();
    MeshBounds out{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (int i = 0; i < 8; ++i) {
        // The low bits of i pick max or min for x, y and z: i = 5 takes max.x, min.y, max.z.
        // Rotation can make any corner the extreme one, so all eight are tried. The result
        // encloses the turned box, not the mesh: a sphere of radius 0.5 turned 45 degrees about y
        // reports a half-width of about 0.71.
        Vec3 p{i & 1 ? lb.max.x : lb.min.x, i & 2 ? lb.max.y : lb.min.y, i & 4 ? lb.max.z : lb.min.z};
        Vec3 w = m.MultiplyPoint(p);
        out.min = {std::min(out.min.x, w.x), std::min(out.min.y, w.y), std::min(out.min.z, w.z)};
        out.max = {std::max(out.max.x, w.x), std::max(out.max.y, w.y), std::max(out.max.z, w.z)};
    }
    return out;
}

// ---- Light

void Light::Fields(FieldVisitor& v) {
    v("color", color);
    v("intensity", intensity);
    v("ambientSky", ambientSky);
    v("ambientGround", ambientGround);
    v("contactShadows", contactShadows);
    v("shadowPlaneY", shadowPlaneY);
    v("shadowStrength", shadowStrength);
}
void Light::OnEnable() { world().GetSystem<RenderScene>().Add(this); }
void Light::OnDisable() { world().GetSystem<RenderScene>().Remove(this); }

// ---- HoleVisual

void HoleVisual::Fields(FieldVisitor& v) {
    v("radius", radius);
    v("rimWidth", rimWidth);
    v("depth", depth);
    v("holeColor", holeColor);
    v("rimColor", rimColor);
    v("wallColor", wallColor);
}
void HoleVisual::OnEnable() { world().GetSystem<RenderScene>().Add(this); }
void HoleVisual::OnDisable() { world().GetSystem<RenderScene>().Remove(this); }
// Only the x scale counts, without its sign: radius 2 at x scale -1.5 gives 3.
float HoleVisual::worldRadius() const { return radius * std::fabs(transform().lossyScale().x); }

// ---- Camera

void Camera::Fields(FieldVisitor& v) {
    v("fieldOfView", fieldOfView_);
    v("nearClipPlane", near_);
    v("farClipPlane", far_);
    v("backgroundColor", background_);
    v("clearFlags", clear_);
    v("depth", depth_);
    v("targetTexture", target_);
}
void Camera::OnEnable() { world().GetSystem<RenderScene>().Add(this); }
void Camera::OnDisable() { world().GetSystem<RenderScene>().Remove(this); }

int Camera::pixelWidth() const { return target_ ? target_->width() : world().screenWidth(); }
int Camera::pixelHeight() const { return target_ ? target_->height() : world().screenHeight(); }
float Camera::aspect() const {
    int h = pixelHeight();
    return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

Mat4 Camera::cameraToWorldMatrix() const {
    // Unit scale keeps view-space z in world units, the distance that the projection methods take
    // and return.
    return Mat4::TRS(transform().position(), transform().rotation(), Vec3::One());
}
Mat4 Camera::worldToCameraMatrix() const { return cameraToWorldMatrix().Inverse(); }
Mat4 Camera::projectionMatrix() const { return Mat4::Perspective(fieldOfView_, aspect(), near_, far_); }

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    Vec3 v = worldToCameraMatrix().MultiplyPoint(world);
    Vec4 c = projectionMatrix() * Vec4{v.x, v.y, v.z, 1};
    float w = std::fabs(c.w) > 1e-12f ? c.w : 1e-12f;
    // Maps -1..1 to 0..1, so 0.5 becomes 0.75; z is the view-space distance, not the projected
    // depth.
    return {c.x / w * 0.5f + 0.5f, c.y / w * 0.5f + 0.5f, v.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 vp = WorldToViewportPoint(world);
    return {vp.x * pixelWidth(), vp.y * pixelHeight(), vp.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
    float w = static_cast<float>(std::max(1, pixelWidth())), h = static_cast<float>(std::max(1, pixelHeight()));
    // Half the view's height at distance 1. At 60 degrees it is about 0.577, so the top right
    // corner of a 1920x1080 view at z = 10 lies 5.77 above the axis and 10.26 to its right.
    float ty = std::tan(fieldOfView_ * kDeg2Rad * 0.5f);
    float nx = s.x / w * 2 - 1, ny = s.y / h * 2 - 1;
    Vec3 view{nx * ty * aspect() * s.z, ny * ty * s.z, s.z};
    return cameraToWorldMatrix().MultiplyPoint(view);
}

Ray Camera::ScreenPointToRay(Vec2 s) const {
    Vec3 origin = transform().position();
    Vec3 far = ScreenToWorldPoint({s.x, s.y, 1});
    Vec3 d = (far - origin).Normalized();
    // Dividing by the cosine of the angle to the forward axis puts the origin on the flat near
    // plane: with near_ at 0.3, a ray 60 degrees off axis starts 0.6 from the camera.
    Vec3 nearPoint = origin + d * (near_ / std::max(1e-6f, Dot(d, transform().forward())));
    return {nearPoint, d};
}

Camera* Camera::Main(World& world) {
    auto& cams = world.GetSystem<RenderScene>().cameras();
    for (Camera* c : cams)
        if (c->CompareTag("MainCamera")) return c;
    return cams.empty() ? nullptr : cams.front();
}

// ---- RenderScene

RenderScene::RenderScene(World& world) : world_(world) {}

void RenderScene::Add(Camera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) != cameras_.end()) return;
    // The counter only grows, so a camera that is enabled again gets a later number and also goes
    // to the end of the list.
    c->registrationOrder = ++cameraCounter_;
    cameras_.push_back(c);
}
void RenderScene::Remove(Camera* c) { EraseValue(cameras_, c); }

void RenderScene::Add(MeshRenderer* m) {
    if (m->registryIndex >= 0) return;
    m->registryIndex = static_cast<int>(meshes_.size());
    meshes_.push_back(m);
}
void RenderScene::Remove(MeshRenderer* m) {
    int i = m->registryIndex;
    if (i < 0 || i >= static_cast<int>(meshes_.size()) || meshes_[i] != m) return;
    // Fills the gap with the last entry, so removal takes constant time but changes the order:
    // taking A from A, B, C leaves C, B.
    meshes_[i] = meshes_.back();
    meshes_[i]->registryIndex = i;
    meshes_.pop_back();
    // Must come last: when m is itself the last entry, the index update above has just written i
    // into m.
    m->registryIndex = -1;
}

void RenderScene::Add(HoleVisual* h) {
    if (std::find(holes_.begin(), holes_.end(), h) == holes_.end()) holes_.push_back(h);
}
void RenderScene::Remove(HoleVisual* h) { EraseValue(holes_, h); }
void RenderScene::Add(Light* l) {
    if (std::find(lights_.begin(), lights_.end(), l) == lights_.end()) lights_.push_back(l);
}
void RenderScene::Remove(Light* l) { EraseValue(lights_, l); }

// Tells the types apart by dynamic_cast, so it must run while the object is still whole, before
// its derived destructors. Removing an entry that OnDisable already took out does nothing.
void RenderScene::OnObjectDestroyed(Object& o) {
    auto drop = [this](Object* p) {
        if (auto* c = dynamic_cast<Camera*>(p)) Remove(c);
        else if (auto* m = dynamic_cast<MeshRenderer*>(p)) Remove(m);
        else if (auto* h = dynamic_cast<HoleVisual*>(p)) Remove(h);
        else if (auto* l = dynamic_cast<Light*>(p)) Remove(l);
    };
    if (auto* so = dynamic_cast<SceneObject*>(&o)) {
        for (auto& c : so->components()) drop(c.get());
    } else {
        drop(&o);
    }
}

}  // namespace engine
