// The hole pass: for each hole its rim, then the opening marked in the stencil with its depth
// reset to far, then the inner wall and whatever hangs below the floor inside it, fading into the
// dark. Only the look: which objects fall is physics' business. Runs after the contact shadows.
#include <algorithm>
#include <cmath>

#include "engine/render/HoleVisual.h"
#include "engine/render/RenderPasses.h"
#include "engine/render/RenderScene.h"

namespace engine {

namespace {

using render_detail::Item;
using render_detail::SetColor;
using render_detail::SetMatrix;

// How far a floor piece's top may sit from the hole's plane and still be taken for the floor.
constexpr float kFloorTolerance = 0.01f;

// What shows inside an opening of radius R at c: objects below the floor plane within the
// wall's depth, under the opening, that are not the floor itself. A floor piece is one spanning
// the whole opening, or one whose top lies on the hole's plane and that reaches past the
// opening's edge (the opening may lie across any number of pieces).
bool ShowsInHole(const Item& it, Vec3 c, float R, float depth) {
    const MeshBounds& b = it.bounds;
    if (!it.showInHoles || b.min.y >= c.y - 0.001f || b.max.y < c.y - depth) return false;
    if (b.max.x < c.x - R || b.min.x > c.x + R || b.max.z < c.z - R || b.min.z > c.z + R) return false;
    if (b.min.x <= c.x - R && b.max.x >= c.x + R && b.min.z <= c.z - R && b.max.z >= c.z + R) return false;
    bool topOnFloor = std::fabs(b.max.y - c.y) <= kFloorTolerance;
    bool pastTheEdge = b.min.x < c.x - R || b.max.x > c.x + R || b.min.z < c.z - R || b.max.z > c.z + R;
    return !(topOnFloor && pastTheEdge);
}

}  // namespace

void Renderer::CameraDraw::Holes() {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -2);
    for (HoleVisual* hole : scene_.holes()) DrawHole(*hole);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::CameraDraw::DrawHole(const HoleVisual& hole) {
    auto& g = g_;
    glDepthFunc(GL_LEQUAL);
    Vec3 c = hole.transform().position();
    float R = hole.worldRadius();
    if (R <= 0) return;
    glBindTexture(GL_TEXTURE_2D, g.white);
    Instance in;
    in.uv[0] = in.uv[1] = 0;
    in.uv[2] = in.uv[3] = 1;
    float rim = R * (1 + std::max(0.0f, hole.rimWidth)) * 2;
    SetMatrix(in.m, Mat4::TRS(c + Vec3{0, 0.001f, 0}, Quat::Identity(), {rim, 1, rim}));
    SetColor(in.color, hole.rimColor);
    glUniform1i(g.uMode, 0);
    DrawInstances(g.meshes[static_cast<int>(MeshKind::Disc)], &in, 1);

    // The opening in the stencil, then its depth reset to far in the hole's colour.
    SetMatrix(in.m, Mat4::TRS(c + Vec3{0, 0.002f, 0}, Quat::Identity(), {R * 2, 1, R * 2}));
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    DrawInstances(g.meshes[static_cast<int>(MeshKind::Disc)], &in, 1);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDepthFunc(GL_ALWAYS);
    glDepthRange(1.0, 1.0);
    SetColor(in.color, hole.holeColor);
    glUniform1i(g.uMode, 1);
    DrawInstances(g.meshes[static_cast<int>(MeshKind::Disc)], &in, 1);
    glDepthRange(0.0, 1.0);
    glDepthFunc(GL_LESS);
    glDisable(GL_POLYGON_OFFSET_FILL);

    // The inner wall, and what hangs below the floor inside the opening.
    float depth = std::max(0.1f, hole.depth) * R;
    glUniform1f(g.uFloorY, c.y);
    glUniform1f(g.uFade, depth * 0.9f);
    glDisable(GL_CULL_FACE);
    SetMatrix(in.m, Mat4::TRS(c, Quat::Identity(), {R, depth, R}));
    SetColor(in.color, hole.wallColor);
    glUniform1i(g.uMode, 0);
    DrawInstances(g.well, &in, 1);
    glEnable(GL_CULL_FACE);

    std::vector<const Item*> inside;
    for (const Item& it : g.items)
        if (ShowsInHole(it, c, R, depth)) inside.push_back(&it);
    DrawBatches(inside);
    glUniform1f(g.uFade, 0);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace engine
