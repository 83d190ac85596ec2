// Perspective cameras: vertical field of view in degrees, clip planes, clear settings, drawing
// order and an optional target texture; projection between world space and screen pixels
// ((0, 0) bottom-left). Pure math: works with no renderer at all. No orthographic projection,
// no viewport rectangles; the transform's scale does not affect the view.
#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Texture.h"

namespace engine {

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClear { Color = 0, DepthOnly = 1, Nothing = 2 };

class Camera : public Component {
public:
    static constexpr const char* kTypeName = "Camera";
    const char* TypeName() const override { return kTypeName; }
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    float fieldOfView() const { return fieldOfView_; }
    void setFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float nearClipPlane() const { return near_; }
    void setNearClipPlane(float v) { near_ = v; }
    float farClipPlane() const { return far_; }
    void setFarClipPlane(float v) { far_ = v; }
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color c) { background_ = c; }
    CameraClear clearFlags() const { return static_cast<CameraClear>(clear_); }
    void setClearFlags(CameraClear c) { clear_ = static_cast<int>(c); }
    // Lower depth draws first.
    float depth() const { return depth_; }
    void setDepth(float d) { depth_ = d; }
    const std::shared_ptr<RenderTexture>& targetTexture() const { return target_; }
    void setTargetTexture(std::shared_ptr<RenderTexture> t) { target_ = std::move(t); }

    // The size of what the camera draws into: its target, or the screen.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Mat4 worldToCameraMatrix() const;
    Mat4 cameraToWorldMatrix() const;
    Mat4 projectionMatrix() const;
    // Pixels (x, y) and z = distance in world units along the camera's forward axis.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // x, y in [0, 1] over the view; z as above.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    // Pixel (x, y) at distance z in front of the camera to a world point.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Ray ScreenPointToRay(Vec2 screen) const;
    Ray ScreenPointToRay(Vec3 screen) const { return ScreenPointToRay(Vec2{screen.x, screen.y}); }

    // The first enabled camera tagged "MainCamera", else the first enabled camera; null if none.
    static Camera* Main(World& world);

    uint64_t registrationOrder = 0;  // the render scene's bookkeeping

private:
    float fieldOfView_ = 60;
    float near_ = 0.3f;
    float far_ = 1000;
    Color background_{0.19f, 0.30f, 0.47f, 1};
    int clear_ = 0;
    float depth_ = 0;
    std::shared_ptr<RenderTexture> target_;
};

}  // namespace engine
