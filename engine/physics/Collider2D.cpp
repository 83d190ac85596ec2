// 2D collider components: registration with PhysicsWorld and the overlap tests it runs after
// each fixed step (box against box, circle against circle, box against circle).
#include "engine/physics/Collider2D.h"

#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

// The offset keeps the sign of the scale, so mirroring an object mirrors its collider too: x
// position 100, offset 10 and scale -2 give 80.
Vec2 Collider2D::worldCenter() const {
    Vec3 p = transform().position();
    Vec3 s = transform().lossyScale();
    return {p.x + offset_.x * s.x, p.y + offset_.y * s.y};
}

// Absolute values keep the half sizes from going negative under a mirrored scale, which would make
// every OverlapPoint test fail.
Vec2 BoxCollider2D::halfExtents() const {
    Vec3 s = transform().lossyScale();
    return {std::fabs(size_.x * s.x) * 0.5f, std::fabs(size_.y * s.y) * 0.5f};
}

// Takes the larger of the x and y scales, so the shape stays a circle: radius 0.5 at scale (2, 3)
// gives 1.5.
float CircleCollider2D::worldRadius() const {
    Vec3 s = transform().lossyScale();
    return std::fabs(radius_) * std::max(std::fabs(s.x), std::fabs(s.y));
}

bool BoxCollider2D::OverlapPoint(Vec2 p) const {
    Vec2 c = worldCenter(), h = halfExtents();
    return std::fabs(p.x - c.x) <= h.x && std::fabs(p.y - c.y) <= h.y;
}

bool CircleCollider2D::OverlapPoint(Vec2 p) const {
    Vec2 d = p - worldCenter();
    float r = worldRadius();
    return d.x * d.x + d.y * d.y <= r * r;
}

namespace {
bool BoxCircle(const BoxCollider2D& box, const CircleCollider2D& circle) {
    Vec2 c = box.worldCenter(), h = box.halfExtents(), p = circle.worldCenter();
    // Clamping the circle's centre to the box gives the nearest point of the box; a centre inside
    // gives distance zero, an overlap at any radius. With a box from -1 to 1 and a circle of
    // radius 2 at (3, 0), nearest is (1, 0) and 4 <= 4 passes.
    Vec2 nearest{Clamp(p.x, c.x - h.x, c.x + h.x), Clamp(p.y, c.y - h.y, c.y + h.y)};
    Vec2 d = p - nearest;
    float r = circle.worldRadius();
    return d.x * d.x + d.y * d.y <= r * r;
}
}  // namespace

// Touching edges count as overlapping, like points on the edge in OverlapPoint.
bool Collider2D::Overlaps(const Collider2D& other) const {
    auto* boxA = dynamic_cast<const BoxCollider2D*>(this);
    auto* boxB = dynamic_cast<const BoxCollider2D*>(&other);
    auto* circleA = dynamic_cast<const CircleCollider2D*>(this);
    auto* circleB = dynamic_cast<const CircleCollider2D*>(&other);
    if (boxA && boxB) {
        Vec2 ca = boxA->worldCenter(), ha = boxA->halfExtents(), cb = boxB->worldCenter(), hb = boxB->halfExtents();
        return std::fabs(ca.x - cb.x) <= ha.x + hb.x && std::fabs(ca.y - cb.y) <= ha.y + hb.y;
    }
    if (circleA && circleB) {
        Vec2 d = circleA->worldCenter() - circleB->worldCenter();
        float r = circleA->worldRadius() + circleB->worldRadius();
        return d.x * d.x + d.y * d.y <= r * r;
    }
    if (boxA && circleB) return BoxCircle(*boxA, *circleB);
    if (circleA && boxB) return BoxCircle(*boxB, *circleA);
    return false;
}

void Collider2D::OnEnable() {
    if (!object().isTemplate()) world().GetSystem<PhysicsWorld>().Register(*this);
}
void Collider2D::OnDisable() {
    if (auto* p = world().FindSystem<PhysicsWorld>()) p->Unregister(*this);
}
// Repeating OnDisable is harmless: Unregister returns at once when the collider is no longer
// registered.
void Collider2D::OnDestroy() { OnDisable(); }

}  // namespace engine
