// Frame cost of a level with 2,000 objects and a full UI drawn off-screen at 1280x720, against
// the same meshes drawn bare: one instanced draw call per mesh kind with a flat shader, in the
// same context and run. BM_Level reports its ratio to the bare figure.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "DemoScene.h"
#include "engine/render/Meshes.h"
#include "engine/render/RenderTypes.h"

using namespace engine;

namespace {

// kObjects is the number of grid cells asked of BuildLevel, not the exact number drawn. 2000 gives
// 45 columns (the square root rounded up) spaced 36 / 45 = 0.8 apart; cells within 2.4 of the hole
// are skipped, and the floor and three falling things are added.
constexpr int kW = 1280, kH = 720, kObjects = 2000;

struct Bench {
    std::string dataDir;
    std::unique_ptr<World> world;
    Renderer* renderer = nullptr;
    // Stays false when the off-screen context can't be made. The scene is then never built, so
    // both benchmarks check this before they use the world.
    bool ok = false;
    Bench() {
        dataDir = (std::filesystem::temp_directory_path() / "sinkhole-bench-render").string();
        WorldOptions o;
        o.types = {engine::RegisterRenderTypes};
        o.dataDir = dataDir;
        o.captureLog = true;
        o.logToStderr = false;
        o.screenWidth = kW;
        o.screenHeight = kH;
        world = std::make_unique<World>(o);
        renderer = &world->GetSystem<Renderer>();
        ok = renderer->InitHeadless(kW, kH);
        if (!ok) return;
        demo::BuildLevel(*world, kObjects);
        demo::BuildUi(renderer->ui2d(), kW, kH, 0.6f);
        // One frame runs here, ahead of the timed loops, so work done only on the first frame
        // stays out of the figures.
        world->Frame(1.0 / 60);
    }
};

// The static is built on the first call and kept. The library may call a benchmark function
// several times while it settles the iteration count, and each call gets the same world and
// context instead of a new scene.
Bench& Shared() {
    static Bench b;
    return b;
}

// Mean seconds of a bare frame, written by BM_BareInstanced and read by BM_Level. It works because
// benchmarks run in the order they are registered; if the bare one is filtered out it stays 0 and
// no ratio is reported.
double gBareSeconds = 0;

// Locations 3 to 6 carry the four columns of the model matrix and 7 the colour. They must match
// the attribute loop in Bare's constructor.
const char* kVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() { vColor = iColor; gl_Position = uViewProj * mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0); }
)";
const char* kFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Groups the scene's meshes by kind and draws each group with one instanced call. Transforms,
// colours and the camera are read once in the constructor, so later changes to the world don't
// show in Draw.
struct Bare {
    GLuint prog = 0, fbo = 0, color = 0, depth = 0, inst = 0;
    struct Kind {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        std::vector<float> data;
    };
    std::map<int, Kind> kinds;
    Mat4 viewProj;

    // Needs the GL context to be current and the level already built, since it creates GL objects
    // and reads the main camera and the mesh list.
    explicit Bare(World& world) {
        auto sh = [](GLenum t, const char* s) {
            GLuint x = glCreateShader(t);
            glShaderSource(x, 1, &s, nullptr);
            glCompileShader(x);
            return x;
        };
        prog = glCreateProgram();
        glAttachShader(prog, sh(GL_VERTEX_SHADER, kVs));
        glAttachShader(prog, sh(GL_FRAGMENT_SHADER, kFs));
        glLinkProgram(prog);
        glGenFramebuffers(1, &fbo);
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kW, kH);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        glGenBuffers(1, &inst);
        Camera* cam = Camera::Main(world);
        viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
        for (MeshRenderer* m : world.GetSystem<RenderScene>().meshes()) {
            Kind& k = kinds[static_cast<int>(m->mesh())];
            Mat4 mm = m->transform().localToWorld();
            // Each instance is 20 floats: 16 for the matrix, then 4 for the colour. The attribute
            // offsets below and the division by 20 in Draw rely on this layout.
            k.data.insert(k.data.end(), mm.m, mm.m + 16);
            Color c = m->drawnMaterial()->color();
            k.data.insert(k.data.end(), {c.r, c.g, c.b, c.a});
        }
        for (auto& [kind, k] : kinds) {
            MeshData md = BuildMesh(static_cast<MeshKind>(kind));
            glGenVertexArrays(1, &k.vao);
            glBindVertexArray(k.vao);
            glGenBuffers(1, &k.vbo);
            glBindBuffer(GL_ARRAY_BUFFER, k.vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(md.vertices.size() * sizeof(MeshVertex)), md.vertices.data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            // The null offset reads three floats from the start of each MeshVertex, so the
            // position has to be its first member. The stride skips the rest of the vertex.
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
            glGenBuffers(1, &k.ibo);
            // The index buffer binding is stored in the vertex array object, so it is made while
            // k.vao is bound. Draw then needs to bind only the vertex array.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, k.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(md.indices.size() * 4), md.indices.data(), GL_STATIC_DRAW);
            // glVertexAttribPointer records whichever array buffer is bound when it is called.
            // Without this switch the instance attributes would read from the vertex buffer.
            glBindBuffer(GL_ARRAY_BUFFER, inst);
            for (int i = 0; i < 5; ++i) {
                glEnableVertexAttribArray(3 + i);
                // The stride is 80 bytes and the offsets are 0, 16, 32, 48 and 64: four matrix
                // columns, then the colour at i = 4.
                glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, 20 * sizeof(float), (void*)(i * 4 * sizeof(float)));
                // A divisor of 1 moves these attributes on once per instance instead of once per
                // vertex.
                glVertexAttribDivisor(3 + i, 1);
            }
            k.count = GLsizei(md.indices.size());
            glBindVertexArray(0);
        }
    }
    void Draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kW, kH);
        glClearColor(0.5f, 0.7f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(prog);
        glUniformMatrix4fv(glGetUniformLocation(prog, "uViewProj"), 1, GL_FALSE, viewProj.m);
        for (auto& [kind, k] : kinds) {
            glBindBuffer(GL_ARRAY_BUFFER, inst);
            // All kinds share one instance buffer, refilled before each draw. glBufferData gives
            // it new storage, so a draw already queued keeps the data it was issued with.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(k.data.size() * 4), k.data.data(), GL_STREAM_DRAW);
            glBindVertexArray(k.vao);
            glDrawElementsInstanced(GL_TRIANGLES, k.count, GL_UNSIGNED_INT, nullptr, GLsizei(k.data.size() / 20));
        }
        glBindVertexArray(0);
        glDisable(GL_DEPTH_TEST);
    }
};

// glFinish waits until the GPU has done the work, so the time covers the drawing and not just the
// queueing of commands. It acts on the current context, which must be the one f drew in.
template <class F> double Timed(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BareInstanced(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.ok) {
        state.SkipWithError("no EGL context");
        return;
    }
    b.renderer->MakeCurrent();
    Bare bare(*b.world);
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        double s = Timed([&] { bare.Draw(); });
        state.SetIterationTime(s);
        total += s;
        ++n;
    }
    // The function may be called more than once, and the value of the last call is the one
    // BM_Level sees.
    gBareSeconds = n ? total / double(n) : 0;
    state.counters["draws"] = double(bare.kinds.size());
}
BENCHMARK(BM_BareInstanced)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Level(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.ok) {
        state.SkipWithError("no EGL context");
        return;
    }
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        double s = Timed([&] {
            b.world->Frame(1.0 / 60);
            // Makes the renderer's context current again after the frame, so that the glFinish in
            // Timed waits for this renderer's work.
            b.renderer->MakeCurrent();
        });
        state.SetIterationTime(s);
        total += s;
        ++n;
    }
    double mean = n ? total / double(n) : 0;
    // The stats are read after the loop, so these counters describe the last frame and aren't sums
    // over the run.
    state.counters["objects"] = double(b.renderer->stats().instances);
    state.counters["draws"] = double(b.renderer->stats().drawCalls);
    state.counters["ui_quads"] = double(b.renderer->stats().uiQuads);
    // Both means are in seconds: 0.006 for the level against 0.002 bare would give a ratio of 3.
    if (gBareSeconds > 0) state.counters["ratio_vs_bare"] = mean / gBareSeconds;
}
BENCHMARK(BM_Level)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
