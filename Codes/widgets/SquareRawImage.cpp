// Square raw image. The canvas rectangle is brought up to date with the screen first: on the
// first frame the UI has not laid it out yet.
#include "Codes/widgets/SquareRawImage.h"

#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

using namespace engine;

void SquareRawImage::OnStart() {
    RawImage* raw = GetComponent<RawImage>();
    RectTransform* canvasRect = canvas ? AsRectTransform(&canvas->transform()) : nullptr;
    RectTransform* own = raw ? raw->rectTransform() : nullptr;
    if (!canvasRect || !own) {
        log().Warning("Canvas ve Raw Image nesnelerini atamayı unutmayın!");
        return;
    }
    canvasRect->Refresh();
    float c = canvasRect->sizeDelta().y;
    own->setSizeDelta({c, c});
}
