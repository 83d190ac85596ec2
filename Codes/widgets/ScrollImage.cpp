// Texture scroll. The renderer's own material copy is changed, so other objects sharing the
// material do not scroll.
#include "Codes/widgets/ScrollImage.h"

#include "engine/core/World.h"

using namespace engine;

void ScrollImage::OnStart() {
    quadRenderer = Ref<MeshRenderer>(quad ? quad->GetComponent<MeshRenderer>() : nullptr);
    if (!quadRenderer) log().Warning("ScrollImage on '" + name() + "': the quad has no MeshRenderer");
}

void ScrollImage::OnUpdate() {
    if (!quadRenderer) return;
    quadRenderer->material().setMainTextureOffset({static_cast<float>(time().time()) * scrollSpeed, 0});
}
