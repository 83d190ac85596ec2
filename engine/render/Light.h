// The directional light: direction from its transform's forward, colour, intensity, ambient
// sky and ground colours, and the floor height that contact shadows lie on. One light is used
// (the first enabled); without one the renderer uses a default from above and to the side.
#pragma once
#include "engine/core/Component.h"

namespace engine {

// What a light gives the picture. Default-constructed, it is the light of a scene that has none.
struct LightSettings {
    Color color{1, 0.97f, 0.92f, 1};
    float intensity = 1.0f;
    Color ambientSky{0.55f, 0.58f, 0.65f, 1};
    Color ambientGround{0.30f, 0.28f, 0.26f, 1};
    // Contact shadows: dark soft discs under objects on the floor plane y = shadowPlaneY.
    bool contactShadows = true;
    float shadowPlaneY = 0;
    float shadowStrength = 0.6f;
};

// The direction of the light of a scene that has none: from above and to the side.
inline Vec3 DefaultLightDirection() { return Vec3{0.35f, -0.85f, 0.4f}.Normalized(); }

class Light : public Component, public LightSettings {
public:
    static constexpr const char* kTypeName = "Light";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
