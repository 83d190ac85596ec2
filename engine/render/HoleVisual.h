// What makes a hole in the floor read as a hole: a dark disc on the floor plane (the object's y)
// with a rim ring and an inner wall going down, through which objects that fall below the floor
// stay visible, fading into the dark. The radius scales with the object's x scale. Holes are a
// look only; what falls is physics' business.
#pragma once
#include "engine/core/Component.h"

namespace engine {

class HoleVisual : public Component {
public:
    static constexpr const char* kTypeName = "HoleVisual";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    // World radius of the opening: radius * the object's x scale.
    float worldRadius() const;

    float radius = 0.5f;
    float rimWidth = 0.08f;  // share of the radius
    float depth = 3.0f;      // how far the inner wall goes down, in radii
    Color holeColor{0.02f, 0.02f, 0.03f, 1};
    Color rimColor{0.18f, 0.16f, 0.22f, 1};
    Color wallColor{0.22f, 0.20f, 0.26f, 1};
};

}  // namespace engine
