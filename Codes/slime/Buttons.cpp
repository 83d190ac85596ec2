/*
 * Copies the image colour of the button passed in to the material of the object tagged body. If
 * either the renderer or the image is missing, it logs one warning and changes nothing. The colour
 * is not stored.
 */
#include "Codes/slime/Buttons.h"

#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphic.h"

using namespace engine;

void Buttons::RenkDegistir(Ref<SceneObject> btn) {
    SceneObject* body = world().FindWithTag("body");
    MeshRenderer* r = body ? body->GetComponent<MeshRenderer>() : nullptr;
    UIImage* img = btn ? btn->GetComponent<UIImage>() : nullptr;
    if (!r || !img) {
        log().Warning("Buttons.RenkDegistir: no body renderer or no button image");
        return;
    }
    r->material().setColor(img->color);
}
