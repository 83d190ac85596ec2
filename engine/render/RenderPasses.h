// The renderer's own GPU state and the passes that draw one camera, shared by Renderer.cpp and
// HolePass.cpp. Internal to engine/render: nothing outside the renderer includes this; every
// call needs the renderer's GL context current.
#pragma once
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

class RenderScene;
class HoleVisual;

namespace render_detail {

struct Instance {
    float m[16];
    float color[4];
    float uv[4];
};

struct UiVertex {
    float pos[2], uv[2], color[4], local[2], fill[4], clip[4];
};

struct MeshGpu {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    float radius = 0;
    uint32_t order = 0;  // stable batching order: primitives first, then models as first drawn
};

// The GPU copy of one model, a mesh per part; dropped once nobody holds the model.
struct ModelGpu {
    std::weak_ptr<Model> owner;
    std::vector<MeshGpu> parts;
};

struct TexEntry {
    std::weak_ptr<Texture> owner;
    const Texture* raw = nullptr;
    GLuint tex = 0, fbo = 0, depth = 0;
    int width = 0, height = 0;
    uint64_t version = 0, samplerVersion = 0;
    uint64_t id = 0;  // stable order for batching
};

// What one mesh renderer contributes to a camera's frame.
struct Item {
    Instance inst;
    const MeshGpu* mesh;
    bool flat;               // plane, disc, quad: no contact shadow
    bool firstPart;          // a model's other parts share the first one's shadow
    const Texture* texture;  // null: white
    std::shared_ptr<Texture> textureRef;
    bool unlit, transparent, showInHoles, castShadows;
    MeshBounds bounds;
    float viewDepth;
};

inline void SetMatrix(float* out, const Mat4& m) { std::copy(m.m, m.m + 16, out); }
inline void SetColor(float* out, Color c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

}  // namespace render_detail

struct Renderer::Gl {
    using MeshGpu = render_detail::MeshGpu;
    using TexEntry = render_detail::TexEntry;
    using Item = render_detail::Item;
    using Instance = render_detail::Instance;
    using UiVertex = render_detail::UiVertex;
    EGLContext eglContext = EGL_NO_CONTEXT;
    GLuint meshProg = 0, uiProg = 0;
    GLint uViewProj = -1, uTex = -1, uMode = -1, uToLight = -1, uLightColor = -1, uSky = -1, uGround = -1, uFloorY = -1,
          uFade = -1, uScreen = -1, uUiTex = -1;
    MeshGpu meshes[kMeshKindCount];
    MeshGpu well;
    std::unordered_map<const Model*, render_detail::ModelGpu> models;
    uint32_t nextMeshOrder = 1;
    GLuint instanceVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint white = 0;
    // The screen buffer.
    GLuint screenFbo = 0, screenTex = 0, screenDepth = 0;
    int screenW = 0, screenH = 0;
    std::unordered_map<const Texture*, TexEntry> textures;
    uint64_t nextTexId = 1;
    int64_t frames = 0;
    std::vector<Item> items;
    std::vector<Instance> scratch;
    std::vector<UiVertex> uiVerts;
};

// One camera's picture, pass by pass: ClearTarget, Collect, Opaque, ContactShadows, Holes,
// Transparent, Finish (the UI comes after every camera). The target framebuffer is bound
// already; each pass leaves the GL state the next one expects.
class Renderer::CameraDraw {
public:
    using Item = render_detail::Item;
    using Instance = render_detail::Instance;
    using MeshGpu = render_detail::MeshGpu;

    CameraDraw(Renderer& renderer, Camera& camera, int width, int height);
    void ClearTarget();
    // The view, the light and every mesh renderer's item; the visible ones split into opaque and
    // transparent lists.
    void Collect();
    void Opaque();
    // Soft dark discs on the floor under objects resting on or above it.
    void ContactShadows();
    // Each hole's rim, opening, inner wall and what hangs below the floor inside it (HolePass.cpp).
    void Holes();
    // Far to near, one at a time.
    void Transparent();
    void Finish();

private:
    uint64_t BindTexture(const std::shared_ptr<Texture>& t);
    // The model's meshes on the GPU, uploaded on first use.
    const render_detail::ModelGpu& ResolveModel(const std::shared_ptr<Model>& model);
    void AddItems(MeshRenderer& mr);
    void DrawInstances(const MeshGpu& mesh, const Instance* data, size_t n);
    // Draws the chosen items in batches of the same mesh, texture and shading.
    void DrawBatches(std::vector<const Item*>& list);
    void DrawHole(const HoleVisual& hole);

    Renderer& renderer_;
    Gl& g_;
    RenderScene& scene_;
    Camera& camera_;
    int width_, height_;
    Vec4 planes_[6];
    Vec3 lightDir_;
    LightSettings light_;
    std::vector<const Item*> opaque_, transparent_;
};

}  // namespace engine
