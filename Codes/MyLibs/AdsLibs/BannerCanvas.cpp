// The banner canvas keeps one copy for the whole run.
#include "Codes/MyLibs/AdsLibs/BannerCanvas.h"

#include "Codes/MyLibs/AdsLibs/TekKopya.h"

ENGINE_REGISTER_COMPONENT(BannerCanvas);

void BannerCanvas::OnCreate() { TekKopyaKal(*this, "bannerCanvas"); }
