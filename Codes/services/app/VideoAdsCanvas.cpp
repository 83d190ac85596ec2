// The video-advert canvas keeps one copy for the whole run.
#include "Codes/services/app/VideoAdsCanvas.h"

#include "Codes/services/app/TekKopya.h"

void VideoAdsCanvas::OnCreate() { TekKopyaKal(*this, "videoAdsCanvas"); }
