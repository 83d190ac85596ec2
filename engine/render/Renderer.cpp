// OpenGL 3.3 core drawing: meshes instanced by mesh or model part, texture and shading, with soft
// directional lighting, contact shadows,
// holes through the floor (stencil plus a depth reset inside the opening), then the UI quads and
// text. GL entry points come through libepoxy, which follows whichever context is current.
#include "engine/render/Renderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/platform/Logger.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/HoleVisual.h"
#include "engine/render/Light.h"
#include "engine/render/Meshes.h"
#include "engine/render/Model.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderScene.h"
#include "engine/render/Texture.h"

namespace engine {
using namespace render_detail;
namespace {

// Owns the GPU objects of one renderer and turns a World's cameras and UI list into pixels. Either
// init path makes a context current, builds programs and meshes, and sets ready_, which Render and
// the read-back calls check first. Render draws the cameras into an off-screen screen buffer, adds
// the UI, writes queued screenshots and then copies to the window if there is one. Textures and
// models reach the GPU on first use, in caches keyed by address and guarded by weak pointers, and
// Render sweeps out dead entries from time to time.
const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iUV;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec2 vUV;
out vec2 vLocal;
out vec4 vColor;
out vec3 vWorld;
void main() {
    mat4 M = mat4(iM0, iM1, iM2, iM3);
    vec4 w = M * vec4(aPos, 1.0);
    // Inverse-transpose of a scale-rotate matrix without shear, cheaply.
    vec3 s2 = vec3(dot(iM0.xyz, iM0.xyz), dot(iM1.xyz, iM1.xyz), dot(iM2.xyz, iM2.xyz));
    vNormal = mat3(M) * (aNormal / max(s2, vec3(1e-8)));
    vUV = aUV * iUV.zw + iUV.xy;
    vLocal = aUV;
    vColor = iColor * aColor;
    vWorld = w.xyz;
    gl_Position = uViewProj * w;
}
)";

// Lighting wraps past the terminator: a surface edge-on to the light still gets 0.35 / 1.35, about
// 0.26, and it reaches zero only at a dot product of -0.35. Back faces flip their normal so both
// sides light alike. In mode 2 the texture is ignored and a disc fades out from its centre by mesh
// UV. With uFloorY 0 and uFade 2, a point at y = -1 is drawn at half brightness.
const char* kMeshFs = R"(#version 330 core
in vec3 vNormal;
in vec2 vUV;
in vec2 vLocal;
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
uniform sampler2D uTex;
uniform int uMode;          // 0 lit, 1 unlit, 2 contact shadow
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform float uFloorY;
uniform float uFade;        // > 0: darken below the floor over this depth
void main() {
    if (uMode == 2) {
        float r = length(vLocal - vec2(0.5)) * 2.0;
        fragColor = vec4(0.0, 0.0, 0.0, vColor.a * (1.0 - smoothstep(0.1, 1.0, r)));
        return;
    }
    vec4 base = texture(uTex, vUV) * vColor;
    vec3 rgb = base.rgb;
    if (uMode == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float wrap = clamp((dot(n, uToLight) + 0.35) / 1.35, 0.0, 1.0);
        vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
        rgb = base.rgb * (ambient * 0.65 + uLightColor * wrap * 0.6);
    }
    if (uFade > 0.0) rgb *= clamp(1.0 - (uFloorY - vWorld.y) / uFade, 0.0, 1.0);
    fragColor = vec4(rgb, base.a);
}
)";

// Positions are in pixels with the origin at the bottom left: (0, 0) maps to clip (-1, -1) and
// (uScreen.x, uScreen.y) to (1, 1). Fill and clip are flat, so the six vertices of a quad must
// carry the same values.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aFill;
layout(location = 5) in vec4 aClip;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
out vec2 vLocal;
flat out vec4 vFill;
flat out vec4 vClip;
void main() {
    vUV = aUV;
    vColor = aColor;
    vLocal = aLocal;
    vFill = aFill;
    vClip = aClip;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The clip rectangle uses the same bottom-left pixels as the positions. Methods 0 and 1 cut along
// x and y, and other values cut by angle, where origin 0 starts at the bottom, 1 right, 2 top and
// 3 left. Amount 0.25 with origin 0, clockwise, keeps the lower-left quarter: straight left gives
// t = 0.25. An amount of 1 or more skips the test.
const char* kUiFs = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
in vec2 vLocal;
flat in vec4 vFill;   // amount, method, origin, clockwise
flat in vec4 vClip;   // min x, min y, max x, max y; inactive when min > max
out vec4 fragColor;
uniform sampler2D uTex;
const float TAU = 6.28318530718;
void main() {
    if (vClip.x <= vClip.z && vClip.y <= vClip.w) {
        vec2 p = gl_FragCoord.xy;
        if (p.x < vClip.x || p.y < vClip.y || p.x > vClip.z || p.y > vClip.w) discard;
    }
    float fill = vFill.x;
    if (fill < 1.0) {
        int method = int(vFill.y + 0.5);
        int origin = int(vFill.z + 0.5);
        if (method == 0) {
            float t = origin == 1 ? 1.0 - vLocal.x : vLocal.x;
            if (t > fill) discard;
        } else if (method == 1) {
            float t = origin == 1 ? 1.0 - vLocal.y : vLocal.y;
            if (t > fill) discard;
        } else {
            vec2 d = vLocal - vec2(0.5);
            // Clockwise angle from straight down, then shifted to the chosen origin.
            float a = atan(-d.x, -d.y);
            if (a < 0.0) a += TAU;
            float shift = origin == 1 ? 0.75 : origin == 2 ? 0.5 : origin == 3 ? 0.25 : 0.0;
            float t = fract(a / TAU - shift + 1.0);
            if (vFill.w < 0.5) t = fract(1.0 - t);
            if (t > fill) discard;
        }
    }
    fragColor = texture(uTex, vUV) * vColor;
}
)";

int EglUsers = 0;  // EGL displays are process-wide; keep ours up while any renderer uses it
// Set while EglUsers is above zero: the first off-screen renderer opens it and the last one to
// leave terminates it.
EGLDisplay SharedDisplay = EGL_NO_DISPLAY;

// Returns 0 on failure, which GL never hands out as a shader name, with the driver's log in err,
// cut to fit the buffer.
GLuint Compile(GLenum type, const char* src, std::string& err) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        err = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns 0 with err filled when either stage or the link fails, and leaves no shader or program
// behind in that case.
GLuint Link(const char* vs, const char* fs, std::string& err) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, err);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, err);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL keeps it until the program itself is deleted,
    // so this can come before the link status is read.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        err = buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Frustum planes (a, b, c, d) from a view-projection matrix; inside when a x + b y + c z + d >= 0.
void FrustumPlanes(const Mat4& vp, Vec4 planes[6]) {
    // A point is inside when -w <= x, y, z <= w in clip space. So x >= -w becomes (row 3 + row 0)
    // . p >= 0 and x <= w becomes (row 3 - row 0) . p >= 0, and likewise for y and z.
    auto row = [&](int r) { return Vec4{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Vec4 a, Vec4 b, float s) { return Vec4{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s}; };
    planes[0] = add(r3, r0, 1);
    planes[1] = add(r3, r0, -1);
    planes[2] = add(r3, r1, 1);
    planes[3] = add(r3, r1, -1);
    planes[4] = add(r3, r2, 1);
    planes[5] = add(r3, r2, -1);
    for (int i = 0; i < 6; ++i) {
        // Unit normals make the plane value a distance in world units, which SphereVisible needs
        // to compare it with a radius.
        float l = std::sqrt(planes[i].x * planes[i].x + planes[i].y * planes[i].y + planes[i].z * planes[i].z);
        if (l > 0) planes[i] = {planes[i].x / l, planes[i].y / l, planes[i].z / l, planes[i].w / l};
    }
}

// Rejects a sphere only when it lies wholly behind one plane: at distance -1 a radius of 2 stays
// and a radius of 0.5 goes. Near a frustum corner it can keep a sphere that is out of view, which
// costs a draw but never loses an object.
bool SphereVisible(const Vec4 planes[6], Vec3 c, float r) {
    for (int i = 0; i < 6; ++i)
        if (planes[i].x * c.x + planes[i].y * c.y + planes[i].z * c.z + planes[i].w < -r) return false;
    return true;
}

// One mesh into its own vertex array: the vertex attributes, the indices and the shared
// instance buffer's per-instance attributes.
void UploadMesh(MeshGpu& gpu, const MeshData& md, GLuint instanceVbo, uint32_t order) {
    glGenVertexArrays(1, &gpu.vao);
    glBindVertexArray(gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(md.vertices.size() * sizeof(MeshVertex)), md.vertices.data(),
                 GL_STATIC_DRAW);
    // The pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so these must
    // run before the instance buffer is bound below.
    auto attrib = [](GLuint loc, int n, size_t offset) {
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offset);
    };
    attrib(0, 3, offsetof(MeshVertex, position));
    attrib(1, 3, offsetof(MeshVertex, normal));
    attrib(2, 2, offsetof(MeshVertex, uv));
    // Vertex colour sits at location 9 because the instance data takes 3 to 8.
    attrib(9, 4, offsetof(MeshVertex, color));
    glGenBuffers(1, &gpu.ibo);
    // The index buffer binding belongs to the vertex array, so it has to be made while that array
    // is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(md.indices.size() * 4), md.indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // Six vec4s cover an Instance exactly: four matrix columns, the colour at byte 64 and the UV
    // transform at byte 80. The pointers refer to the buffer by name, so they hold even though
    // DrawInstances gives it new storage for each draw.
    for (int i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(3 + i);
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), (void*)(sizeof(float) * 4 * i));
        // A divisor of 1 advances these once per instance rather than once per vertex.
        glVertexAttribDivisor(3 + i, 1);
    }
    gpu.count = static_cast<GLsizei>(md.indices.size());
    gpu.radius = md.radius;
    gpu.order = order;
    glBindVertexArray(0);
}

// GL ignores the name 0, so a mesh that was never uploaded may be passed. The names are not reset;
// callers discard the struct afterwards.
void FreeMesh(MeshGpu& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
}

// Converts between images, which store the top row first, and GL, which stores the bottom row
// first; the same routine serves both ways. With h = 3 the rows 0, 1, 2 come out as 2, 1, 0. The
// two buffers must not overlap, and each holds 4 bytes per pixel.
void FlipRows(const uint8_t* src, uint8_t* dst, int w, int h) {
    size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::copy(src + row * (h - 1 - y), src + row * (h - y), dst + row * y);
}

}  // namespace

Renderer::Renderer(World& world) : world_(world) {}

Renderer::~Renderer() { Shutdown(); }

// May be called more than once, and after a failed init: without gl_ it does nothing, and without
// ready_ it skips the GL deletes but still gives up the EGL context.
void Renderer::Shutdown() {
    if (!gl_) return;
    // The deletes act on the current context, so they must come before it is destroyed below.
    if (ready_ && MakeCurrent()) {
        for (auto& [k, e] : gl_->textures) {
            if (e.tex) glDeleteTextures(1, &e.tex);
            if (e.fbo) glDeleteFramebuffers(1, &e.fbo);
            if (e.depth) glDeleteRenderbuffers(1, &e.depth);
        }
        for (auto& m : gl_->meshes) FreeMesh(m);
        FreeMesh(gl_->well);
        for (auto& [k, model] : gl_->models)
            for (auto& part : model.parts) FreeMesh(part);
        glDeleteBuffers(1, &gl_->instanceVbo);
        glDeleteVertexArrays(1, &gl_->uiVao);
        glDeleteBuffers(1, &gl_->uiVbo);
        glDeleteTextures(1, &gl_->white);
        glDeleteTextures(1, &gl_->screenTex);
        glDeleteRenderbuffers(1, &gl_->screenDepth);
        glDeleteFramebuffers(1, &gl_->screenFbo);
        glDeleteProgram(gl_->meshProg);
        glDeleteProgram(gl_->uiProg);
    }
    // Set only by InitHeadless. A context supplied through InitWithCurrentContext belongs to the
    // caller and is left alone.
    if (gl_->eglContext != EGL_NO_CONTEXT) {
        // EGL puts off destroying a context while it is current, so it is released first. This may
        // also unbind another renderer's context, which that renderer's callback notices and binds
        // again.
        eglMakeCurrent(SharedDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(SharedDisplay, gl_->eglContext);
        if (--EglUsers == 0) {
            eglTerminate(SharedDisplay);
            SharedDisplay = EGL_NO_DISPLAY;
        }
    }
    gl_.reset();
    font_.reset();
    ready_ = false;
    // The off-screen callback reads gl_, so it must not outlive it.
    makeCurrent_ = nullptr;
    drawableSize_ = nullptr;
}

// False before an init has supplied the callback and again after Shutdown; callers treat that as
// nothing to draw or read.
bool Renderer::MakeCurrent() {
    if (!gl_) return false;
    if (makeCurrent_) return makeCurrent_();
    return false;
}

// Sets up a context with no window and no surface, so drawing goes to framebuffer objects alone. A
// second call after success returns true and ignores the new size.
bool Renderer::InitHeadless(int width, int height) {
    if (ready_) return true;
    gl_ = std::make_unique<Gl>();
    if (!epoxy_has_egl()) {
        world_.log().Error("Renderer: no EGL library, cannot render off-screen");
        return false;
    }
    if (SharedDisplay == EGL_NO_DISPLAY) {
        EGLDisplay d = EGL_NO_DISPLAY;
        // Client extensions are queried with EGL_NO_DISPLAY because no display exists yet.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
            world_.log().Error("Renderer: cannot open an EGL surfaceless display, no off-screen rendering");
            return false;
        }
        SharedDisplay = d;
    }
    // Counted before the context is tried, so the failure path below must take it back.
    ++EglUsers;
    EGLContext ctx = EGL_NO_CONTEXT;
    // EGL starts out bound to OpenGL ES, so desktop GL must be chosen before the context is
    // created.
    if (eglBindAPI(EGL_OPENGL_API)) {
        EGLint cfgAttr[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig cfg = nullptr;
        EGLint n = 0;
        eglChooseConfig(SharedDisplay, cfgAttr, &cfg, 1, &n);
        EGLint ctxAttr[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // With no matching config it asks for a context without one; a driver that cannot do that
        // returns EGL_NO_CONTEXT, handled next.
        ctx = eglCreateContext(SharedDisplay, n > 0 ? cfg : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttr);
    }
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(SharedDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        world_.log().Error("Renderer: cannot create an OpenGL 3.3 core context through EGL, no off-screen rendering");
        if (ctx != EGL_NO_CONTEXT) eglDestroyContext(SharedDisplay, ctx);
        if (--EglUsers == 0) {
            eglTerminate(SharedDisplay);
            SharedDisplay = EGL_NO_DISPLAY;
        }
        return false;
    }
    // From here Shutdown owns the context and the count, even if the rest of the init fails.
    gl_->eglContext = ctx;
    headless_ = true;
    makeCurrent_ = [this] {
        // Skips the switch when the context is already current, as this runs at the start of each
        // Render and RenderCamera.
        if (eglGetCurrentContext() == gl_->eglContext) return true;
        return eglMakeCurrent(SharedDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, gl_->eglContext) == EGL_TRUE;
    };
    // Must come before the init below, which allocates the screen buffer from the World's screen
    // size.
    world_.SetScreenSize(width, height);
    return InitWithCurrentContext(makeCurrent_, nullptr);
}

bool Renderer::InitWithCurrentContext(std::function<bool()> makeCurrent, std::function<void(int&, int&)> drawableSize) {
    // InitHeadless has already made this and stored its EGL context in it, so it must not be
    // replaced.
    if (!gl_) gl_ = std::make_unique<Gl>();
    makeCurrent_ = std::move(makeCurrent);
    drawableSize_ = std::move(drawableSize);
    // No way to ask for a window size means there is no window, and Render then skips the copy to
    // it.
    headless_ = !drawableSize_;
    if (!MakeCurrent()) {
        world_.log().Error("Renderer: the OpenGL context cannot be made current");
        return false;
    }
    // libepoxy reports the version as ten times the major plus the minor, so 3.3 reads as 33.
    if (epoxy_gl_version() < 33) {
        world_.log().Error("Renderer: OpenGL 3.3 is needed, this context has " + std::to_string(epoxy_gl_version()));
        return false;
    }
    std::string err;
    gl_->meshProg = Link(kMeshVs, kMeshFs, err);
    if (gl_->meshProg) gl_->uiProg = Link(kUiVs, kUiFs, err);
    if (!gl_->meshProg || !gl_->uiProg) {
        world_.log().Error("Renderer: shader build failed: " + err);
        return false;
    }
    auto& g = *gl_;
    // A uniform the driver dropped as unused gives -1, and GL ignores writes to that location.
    g.uViewProj = glGetUniformLocation(g.meshProg, "uViewProj");
    g.uTex = glGetUniformLocation(g.meshProg, "uTex");
    g.uMode = glGetUniformLocation(g.meshProg, "uMode");
    g.uToLight = glGetUniformLocation(g.meshProg, "uToLight");
    g.uLightColor = glGetUniformLocation(g.meshProg, "uLightColor");
    g.uSky = glGetUniformLocation(g.meshProg, "uSky");
    g.uGround = glGetUniformLocation(g.meshProg, "uGround");
    g.uFloorY = glGetUniformLocation(g.meshProg, "uFloorY");
    g.uFade = glGetUniformLocation(g.meshProg, "uFade");
    g.uScreen = glGetUniformLocation(g.uiProg, "uScreen");
    g.uUiTex = glGetUniformLocation(g.uiProg, "uTex");

    glGenBuffers(1, &g.instanceVbo);
    // Order numbers run on from 1: the primitives in MeshKind order, then the well, then model
    // parts as ResolveModel meets them. UploadMesh needs the instance buffer to exist already.
    auto upload = [&](MeshGpu& gpu, const MeshData& md) { UploadMesh(gpu, md, g.instanceVbo, g.nextMeshOrder++); };
    for (int k = 0; k < kMeshKindCount; ++k) upload(g.meshes[k], BuildMesh(static_cast<MeshKind>(k)));
    upload(g.well, BuildWell(48));

    glGenVertexArrays(1, &g.uiVao);
    glBindVertexArray(g.uiVao);
    glGenBuffers(1, &g.uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
    // Component counts of UiVertex's fields in declaration order, giving float offsets 0, 2, 4, 8,
    // 10 and 14 and a stride of 18 floats. A change to that struct must be matched here and in
    // kUiVs.
    const int sizes[6] = {2, 2, 4, 2, 4, 4};
    size_t off = 0;
    for (int i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)(off * sizeof(float)));
        off += sizes[i];
    }
    glBindVertexArray(0);

    // Stands in where there is no texture: multiplying by white leaves the colour as it is, so the
    // shaders need no untextured case.
    const uint8_t whitePx[4] = {255, 255, 255, 255};
    glGenTextures(1, &g.white);
    glBindTexture(GL_TEXTURE_2D, g.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePx);
    // The default minifying filter expects mipmaps, and without them the texture would count as
    // incomplete and sample black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Text is skipped in DrawUi when this is null; the rest of the renderer works without a font.
    font_ = Font::Load(world_.log());
    ready_ = true;
    EnsureScreenSize();
    world_.log().Info(std::string("Renderer: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", " +
                      reinterpret_cast<const char*>(glGetString(GL_VERSION)) +
                      (headless_ ? ", off-screen" : ", windowed"));
    return true;
}

// ---- GPU textures

namespace {

// Acts on whichever texture is bound, so the caller binds first. No mipmaps are made, hence the
// plain filters.
void ApplySampler(const Texture& t) {
    GLint f = t.filter() == TextureFilter::Point ? GL_NEAREST : GL_LINEAR;
    GLint w = t.wrap() == TextureWrap::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
}

// Writes into existing storage of the bound texture. The image must have exactly the size that
// storage was allocated with; Resolve checks this.
void UploadPixels(const Image& img) {
    std::vector<uint8_t> flipped(img.rgba.size());
    FlipRows(img.rgba.data(), flipped.data(), img.width, img.height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
}

// The GPU side of a texture, made or refreshed as needed; for render textures also the target.
TexEntry* Resolve(std::unordered_map<const Texture*, TexEntry>& cache, uint64_t& nextId,
                  const std::shared_ptr<Texture>& t) {
    if (!t) return nullptr;
    // Also creates the entry on first sight. The pointer returned at the end stays valid while
    // other textures are added, since unordered_map does not move its elements; erasing the entry
    // ends it.
    TexEntry& e = cache[t.get()];
    // An expired owner locks to null and so differs from t as well, which catches a new texture
    // living at a dead one's address.
    if (e.raw && e.owner.lock() != t) {
        // The address was reused by a new texture: start over.
        if (e.tex) glDeleteTextures(1, &e.tex);
        if (e.fbo) glDeleteFramebuffers(1, &e.fbo);
        if (e.depth) glDeleteRenderbuffers(1, &e.depth);
        e = TexEntry{};
    }
    if (!e.raw) {
        e.owner = t;
        e.raw = t.get();
        e.id = nextId++;
    }
    int w = t->width(), h = t->height();
    // Nothing can be allocated for an empty size. The entry and its id remain, and callers fall
    // back to white or skip the draw.
    if (w <= 0 || h <= 0) return nullptr;
    // Compared on each call, so a texture that changes size gets new storage under the same GL
    // name, and its framebuffer name is kept too.
    bool sizeChanged = !e.tex || e.width != w || e.height != h;
    if (sizeChanged) {
        if (!e.tex) glGenTextures(1, &e.tex);
        glBindTexture(GL_TEXTURE_2D, e.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        e.width = w;
        e.height = h;
        // Zero here and for version below makes the two checks further down run again for any
        // texture whose own counters are not zero.
        e.samplerVersion = 0;
        if (t->isRenderTarget()) {
            if (!e.fbo) glGenFramebuffers(1, &e.fbo);
            if (!e.depth) glGenRenderbuffers(1, &e.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, e.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            glBindFramebuffer(GL_FRAMEBUFFER, e.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, e.tex, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, e.depth);
        }
        e.version = 0;
    }
    glBindTexture(GL_TEXTURE_2D, e.tex);
    // Filter and wrap have their own counter, so changing them does not upload the pixels again.
    if (e.samplerVersion != t->samplerVersion()) {
        ApplySampler(*t);
        e.samplerVersion = t->samplerVersion();
    }
    if (e.version != t->version()) {
        const Image& img = t->image();
        // CPU pixels win when they fit the current size, for render targets too; only a target
        // without them is cleared.
        if (!img.rgba.empty() && img.width == w && img.height == h) {
            UploadPixels(img);
        } else if (t->isRenderTarget()) {
            // Released or new: transparent black.
            GLint prev = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev);
            glBindFramebuffer(GL_FRAMEBUFFER, e.fbo);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev));
        }
        e.version = t->version();
    }
    return &e;
}

}  // namespace

// Keeps the screen buffer at the World's screen size and does nothing while that is unchanged.
void Renderer::EnsureScreenSize() {
    auto& g = *gl_;
    // At least 1 by 1, because a framebuffer with an attachment of zero size is incomplete.
    int w = std::max(1, world_.screenWidth()), h = std::max(1, world_.screenHeight());
    if (g.screenFbo && g.screenW == w && g.screenH == h) return;
    if (!g.screenFbo) {
        glGenFramebuffers(1, &g.screenFbo);
        glGenTextures(1, &g.screenTex);
        glGenRenderbuffers(1, &g.screenDepth);
    }
    glBindTexture(GL_TEXTURE_2D, g.screenTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindRenderbuffer(GL_RENDERBUFFER, g.screenDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, g.screenFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.screenTex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, g.screenDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        world_.log().Error("Renderer: the screen buffer is incomplete");
    g.screenW = w;
    g.screenH = h;
}

// ---- frame

void Renderer::Render() {
    // Returning here leaves queued screenshots in place for a later frame.
    if (!ready_ || !MakeCurrent()) return;
    auto& g = *gl_;
    // Counts cover one frame. RenderCamera called on its own adds to them until the next Render.
    stats_ = {};
    EnsureScreenSize();
    auto& scene = world_.GetSystem<RenderScene>();

    // Cameras that draw into textures first, then the screen ones; each group by depth.
    std::vector<Camera*> cams(scene.cameras().begin(), scene.cameras().end());
    // A screen camera can then show what a texture camera drew in the same frame. The stable sort
    // keeps the scene's order among equal depths. A texture camera at depth 5 still runs before
    // screen cameras at -1 and 0.
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) {
        bool ta = a->targetTexture() != nullptr, tb = b->targetTexture() != nullptr;
        if (ta != tb) return ta;
        return a->depth() < b->depth();
    });
    // Cleared to opaque black once, so that a camera which clears only depth, or nothing, draws
    // over black or over the cameras before it rather than over the last frame.
    glBindFramebuffer(GL_FRAMEBUFFER, g.screenFbo);
    glViewport(0, 0, g.screenW, g.screenH);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (Camera* c : cams) world_.Guard(c, "Renderer camera", [&] { RenderCamera(*c); });

    DrawUi(g.screenW, g.screenH);

    // After the UI and before the window copy, so shots include the UI and have the screen
    // buffer's size, not the window's.
    for (auto& path : pendingShots_) SaveScreenshot(path);
    pendingShots_.clear();

    if (!headless_ && drawableSize_) {
        int dw = 0, dh = 0;
        drawableSize_(dw, dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.screenFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Stretches to the window without smoothing when the sizes differ. Only colour is copied,
        // and presenting the result is left to the caller.
        glBlitFramebuffer(0, 0, g.screenW, g.screenH, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Forget GPU copies of textures and models nobody holds any more.
    if (++g.frames % 120 == 0) {
        for (auto it = g.models.begin(); it != g.models.end();) {
            if (it->second.owner.expired()) {
                for (auto& part : it->second.parts) FreeMesh(part);
                // erase returns the next entry, so the loop must not advance as well.
                it = g.models.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = g.textures.begin(); it != g.textures.end();) {
            if (it->second.owner.expired()) {
                if (it->second.tex) glDeleteTextures(1, &it->second.tex);
                if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
                if (it->second.depth) glDeleteRenderbuffers(1, &it->second.depth);
                it = g.textures.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Can be used outside Render, as RenderToImage does, so it repeats the context and size checks.
void Renderer::RenderCamera(Camera& camera) {
    if (!ready_ || !MakeCurrent()) return;
    auto& g = *gl_;
    EnsureScreenSize();
    if (auto target = camera.targetTexture()) {
        std::shared_ptr<Texture> asTex = target;
        // The entry stays put while the passes below add textures of their own, so it can still be
        // used after DrawCamera.
        TexEntry* e = Resolve(g.textures, g.nextTexId, asTex);
        if (!e || !e->fbo) return;
        // Bound after Resolve, which may leave another framebuffer bound when it allocates.
        glBindFramebuffer(GL_FRAMEBUFFER, e->fbo);
        DrawCamera(camera, e->width, e->height);
        // The GPU now holds newer pixels than the CPU copy.
        e->version = target->version();
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, g.screenFbo);
        DrawCamera(camera, g.screenW, g.screenH);
    }
}

// Collect must come before the drawing passes, which use its lists and uniforms. Opaque fills the
// depth buffer that shadows and transparent items are tested against, so those follow it.
void Renderer::DrawCamera(Camera& camera, int width, int height) {
    CameraDraw draw(*this, camera, width, height);
    draw.ClearTarget();
    draw.Collect();
    draw.Opaque();
    draw.ContactShadows();
    draw.Holes();
    draw.Transparent();
    draw.Finish();
}

// ---- camera passes

Renderer::CameraDraw::CameraDraw(Renderer& renderer, Camera& camera, int width, int height)
    : renderer_(renderer),
      g_(*renderer.gl_),
      scene_(renderer.world_.GetSystem<RenderScene>()),
      camera_(camera),
      width_(width),
      height_(height) {}

void Renderer::CameraDraw::ClearTarget() {
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the scissor and the write masks, so anything an earlier draw left closed would
    // leave part of the target uncleared.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearStencil(0);
    Color bg = camera_.backgroundColor();
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    switch (camera_.clearFlags()) {
        case CameraClear::Color: glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
        case CameraClear::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
        case CameraClear::Nothing: break;
    }
}

// Fills g.items for the whole scene first, then points the two lists into it.
void Renderer::CameraDraw::Collect() {
    auto& g = g_;
    float aspect = height_ > 0 ? float(width_) / float(height_) : 1;
    Mat4 view = camera_.worldToCameraMatrix();
    Mat4 viewProj =
        Mat4::Perspective(camera_.fieldOfView(), aspect, camera_.nearClipPlane(), camera_.farClipPlane()) * view;
    FrustumPlanes(viewProj, planes_);

    const Light* light = scene_.light();
    lightDir_ = light ? light->transform().forward() : DefaultLightDirection();
    // A direction of no length would give no usable light vector, so straight down takes its
    // place.
    if (lightDir_.SqrLength() < 1e-6f) lightDir_ = {0, -1, 0};
    // Copies just the settings part of the light, or takes the defaults when the scene has none.
    light_ = light ? static_cast<const LightSettings&>(*light) : LightSettings{};
    const Color lc = light_.color, sky = light_.ambientSky, ground = light_.ambientGround;
    const float li = light_.intensity;

    glUseProgram(g.meshProg);
    glUniformMatrix4fv(g.uViewProj, 1, GL_FALSE, viewProj.m);
    glUniform1i(g.uTex, 0);
    // The light's direction is the way it travels, while the shader wants the way back to it.
    glUniform3f(g.uToLight, -lightDir_.x, -lightDir_.y, -lightDir_.z);
    glUniform3f(g.uLightColor, lc.r * li, lc.g * li, lc.b * li);
    glUniform3f(g.uSky, sky.r, sky.g, sky.b);
    glUniform3f(g.uGround, ground.r, ground.g, ground.b);
    // Zero turns off the darkening below the floor.
    glUniform1f(g.uFade, 0);
    glActiveTexture(GL_TEXTURE0);

    // Clearing keeps the capacity from earlier frames. Pointers taken from an earlier Collect are
    // dead after this.
    g.items.clear();
    for (MeshRenderer* mr : scene_.meshes()) AddItems(*mr);

    opaque_.clear();
    transparent_.clear();
    // Starts only once every item is in: a later push_back could move the vector and leave the
    // pointers in both lists dangling.
    for (const Item& it : g.items) {
        Vec3 c = it.bounds.center();
        // Half the box's diagonal, so the sphere encloses the box: a 2 by 2 by 2 box gives about
        // 1.73.
        float r = (it.bounds.max - c).Length();
        // The item is left out of both lists but stays in g.items, so an object just out of view
        // can still cast its contact shadow into it.
        if (!SphereVisible(planes_, c, r)) continue;
        (it.transparent ? transparent_ : opaque_).push_back(&it);
    }
}

const ModelGpu& Renderer::CameraDraw::ResolveModel(const std::shared_ptr<Model>& model) {
    ModelGpu& gpu = g_.models[model.get()];
    // A fresh entry has an empty owner, which also differs from the model, so first use and a
    // reused address share this path. The model must not be null.
    if (gpu.owner.lock() != model) {
        // New, or the address was reused by another model: start over.
        for (auto& part : gpu.parts) FreeMesh(part);
        gpu.parts.clear();
        gpu.owner = model;
        for (const Model::Part& part : model->parts()) {
            // Items keep pointers to these meshes, so the parts vector is completed here and not
            // grown while the entry serves this model.
            gpu.parts.emplace_back();
            UploadMesh(gpu.parts.back(), part.mesh, g_.instanceVbo, g_.nextMeshOrder++);
        }
    }
    return gpu;
}

// One item per primitive, or per part of the model, all with the whole object's box.
void Renderer::CameraDraw::AddItems(MeshRenderer& mr) {
    // Used for objects without a material: primitives come out light grey, while models get white
    // so that their own part colours show unchanged.
    static const Material kDefault(Color{0.8f, 0.8f, 0.8f, 1});
    static const Material kModelDefault(Color::White());
    const std::shared_ptr<Model>& model = mr.model();
    const Mat4 m = mr.transform().localToWorld();
    // World box from the matrix: centre moved, half extents through |M|.
    const MeshBounds lb = mr.localBounds();
    // Only the centre takes the translation; the half extents are sizes and use the absolute 3 by
    // 3 part alone. Half extents (2, 1, 1) turned 90 degrees about y become (1, 1, 2).
    Vec3 c = m.MultiplyPoint(lb.center()), e = lb.size() * 0.5f;
    Vec3 ext{std::fabs(m.at(0, 0)) * e.x + std::fabs(m.at(0, 1)) * e.y + std::fabs(m.at(0, 2)) * e.z,
             std::fabs(m.at(1, 0)) * e.x + std::fabs(m.at(1, 1)) * e.y + std::fabs(m.at(1, 2)) * e.z,
             std::fabs(m.at(2, 0)) * e.x + std::fabs(m.at(2, 1)) * e.y + std::fabs(m.at(2, 2)) * e.z};
    const Material* mat = mr.drawnMaterial();
    if (!mat) mat = model ? &kModelDefault : &kDefault;
    Item it;
    it.bounds = {c - ext, c + ext};
    SetMatrix(it.inst.m, m);
    Vec2 off = mat->mainTextureOffset(), sc = mat->mainTextureScale();
    it.inst.uv[0] = off.x;
    it.inst.uv[1] = off.y;
    it.inst.uv[2] = sc.x;
    it.inst.uv[3] = sc.y;
    it.unlit = mat->unlit();
    it.showInHoles = mr.showInHoles();
    it.castShadows = mr.castShadows();
    // Distance along the camera's forward axis, not straight-line distance. It is taken at the
    // object's centre, so the parts of one model tie in the far-to-near sort and keep their order.
    it.viewDepth = Dot(c - camera_.transform().position(), camera_.transform().forward());
    it.firstPart = true;
    if (!model) {
        MeshKind kind = mr.mesh();
        it.mesh = &g_.meshes[static_cast<int>(kind)];
        it.flat = kind == MeshKind::Plane || kind == MeshKind::Disc || kind == MeshKind::Quad;
        SetColor(it.inst.color, mat->color());
        it.textureRef = mat->mainTexture();
        it.texture = it.textureRef.get();
        // Only the colour's alpha decides; a texture with see-through texels stays in the opaque
        // pass, where blending is off.
        it.transparent = mat->color().a < 0.999f;
        g_.items.push_back(std::move(it));
        return;
    }
    const ModelGpu& gpu = ResolveModel(model);
    it.flat = false;
    for (size_t p = 0; p < gpu.parts.size(); ++p) {
        const Model::Part& part = model->parts()[p];
        Color pc = part.color, mc = mat->color();
        Color col{pc.r * mc.r, pc.g * mc.g, pc.b * mc.b, pc.a * mc.a};
        // Each part starts from the shared matrix, bounds and flags, then sets what differs.
        Item pi = it;
        pi.mesh = &gpu.parts[p];
        pi.firstPart = p == 0;
        // The part's colour times the material's, so two alphas of 0.5 give 0.25.
        SetColor(pi.inst.color, col);
        // A part's own texture comes before the material's, but the material's offset and scale
        // apply to both.
        pi.textureRef = part.texture ? part.texture : mat->mainTexture();
        pi.texture = pi.textureRef.get();
        pi.transparent = col.a < 0.999f;
        g_.items.push_back(std::move(pi));
    }
}

// Ids start at 1, so 0 can stand for the white texture.
uint64_t Renderer::CameraDraw::BindTexture(const std::shared_ptr<Texture>& t) {
    TexEntry* e = Resolve(g_.textures, g_.nextTexId, t);
    glBindTexture(GL_TEXTURE_2D, e ? e->tex : g_.white);
    return e ? e->id : 0;
}

// Expects the mesh program, uMode and the texture to be set by the caller.
void Renderer::CameraDraw::DrawInstances(const MeshGpu& mesh, const Instance* data, size_t n) {
    if (n == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, g_.instanceVbo);
    // Replaces the whole store rather than overwriting it, so draws already issued keep the data
    // they were given.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(Instance)), data, GL_STREAM_DRAW);
    glBindVertexArray(mesh.vao);
    glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr, GLsizei(n));
    ++renderer_.stats_.drawCalls;
    renderer_.stats_.instances += static_cast<int>(n);
    renderer_.stats_.triangles += int64_t(mesh.count / 3) * int64_t(n);
}

void Renderer::CameraDraw::DrawBatches(std::vector<const Item*>& list) {
    auto& g = g_;
    // It also puts each texture in the cache before the sort, so the lookups in the comparison
    // below do not insert while sorting.
    for (const Item* i : list) BindTexture(i->textureRef);  // assigns stable ids
    std::stable_sort(list.begin(), list.end(), [&](const Item* a, const Item* b) {
        if (a->unlit != b->unlit) return a->unlit < b->unlit;
        // Compares upload order rather than addresses, which keeps the draw order the same from
        // run to run.
        if (a->mesh != b->mesh) return a->mesh->order < b->mesh->order;
        uint64_t ia = a->texture ? g.textures[a->texture].id : 0, ib = b->texture ? g.textures[b->texture].id : 0;
        return ia < ib;
    });
    size_t i = 0;
    while (i < list.size()) {
        size_t j = i;
        g.scratch.clear();
        // Equal keys are adjacent after the sort, so each run is one batch: keys A A B give two
        // draws, with 2 instances and 1.
        while (j < list.size() && list[j]->mesh == list[i]->mesh && list[j]->texture == list[i]->texture &&
               list[j]->unlit == list[i]->unlit) {
            g.scratch.push_back(list[j]->inst);
            ++j;
        }
        glUniform1i(g.uMode, list[i]->unlit ? 1 : 0);
        // The loop that assigned ids left the last texture bound, so each batch binds its own
        // again.
        BindTexture(list[i]->textureRef);
        DrawInstances(*list[i]->mesh, g.scratch.data(), g.scratch.size());
        i = j;
    }
}

// Sets each piece of state it relies on, as the UI or another camera may have run before.
// Clockwise triangles count as front faces.
void Renderer::CameraDraw::Opaque() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    DrawBatches(opaque_);
}

void Renderer::CameraDraw::ContactShadows() {
    auto& g = g_;
    glEnable(GL_BLEND);
    // Darkens colour but keeps the target's alpha, so shadows do not alter the coverage of a
    // render texture.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pulls the discs slightly towards the viewer in depth, so they win against the floor they lie
    // on instead of flickering with it.
    glPolygonOffset(-1, -2);
    const float shadowY = light_.shadowPlaneY;
    // The projection divides by the light's y, so a light that is level, nearly level or pointing
    // up casts none.
    if (light_.contactShadows && lightDir_.y < -0.05f) {
        g.scratch.clear();
        // Goes through all items, not just the visible ones. For a model only the first part
        // counts, because each part carries the whole object's box and would darken the floor
        // again.
        for (const Item& it : g.items) {
            if (!it.castShadows || it.flat || !it.firstPart) continue;
            // An object reaching more than 0.05 below the floor plane, such as one sinking into a
            // hole, has no shadow.
            if (it.bounds.min.y < shadowY - 0.05f) continue;
            Vec3 c = it.bounds.center(), sz = it.bounds.size();
            float above = it.bounds.min.y - shadowY;
            float foot = std::max(sz.x, sz.z);
            // The shadow's reach grows with the footprint: a footprint of 1 stops casting above a
            // height of 6.
            if (above > foot * 4 + 2) continue;
            // Slides the centre along the light to the floor plane. A centre 2 above it with a
            // light y of -0.8 gives t = 2.5.
            float t = (c.y - shadowY) / -lightDir_.y;
            Vec3 p = c + lightDir_ * t;
            p.y = shadowY + 0.002f;
            // Higher objects get wider and fainter discs. Footprint 1 at height 3 gives size 1.6 +
            // 0.9 = 2.5 and alpha at half the shadow strength.
            float size = foot * 1.6f + above * 0.3f;
            float alpha = light_.shadowStrength * Clamp01(1 - above / (foot * 4 + 2));
            Instance in;
            SetMatrix(in.m, Mat4::TRS(p, Quat::Identity(), {size, 1, size}));
            SetColor(in.color, {0, 0, 0, alpha});
            in.uv[0] = in.uv[1] = 0;
            in.uv[2] = in.uv[3] = 1;
            g.scratch.push_back(in);
        }
        glUniform1i(g.uMode, 2);
        // One draw covers the lot, and an empty list draws nothing.
        DrawInstances(g.meshes[static_cast<int>(MeshKind::Disc)], g.scratch.data(), g.scratch.size());
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::CameraDraw::Transparent() {
    if (transparent_.empty()) return;
    // Blending depends on order, so the farthest goes first; for this reason items are not
    // batched.
    std::stable_sort(transparent_.begin(), transparent_.end(),
                     [](const Item* a, const Item* b) { return a->viewDepth > b->viewDepth; });
    glEnable(GL_BLEND);
    // Alpha adds up as coverage: 0.5 drawn over 0.5 leaves 0.75 in the target.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Items are still tested against depth but do not write it, so one transparent surface cannot
    // hide another that is drawn after it.
    glDepthMask(GL_FALSE);
    for (const Item* it : transparent_) {
        glUniform1i(g_.uMode, it->unlit ? 1 : 0);
        BindTexture(it->textureRef);
        DrawInstances(*it->mesh, &it->inst, 1);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::CameraDraw::Finish() {
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// ---- UI

void Renderer::DrawUi(int width, int height) {
    auto& g = *gl_;
    const DrawList2D* list = &ui2d_;
    if (uiSource_)
        if (const DrawList2D* l = uiSource_()) list = l;
    if (list->items.empty()) return;
    // The last camera may have drawn into a texture.
    glBindFramebuffer(GL_FRAMEBUFFER, g.screenFbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(g.uiProg);
    glUniform2f(g.uScreen, float(width), float(height));
    glUniform1i(g.uUiTex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(g.uiVao);
    // The vertex array remembers the buffer per attribute but not this binding, which glBufferData
    // in flush needs.
    glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);

    auto& verts = g.uiVerts;
    verts.clear();
    GLuint batchTex = 0;
    // Draws what has gathered so far and empties it. It binds batchTex itself because Resolve has
    // changed the binding since the quads were added.
    auto flush = [&] {
        if (verts.empty()) return;
        glBindTexture(GL_TEXTURE_2D, batchTex);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(UiVertex)), verts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
        ++stats_.drawCalls;
        verts.clear();
    };
    // Must be called before addQuad, so that waiting quads go out with their old texture. Items
    // keep list order, so textures A A B A make three draws.
    auto useTexture = [&](GLuint tex) {
        if (tex != batchTex) {
            flush();
            batchTex = tex;
        }
    };
    auto addQuad = [&](const Vec2 corners[4], Vec2 uvMin, Vec2 uvMax, Color c, const float fill[4], Vec2 clipMin,
                       Vec2 clipMax) {
        // UVs and local coordinates follow the order of the corners: min-min, max-min, max-max,
        // min-max.
        const Vec2 uv[4] = {{uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMax.x, uvMax.y}, {uvMin.x, uvMax.y}};
        // Local runs from 0 to 1 whatever part of the texture is shown, so a partial fill also
        // works on a quad cut from an atlas.
        const Vec2 local[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k : {0, 1, 2, 0, 2, 3}) {
            UiVertex v;
            v.pos[0] = corners[k].x;
            v.pos[1] = corners[k].y;
            v.uv[0] = uv[k].x;
            v.uv[1] = uv[k].y;
            SetColor(v.color, c);
            v.local[0] = local[k].x;
            v.local[1] = local[k].y;
            std::copy(fill, fill + 4, v.fill);
            v.clip[0] = clipMin.x;
            v.clip[1] = clipMin.y;
            v.clip[2] = clipMax.x;
            v.clip[3] = clipMax.y;
            verts.push_back(v);
        }
        ++stats_.uiQuads;
    };

    for (const DrawItem2D& item : list->items) {
        if (item.kind == DrawItem2D::Kind::Quad) {
            const DrawQuad2D& q = item.quad;
            if (q.fill <= 0 || q.color.a <= 0) continue;
            TexEntry* e = Resolve(g.textures, g.nextTexId, q.texture);
            useTexture(e ? e->tex : g.white);
            // Enum values travel as floats, and the shader adds 0.5 before truncating to recover
            // them.
            float fill[4] = {q.fill, float(q.fillMethod), float(q.fillOrigin), q.fillClockwise ? 1.0f : 0.0f};
            addQuad(q.corners, q.uvMin, q.uvMax, q.color, fill, q.clipMin, q.clipMax);
        } else {
            const DrawText2D& t = item.text;
            if (!font_ || t.color.a <= 0) continue;
            TexEntry* e = Resolve(g.textures, g.nextTexId, font_->atlas());
            if (!e) continue;
            useTexture(e->tex);
            // An amount of 1 switches the fill test off for glyphs.
            const float fill[4] = {1, 0, 0, 1};
            for (const GlyphQuad& gq : font_->Layout(t)) {
                Vec2 corners[4] = {
                    {gq.min.x, gq.min.y}, {gq.max.x, gq.min.y}, {gq.max.x, gq.max.y}, {gq.min.x, gq.max.y}};
                addQuad(corners, gq.uvMin, gq.uvMax, t.color, fill, t.clipMin, t.clipMax);
            }
        }
    }
    // The last batch has no texture change after it to send it out.
    flush();
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

// ---- read-back

Image Renderer::RenderToImage(Camera& camera, int width, int height) {
    if (!ready_ || width <= 0 || height <= 0) return {};
    auto rt = std::make_shared<RenderTexture>(width, height, 24);
    auto previous = camera.targetTexture();
    camera.setTargetTexture(rt);
    RenderCamera(camera);
    camera.setTargetTexture(previous);
    // RenderCamera has marked the entry as up to date, so this reads the drawn picture instead of
    // refreshing it first.
    Image img = ReadPixels(*rt);
    // The temporary target goes now rather than at the next sweep.
    auto it = gl_->textures.find(rt.get());
    if (it != gl_->textures.end()) {
        glDeleteTextures(1, &it->second.tex);
        glDeleteFramebuffers(1, &it->second.fbo);
        glDeleteRenderbuffers(1, &it->second.depth);
        gl_->textures.erase(it);
    }
    return img;
}

namespace {
// Returns tightly packed RGBA with the top row first, and leaves the read framebuffer at the
// default.
Image ReadFramebuffer(GLuint fbo, int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    std::vector<uint8_t> raw(size_t(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    img.rgba.resize(raw.size());
    FlipRows(raw.data(), img.rgba.data(), w, h);
    return img;
}
}  // namespace

// Without a context it returns the CPU copy. A target with no live GPU framebuffer gives its CPU
// pixels if it has them, otherwise transparent black of its size.
Image Renderer::ReadPixels(RenderTexture& target) {
    if (!ready_ || !MakeCurrent()) return target.image();
    auto it = gl_->textures.find(&target);
    if (it == gl_->textures.end() || it->second.owner.expired() || !it->second.fbo) {
        if (!target.image().rgba.empty()) return target.image();
        Image blank;
        blank.width = target.width();
        blank.height = target.height();
        blank.rgba.assign(size_t(blank.width) * blank.height * 4, 0);
        return blank;
    }
    // Bring pending CPU writes or a release over first.
    if (auto owner = it->second.owner.lock(); owner && it->second.version != owner->version()) {
        // The refresh can replace the storage or size, so the entry it returns is the one read.
        TexEntry* e = Resolve(gl_->textures, gl_->nextTexId, owner);
        if (!e) return {};
        return ReadFramebuffer(e->fbo, e->width, e->height);
    }
    return ReadFramebuffer(it->second.fbo, it->second.width, it->second.height);
}

// The buffer keeps its contents between frames, so after a Render this is the finished frame, UI
// included. Before a successful init the image is empty.
Image Renderer::CaptureScreen() {
    if (!ready_ || !MakeCurrent() || !gl_->screenFbo) return {};
    return ReadFramebuffer(gl_->screenFbo, gl_->screenW, gl_->screenH);
}

// Reads the screen buffer at once, whereas CaptureScreenshot waits for a finished frame. False
// means there was nothing to read or the file was not saved.
bool Renderer::SaveScreenshot(const std::string& path) {
    Image img = CaptureScreen();
    if (img.rgba.empty()) {
        world_.log().Error("Renderer: no screen to capture for " + path);
        return false;
    }
    if (!SavePng(img, path, &world_.log())) return false;
    world_.log().Info("Renderer: screen saved to " + path);
    return true;
}

// Only queues the path; the next Render that gets to draw writes the file once its UI is done.
void Renderer::CaptureScreenshot(const std::string& path) { pendingShots_.push_back(path); }

}  // namespace engine
