// Sprites: a texture and a rectangle of it in pixels ((0, 0) at the texture's bottom-left), as UI
// images show them. No borders for nine-slicing, no packing of many sprites into atlases.
#pragma once
#include <memory>
#include <string>

#include "engine/render/Texture.h"

namespace engine {

class Sprite : public Asset {
public:
    static constexpr const char* kAssetType = "Sprite";
    const char* AssetType() const override { return kAssetType; }

    Sprite() = default;
    // The whole texture.
    explicit Sprite(std::shared_ptr<Texture> texture);
    // x, y from the bottom-left, in pixels.
    Sprite(std::shared_ptr<Texture> texture, float x, float y, float w, float h);

    const std::shared_ptr<Texture>& texture() const { return texture_; }
    Vec2 rectMin() const { return rectMin_; }
    Vec2 rectSize() const { return rectSize_; }
    // The rectangle in texture coordinates.
    Vec2 uvMin() const;
    Vec2 uvMax() const;

    // A sprite of the whole of game/textures/<name>.png; one per World and name.
    static std::shared_ptr<Sprite> Load(World& world, const std::string& name);

private:
    std::shared_ptr<Texture> texture_;
    Vec2 rectMin_{0, 0};
    Vec2 rectSize_{0, 0};
};

}  // namespace engine
