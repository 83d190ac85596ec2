// Materials: the main colour, an optional main texture with offset and scale, and named colour
// properties ("_Color" is the main colour). Loaded by name from game/materials/<name>.json and
// shared by name, or made by code. One shading model (lit, or unlit when asked); no custom shaders.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/render/Texture.h"

namespace engine {

class Material : public Asset {
public:
    static constexpr const char* kAssetType = "Material";
    const char* AssetType() const override { return kAssetType; }

    Material() = default;
    explicit Material(Color color) : color_(color) {}

    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    const std::shared_ptr<Texture>& mainTexture() const { return mainTexture_; }
    void setMainTexture(std::shared_ptr<Texture> t) { mainTexture_ = std::move(t); }
    Vec2 mainTextureOffset() const { return offset_; }
    void setMainTextureOffset(Vec2 o) { offset_ = o; }
    Vec2 mainTextureScale() const { return scale_; }
    void setMainTextureScale(Vec2 s) { scale_ = s; }
    // Unlit materials show their colour and texture as they are (screens, video quads).
    bool unlit() const { return unlit_; }
    void setUnlit(bool on) { unlit_ = on; }

    // Named properties: "_Color" is the main colour and "_MainTex" the main texture; other
    // names are kept and read back but do not change the look.
    void SetColor(const std::string& property, Color c);
    Color GetColor(const std::string& property) const;
    bool HasProperty(const std::string& property) const;
    void SetTexture(const std::string& property, std::shared_ptr<Texture> t);
    void SetTextureOffset(const std::string& property, Vec2 offset);
    Vec2 GetTextureOffset(const std::string& property) const;
    void SetTextureScale(const std::string& property, Vec2 scale);

    std::shared_ptr<Material> Clone() const;

    // game/materials/<name>.json: {"color": [r, g, b, a], "texture": "name",
    // "textureOffset": [x, y], "textureScale": [x, y], "unlit": false}; one per World and name.
    static std::shared_ptr<Material> Load(World& world, const std::string& name);

private:
    Color color_ = Color::White();
    std::shared_ptr<Texture> mainTexture_;
    Vec2 offset_{0, 0};
    Vec2 scale_{1, 1};
    bool unlit_ = false;
    std::map<std::string, Color> colors_;
};

}  // namespace engine
