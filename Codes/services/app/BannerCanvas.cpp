// The banner canvas keeps one copy for the whole run.
#include "Codes/services/app/BannerCanvas.h"

#include "Codes/services/app/TekKopya.h"

void BannerCanvas::OnCreate() { TekKopyaKal(*this, "bannerCanvas"); }
