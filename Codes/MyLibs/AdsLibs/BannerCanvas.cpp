// The banner canvas keeps one copy for the whole run.
#include "Codes/MyLibs/AdsLibs/BannerCanvas.h"

#include "Codes/MyLibs/AdsLibs/TekKopya.h"

void BannerCanvas::OnCreate() { TekKopyaKal(*this, "bannerCanvas"); }
