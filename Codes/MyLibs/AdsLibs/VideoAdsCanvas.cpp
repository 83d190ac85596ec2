// The video-advert canvas keeps one copy for the whole run.
#include "Codes/MyLibs/AdsLibs/VideoAdsCanvas.h"

#include "Codes/MyLibs/AdsLibs/TekKopya.h"

void VideoAdsCanvas::OnCreate() { TekKopyaKal(*this, "videoAdsCanvas"); }
