// Test fixture: small glTF binaries written here (not by the game's generator), so each loading
// test can break one thing in an otherwise good file: a face-coloured cube in glTF's own frame
// (right-handed, counter-clockwise fronts), optionally textured, and the byte surgery around it.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace testing_support {

struct GlbParts {
    std::string json;
    std::string bin;
};

// Colours of the cube's faces in glTF axes: +X, -X, +Y, -Y, +Z (the front), -Z.
inline const engine::Color kCubeFaces[6] = {{1, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 1},
                                            {1, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};

inline void PutF(std::string& b, float f) { b.append(reinterpret_cast<const char*>(&f), 4); }

// A unit cube centred on the origin: POSITION, NORMAL, COLOR_0 (float VEC4), TEXCOORD_0 and
// 16-bit indices, one node, one material. png non-empty embeds it as the base-colour texture.
inline GlbParts CubeGlb(const std::string& png = "", const std::string& baseColor = "[1,1,1,1]") {
    std::string pos, nrm, col, uv, idx;
    int v = 0;
    for (int f = 0; f < 6; ++f) {
        int axis = f / 2;
        float s = f % 2 ? -1.0f : 1.0f;
        float n[3] = {0, 0, 0};
        n[axis] = s;
        // Two axes spanning the face, ordered so corners run counter-clockwise seen from outside.
        int a = (axis + 1) % 3, b = (axis + 2) % 3;
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (int c = 0; c < 4; ++c) {
            float p[3];
            p[axis] = 0.5f * s;
            p[a] = corners[c][0] * s;
            p[b] = corners[c][1];
            for (float x : p) PutF(pos, x);
            for (float x : n) PutF(nrm, x);
            const engine::Color& k = kCubeFaces[f];
            for (float x : {k.r, k.g, k.b, k.a}) PutF(col, x);
            PutF(uv, corners[c][0] + 0.5f);
            PutF(uv, corners[c][1] + 0.5f);
        }
        for (int i : {0, 1, 2, 0, 2, 3}) {
            uint16_t q = static_cast<uint16_t>(v + i);
            idx.append(reinterpret_cast<const char*>(&q), 2);
        }
        v += 4;
    }
    GlbParts g;
    auto view = [&](const std::string& data) {
        std::string j = "{\"buffer\":0,\"byteOffset\":" + std::to_string(g.bin.size()) +
                        ",\"byteLength\":" + std::to_string(data.size()) + "}";
        g.bin += data;
        while (g.bin.size() % 4) g.bin.push_back('\0');
        return j;
    };
    std::string views;
    for (const std::string* d : {&pos, &nrm, &col, &uv, &idx}) views += (views.empty() ? "" : ",") + view(*d);
    std::string images, textures, texRef;
    if (!png.empty()) {
        views += "," + view(png);
        images = ",\"images\":[{\"bufferView\":5,\"mimeType\":\"image/png\"}]";
        textures = ",\"textures\":[{\"source\":0}]";
        texRef = ",\"baseColorTexture\":{\"index\":0}";
    }
    g.json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"COLOR_0\":2,"
        "\"TEXCOORD_0\":3},\"indices\":4,\"material\":0,\"mode\":4}]}],"
        "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorFactor\":" +
        baseColor + texRef +
        "}}],"
        "\"accessors\":["
        "{\"bufferView\":0,\"componentType\":5126,\"count\":24,\"type\":\"VEC3\",\"min\":[-0.5,-0.5,-0.5],"
        "\"max\":[0.5,0.5,0.5]},"
        "{\"bufferView\":1,\"componentType\":5126,\"count\":24,\"type\":\"VEC3\"},"
        "{\"bufferView\":2,\"componentType\":5126,\"count\":24,\"type\":\"VEC4\"},"
        "{\"bufferView\":3,\"componentType\":5126,\"count\":24,\"type\":\"VEC2\"},"
        "{\"bufferView\":4,\"componentType\":5123,\"count\":36,\"type\":\"SCALAR\"}],"
        "\"bufferViews\":[" +
        views + "],\"buffers\":[{\"byteLength\":" + std::to_string(g.bin.size()) + "}]" + images + textures + "}";
    return g;
}

// The container: 12-byte header, the JSON chunk (space padded), the BIN chunk.
inline std::string PackGlb(std::string json, const std::string& bin) {
    while (json.size() % 4) json.push_back(' ');
    auto u32 = [](uint32_t x) { return std::string(reinterpret_cast<const char*>(&x), 4); };
    std::string out = "glTF" + u32(2) + u32(uint32_t(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
    out += u32(uint32_t(json.size())) + "JSON" + json;
    if (!bin.empty()) out += u32(uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
    return out;
}

inline std::string Replace(std::string s, const std::string& from, const std::string& to) {
    auto at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

}  // namespace testing_support
