// Logistic loading bar. The curve's argument advances twice per frame (once before and once
// after the value is taken), so it grows by twice the scaled frame time per frame.
#include "Codes/loading/ImageLoader.h"

#include <cmath>

#include "Codes/loading/SliderLoader.h"
#include "engine/core/World.h"

using namespace engine;

void ImageLoader::Fields(FieldVisitor& v) {
    v("speed", speed);
    v("LoadingBarFill", LoadingBarFill);
    v("YuzdeTxt", YuzdeTxt);
}

float ImageLoader::Sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

void ImageLoader::OnStart() {
    loadingStarted = true;
    imgFillObj = Ref<UIImage>(GetComponent<UIImage>());
}

void ImageLoader::OnUpdate() {
    if (!loadingStarted) return;
    elapsedTime += time().deltaTime() * speed;
    float p = Sigmoid(elapsedTime);
    elapsedTime += time().deltaTime() * speed;
    if (imgFillObj) imgFillObj->fillAmount = p;
    if (YuzdeTxt) YuzdeTxt->setEnabled(true);
    if (LoadingBarFill) LoadingBarFill->fillAmount = p;
    if (YuzdeTxt) YuzdeTxt->text = SliderLoader::YuzdeYazisi(p);
}
