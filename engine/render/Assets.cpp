// Textures, render textures, sprites and materials, their loaders by name, and PNG files.
#include <fstream>
#include <iterator>

#include "engine/json/JsonValue.h"
#include "engine/platform/Logger.h"
#include "engine/render/Material.h"
#include "engine/render/RenderScene.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// Holds pixel images, cuts sprites from them, stores material properties and loads all of these by
// name from the game folder. The static Load methods pass to the World's RenderScene, which keeps
// one map per kind, so repeated loads of a name share one object. Sprites and materials obtain
// their textures through LoadTexture and its map. Textures, sprites and materials that fail to
// load are remembered as null, while a render texture falls back to a default size. Pixel rows are
// stored top first, but GetPixel and SetPixel count y from the bottom.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // Previous content is replaced, but only once the file has opened; on false, out is unchanged.
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Asset names come from scene files: keep them inside the game folder.
bool SafeName(const std::string& name) {
    // Subfolders such as "ui/button" pass. Two dots anywhere are refused, even in "a..b".
    return !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
}

bool ReadColor(const JsonValue& v, Color& c) {
    // A false return leaves c untouched, so the caller keeps its default. Three numbers are
    // enough; alpha is then 1.
    if (!v.IsArray() || v.Count() < 3) return false;
    c = {float(v[0].AsDouble()), float(v[1].AsDouble()), float(v[2].AsDouble()),
         v.Count() > 3 ? float(v[3].AsDouble()) : 1.0f};
    return true;
}

bool ReadVec2(const JsonValue& v, Vec2& out) {
    if (!v.IsArray() || v.Count() < 2) return false;
    out = {float(v[0].AsDouble()), float(v[1].AsDouble())};
    return true;
}

}  // namespace

// ---- Texture

Texture::Texture(Image image) { SetImage(std::move(image)); }

Texture::Texture(int width, int height, Color fill) {
    Image img;
    img.width = std::max(0, width);
    img.height = std::max(0, height);
    // Widening to size_t first keeps the product from overflowing int. A 2 by 2 texture takes 16
    // bytes, and a negative side counts as 0.
    img.rgba.resize(size_t(img.width) * img.height * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = ToByte(fill.r);
        img.rgba[i + 1] = ToByte(fill.g);
        img.rgba[i + 2] = ToByte(fill.b);
        img.rgba[i + 3] = ToByte(fill.a);
    }
    SetImage(std::move(img));
}

void Texture::SetImage(Image image) {
    // Buffer and size must agree, because the pixel methods index by width and height. A 2 by 2
    // image with 12 bytes instead of 16 is replaced by an empty one.
    if (image.rgba.size() != size_t(std::max(0, image.width)) * std::max(0, image.height) * 4) image = Image{};
    width_ = image.width;
    height_ = image.height;
    image_ = std::move(image);
    Bump();
}

bool Texture::LoadImage(std::string_view bytes, std::string* error) {
    // Decoding comes first, so bytes that cannot be decoded leave the current image in place.
    auto img = DecodeImage(bytes, error);
    if (!img) return false;
    SetImage(std::move(*img));
    return true;
}

Color Texture::GetPixel(int x, int y) const {
    if (image_.rgba.empty() || width_ <= 0 || height_ <= 0) return Color::Clear();
    // Coordinates outside the image read the nearest edge pixel, whereas SetPixel ignores them.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Flips y: with height 4, y = 0 reads stored row 3, the bottom one.
    const uint8_t* p = &image_.rgba[(size_t(height_ - 1 - y) * width_ + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || image_.rgba.empty()) return;
    uint8_t* p = &image_.rgba[(size_t(height_ - 1 - y) * width_ + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
    // Runs for every pixel written; a call that changes nothing returns before it.
    Bump();
}

std::shared_ptr<Texture> Texture::Load(World& world, const std::string& name) {
    return world.GetSystem<RenderScene>().LoadTexture(name);
}

// ---- RenderTexture

RenderTexture::RenderTexture(int width, int height, int depthBits) : depthBits_(depthBits) {
    // A render texture is at least 1 by 1. Only the size is set here, and no pixels are allocated.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

void RenderTexture::Release() {
    // Only the pixels go; width_ and height_ stay, so a nonzero size does not prove that image_
    // holds data.
    image_ = Image{};
    Bump();
}

void RenderTexture::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    // Pixels of the old size would no longer match the new width and height, so they are dropped.
    image_ = Image{};
    Bump();
}

std::shared_ptr<RenderTexture> RenderTexture::Load(World& world, const std::string& name) {
    return world.GetSystem<RenderScene>().LoadRenderTexture(name);
}

bool SavePng(const Image& image, const std::string& path, Logger* log) {
    // Encoding before opening means that an image with nothing to encode does not truncate an
    // existing file.
    std::string png = EncodePng(image);
    if (png.empty()) {
        if (log) log->Error("SavePng: nothing to encode for " + path);
        return false;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Writes are buffered, so a full disk may show only at the flush; its result is part of the
    // check.
    if (!f || !f.write(png.data(), static_cast<std::streamsize>(png.size())) || !f.flush()) {
        if (log) log->Error("SavePng: cannot write " + path);
        return false;
    }
    return true;
}

// ---- Sprite

Sprite::Sprite(std::shared_ptr<Texture> texture) : texture_(std::move(texture)) {
    // Covers the whole texture at its present size; a later change of the texture does not update
    // this rectangle.
    if (texture_) rectSize_ = {float(texture_->width()), float(texture_->height())};
}

Sprite::Sprite(std::shared_ptr<Texture> texture, float x, float y, float w, float h)
    : texture_(std::move(texture)), rectMin_{x, y}, rectSize_{w, h} {}

Vec2 Sprite::uvMin() const {
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {0, 0};
    // The rectangle is in texture pixels: x = 32 and width 32 on a texture 128 wide give u from
    // 0.25 to 0.5.
    return {rectMin_.x / texture_->width(), rectMin_.y / texture_->height()};
}

Vec2 Sprite::uvMax() const {
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {1, 1};
    return {(rectMin_.x + rectSize_.x) / texture_->width(), (rectMin_.y + rectSize_.y) / texture_->height()};
}

std::shared_ptr<Sprite> Sprite::Load(World& world, const std::string& name) {
    return world.GetSystem<RenderScene>().LoadSprite(name);
}

// ---- Material

void Material::SetColor(const std::string& property, Color c) {
    // Both names share one field, so a colour set as _BaseColor is read back as _Color.
    if (property == "_Color" || property == "_BaseColor") color_ = c;
    else colors_[property] = c;
}

Color Material::GetColor(const std::string& property) const {
    if (property == "_Color" || property == "_BaseColor") return color_;
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::Clear() : it->second;
}

bool Material::HasProperty(const std::string& property) const {
    return property == "_Color" || property == "_BaseColor" || property == "_MainTex" || colors_.count(property);
}

void Material::SetTexture(const std::string& property, std::shared_ptr<Texture> t) {
    // The two names address the same texture slot, and any other property is silently ignored.
    if (property == "_MainTex" || property == "_BaseMap") mainTexture_ = std::move(t);
}

void Material::SetTextureOffset(const std::string& property, Vec2 offset) {
    if (property == "_MainTex" || property == "_BaseMap") offset_ = offset;
}

Vec2 Material::GetTextureOffset(const std::string& property) const {
    return (property == "_MainTex" || property == "_BaseMap") ? offset_ : Vec2{0, 0};
}

void Material::SetTextureScale(const std::string& property, Vec2 scale) {
    if (property == "_MainTex" || property == "_BaseMap") scale_ = scale;
}

std::shared_ptr<Material> Material::Clone() const {
    // The copy has its own colours, offset and scale and is not entered in materials_, so changing
    // it leaves the named material as it was.
    auto m = std::make_shared<Material>(*this);
    return m;
}

std::shared_ptr<Material> Material::Load(World& world, const std::string& name) {
    return world.GetSystem<RenderScene>().LoadMaterial(name);
}

// ---- named assets of a World

std::shared_ptr<Texture> RenderScene::LoadTexture(const std::string& name) {
    auto it = textures_.find(name);
    // A stored null is returned as well, so a bad name is logged once and its file is not tried
    // again.
    if (it != textures_.end()) return it->second;
    std::shared_ptr<Texture> tex;
    if (!SafeName(name)) {
        world_.log().Error("Texture: refused name \"" + name + "\"");
    } else {
        std::string base = world_.options().gameDir + "/textures/" + name, bytes, why;
        bool found = false;
        // The first file that opens decides, even if it cannot be decoded. The empty ending comes
        // last and serves names that already carry one, such as "wall.png".
        for (const char* ext : {".png", ".jpg", ".jpeg", ""}) {
            if (!ReadFile(base + ext, bytes)) continue;
            found = true;
            auto t = std::make_shared<Texture>();
            if (t->LoadImage(bytes, &why)) {
                t->setName(name);
                tex = t;
            } else {
                world_.log().Error("Texture: cannot decode " + base + ext + ": " + why);
            }
            break;
        }
        if (!found)
            world_.log().Error("Texture: no file for \"" + name + "\" under " + world_.options().gameDir + "/textures");
    }
    textures_[name] = tex;
    return tex;
}

std::shared_ptr<Sprite> RenderScene::LoadSprite(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    std::shared_ptr<Sprite> sprite;
    // A sprite has no file of its own: its name is the texture's, and LoadTexture has already
    // logged any failure.
    if (auto tex = LoadTexture(name)) {
        sprite = std::make_shared<Sprite>(tex);
        sprite->setName(name);
    }
    sprites_[name] = sprite;
    return sprite;
}

std::shared_ptr<Material> RenderScene::LoadMaterial(const std::string& name) {
    auto it = materials_.find(name);
    if (it != materials_.end()) return it->second;
    std::shared_ptr<Material> mat;
    std::string path = world_.options().gameDir + "/materials/" + name + ".json", text;
    // The name is tested before ReadFile runs, so a refused name never reaches the disk.
    if (!SafeName(name)) {
        world_.log().Error("Material: refused name \"" + name + "\"");
    } else if (!ReadFile(path, text)) {
        world_.log().Error("Material: no file " + path);
    } else {
        JsonValue doc = JsonValue::Parse(text);
        if (!doc.IsObject()) {
            world_.log().Error("Material: " + path + " is not a JSON object" +
                               (doc.Error().empty() ? "" : ": " + doc.Error()));
        } else {
            mat = std::make_shared<Material>();
            mat->setName(name);
            Color c;
            // Each field is optional; one that is missing or malformed leaves the material's
            // default.
            if (ReadColor(doc["color"], c)) mat->setColor(c);
            Vec2 v;
            if (ReadVec2(doc["textureOffset"], v)) mat->setMainTextureOffset(v);
            if (ReadVec2(doc["textureScale"], v)) mat->setMainTextureScale(v);
            mat->setUnlit(doc["unlit"].AsBool(false));
            std::string tex = doc["texture"].AsString();
            // An empty name would be refused and logged as an error, so a material without a
            // texture skips the call. If the texture fails to load, the material is still made,
            // with a null texture.
            if (!tex.empty()) mat->setMainTexture(LoadTexture(tex));
        }
    }
    materials_[name] = mat;
    return mat;
}

void RenderScene::AddMaterial(std::shared_ptr<Material> m) {
    // Replaces an entry of the same name, including a null left by a failed load. The key is read
    // through m before the assignment empties it.
    if (m && !m->name().empty()) materials_[m->name()] = std::move(m);
}

std::shared_ptr<RenderTexture> RenderScene::LoadRenderTexture(const std::string& name) {
    auto it = renderTextures_.find(name);
    if (it != renderTextures_.end()) return it->second;
    int w = 512, h = 512;
    std::string text;
    // A refused name or missing file is not logged here; the result is then 512 by 512.
    if (SafeName(name) && ReadFile(world_.options().gameDir + "/rendertextures/" + name + ".json", text)) {
        JsonValue doc = JsonValue::Parse(text);
        // Sizes are forced into 1 to 8192: a width of 0 becomes 1 and 10000 becomes 8192.
        w = std::clamp(doc["width"].AsInt(w), 1, 8192);
        h = std::clamp(doc["height"].AsInt(h), 1, 8192);
    }
    auto rt = std::make_shared<RenderTexture>(w, h);
    rt->setName(name);
    renderTextures_[name] = rt;
    return rt;
}

}  // namespace engine
