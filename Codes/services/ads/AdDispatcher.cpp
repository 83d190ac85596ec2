// The dispatch policy over the configured network order, the pacing test, the banner band and
// the wait cover, and the one table of what a network's outcome means. Main thread only.
#include "Codes/services/ads/AdDispatcher.h"

#include "engine/core/Component.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"

namespace {

// The banners go down house network first, as the band belongs to the SDK banner.
constexpr std::string_view kHideOrder[] = {"vx", "admob"};

// An unset reference and a transform that is not a screen rectangle both give null, so callers
// have one case to handle.
engine::RectTransform* RectOf(const engine::Ref<engine::SceneObject>& o) {
    return o ? dynamic_cast<engine::RectTransform*>(&o->transform()) : nullptr;
}

}  // namespace

// A configured name that no network on the object answers to yields null, and the request loops
// pass over it.
AdNetwork* AdDispatcher::Network(std::string_view key) const {
    for (AdNetwork* n : owner_.object().GetComponents<AdNetwork>())
        if (n->NetworkKey() == key) return n;
    return nullptr;
}

bool AdDispatcher::AnyFullScreenOpen() const {
    for (AdNetwork* n : owner_.object().GetComponents<AdNetwork>())
        if (n->FullScreenOpen()) return true;
    return false;
}

// Networks are compared by address, so the asking network's own open advert does not count.
bool AdDispatcher::FullScreenOpenElsewhere(const AdNetwork& asking) const {
    for (AdNetwork* n : owner_.object().GetComponents<AdNetwork>())
        if (n != &asking && n->FullScreenOpen()) return true;
    return false;
}

// Both limits must be met. With a spacing of 2 and a gap of 30 s, the second request at 25 s is
// refused and one at 30 s passes. The current request is already in the count, because
// GecisReklamGoster raises it before asking.
bool AdDispatcher::Paced() const {
    return state.reklamsayisi >= state.reklamyuzdesi &&
           state.currentreklamsuresi >= static_cast<float>(state.reklamsuresi);
}

// ---------------------------------------------------------------- requests

void AdDispatcher::BannerReklamGoster() {
    // The first network in the order that offers a banner and has one loaded wins. When none
    // qualifies, nothing is shown or hidden.
    for (const std::string& firma : state.reklamFirmalariBanner) {
        AdNetwork* n = Network(firma);
        if (!n || !n->Offers(AdFormat::kBanner) || !n->IsLoaded(AdFormat::kBanner)) continue;
        owner_.log().Info("xxx -- BannerReklamGoster admbM.IsLoadedBanner   ");
        n->Show(AdFormat::kBanner);
        // Passing the winner's key spares the banner just shown while the other network's goes
        // down.
        BannerReklamGizle(firma);
        return;
    }
}

void AdDispatcher::BannerReklamGizle(const std::string& istisnaFirma) {
    owner_.log().Info("xxx -- BannerReklamGizle  ");
    // A name that matches neither key exempts nobody, so both banners are hidden.
    for (std::string_view key : kHideOrder) {
        if (istisnaFirma == key) continue;
        owner_.log().Info("xxx -- BannerReklamGizle istisnaFirma !=  " + std::string(key) + "    ");
        if (AdNetwork* n = Network(key)) n->HideBanner();
    }
}

void AdDispatcher::GecisReklamGoster() {
    // Requests count even when no advert follows, so those made during the gap or without a loaded
    // advert still bring the next one closer.
    ++state.reklamsayisi;
    // A full-screen advert already on screen (either network) never gets a second one on top.
    if (!AnyFullScreenOpen() && Paced()) {
        for (const std::string& firma : state.reklamFirmalariGecis) {
            AdNetwork* n = Network(firma);
            if (!n || !n->Offers(AdFormat::kInterstitial) || !n->IsLoaded(AdFormat::kInterstitial)) continue;
            LoadingPanelAc();
            // The counters restart with the attempt itself; the shown and closed outcomes restart
            // them again later.
            ReklamSifirla();
            n->Show(AdFormat::kInterstitial);
            break;
        }
    }
    // Runs whether or not an advert was shown, so a request refused by pacing still prepares for a
    // later one. A network with a full-screen advert open is left alone until a later request.
    for (AdNetwork* n : owner_.object().GetComponents<AdNetwork>())
        if (n->Offers(AdFormat::kInterstitial) && !n->IsLoaded(AdFormat::kInterstitial) && !n->FullScreenOpen())
            n->Load(AdFormat::kInterstitial);
}

void AdDispatcher::OdulluReklamGoster() {
    owner_.log().Info("zzz OdulluReklamGoster()  if");
    // Networks are tried in order until one has a rewarded advert loaded. Each one passed over on
    // the way is told to show its not-ready message.
    for (const std::string& firma : state.reklamFirmalariOdullu) {
        AdNetwork* n = Network(firma);
        if (!n || !n->Offers(AdFormat::kRewarded)) continue;
        owner_.log().Info("zzz firma ==  " + firma + "  if");
        if (n->IsLoaded(AdFormat::kRewarded)) {
            owner_.log().Info("zzz admbM.IsLoadedRewarded if");
            n->Show(AdFormat::kRewarded);
            break;
        }
        n->ShowNotReady(AdFormat::kRewarded);
    }
    // Networks left without a rewarded advert start loading here, so a later request may find one.
    // No pacing applies to rewarded adverts.
    for (AdNetwork* n : owner_.object().GetComponents<AdNetwork>()) {
        if (!n->Offers(AdFormat::kRewarded) || n->IsLoaded(AdFormat::kRewarded)) continue;
        owner_.log().Info("zzz !admbM.IsLoadedRewarded() if");
        n->Load(AdFormat::kRewarded);
    }
}

void AdDispatcher::ReklamSifirla() {
    state.currentreklamsuresi = 0;
    state.reklamsayisi = 0;
}

// ---------------------------------------------------------------- band, wait cover, canvas

void AdDispatcher::BantAyarla(float bannerpix) {
    // A banner of 90 pixels is treated as 110 with the default minpix, so the band never gets
    // thinner than that share of the screen.
    if (bannerpix <= state.minpix) bannerpix = state.minpix;
    engine::World& world = owner_.world();
    const float ekran = static_cast<float>(world.screenHeight());
    const float oran = bannerpix / ekran;
    engine::RectTransform* canvasRect = RectOf(state.anacanvas);
    if (!canvasRect) {
        owner_.log().Warning("AppManager: BantAyarla needs the scene's main canvas (tag anaCanvas)");
        return;
    }
    canvasRect->Refresh();
    // Converts screen pixels to canvas units and adds 2% of the canvas height as margin. A
    // 120-pixel banner on a 2400-pixel screen with a canvas 1920 high gives 1920 * (0.05 + 0.02) =
    // 134.4.
    const float boy = canvasRect->rect().height * (bannerpix / ekran + 0.02f);
    owner_.log().Info("ScreenHeight" + std::to_string(world.screenHeight()));
    owner_.log().Info("BannerPixel" + std::to_string(bannerpix));
    owner_.log().Info("oran" + std::to_string(oran));
    owner_.log().Info("boy" + std::to_string(boy));
    // The body's top offset and the band's height use the same value, so the room the body gives
    // up is the room the band takes.
    if (engine::RectTransform* body = RectOf(state.bodypanel)) body->setOffsetMax({0, -boy});
    else owner_.log().Warning("AppManager: BantAyarla found no body panel (tag bodyPanel)");
    if (engine::RectTransform* bant = RectOf(state.bantPanel)) bant->setSizeDelta({bant->sizeDelta().x, boy});
    else owner_.log().Warning("AppManager: BantAyarla found no band panel (tag bantPanel)");
}

// Undoes BantAyarla on both panels. It needs no canvas, and a missing panel is skipped without a
// log line.
void AdDispatcher::BantKaldir() {
    if (engine::RectTransform* body = RectOf(state.bodypanel)) body->setOffsetMax({0, 0});
    if (engine::RectTransform* bant = RectOf(state.bantPanel)) bant->setSizeDelta({bant->sizeDelta().x, 0});
}

void AdDispatcher::LoadingPanelAc() {
    if (!state.bodypanel || state.bodypanel->children().empty()) {
        owner_.log().Warning("AppManager: no wait cover (the last child of the body panel)");
        return;
    }
    // The cover is found by position alone, so it must stay the last child of the body panel;
    // anything added after it would be shown in its place.
    engine::SceneObject* kapak = state.bodypanel->children().back();
    // The cover's own behaviour shows it for 1.2 seconds when the scene has one.
    for (const auto& c : kapak->components()) {
        // A component already marked for destruction is passed over. The match is by type name and
        // the call by bound name, so renaming either in WaitPanel breaks this link and leads to
        // the plain timer below.
        if (c->destroyRequested() || std::string(c->TypeName()) != "WaitPanel") continue;
        engine::Event geciktir;
        geciktir.entries.push_back({engine::Ref<engine::Object>(c.get()), "Geciktir", {}});
        geciktir.Invoke(owner_.world());
        return;
    }
    // The timer holds a reference instead of the raw pointer, because the cover can go with its
    // scene within the 1.2 seconds; the callback then does nothing.
    engine::Ref<engine::SceneObject> ref(kapak);
    kapak->SetActive(true);
    owner_.ScheduleCall(
        [ref] {
            if (ref) ref->SetActive(false);
        },
        1.2);
}

void AdDispatcher::CanvasObjeUcur(engine::Ref<engine::SceneObject> prefGo) {
    if (!prefGo || !state.anacanvas) {
        owner_.log().Warning("AppManager: CanvasObjeUcur needs an object and the main canvas");
        return;
    }
    owner_.world().Instantiate(*prefGo, &state.anacanvas->transform());
}

// ---------------------------------------------------------------- outcomes

void AdDispatcher::OnAdOutcome(AdNetwork&, AdFormat format, AdOutcome outcome, float bannerPixels) {
    const bool banner = format == AdFormat::kBanner;
    switch (outcome) {
        case AdOutcome::kLoaded:
            // Full-screen adverts wait for a request after loading; only a banner goes up by
            // itself.
            if (!banner) return;
            BantAyarla(bannerPixels);
            BannerReklamGoster();
            return;
        case AdOutcome::kLoadFailed:
            if (banner) BannerReklamGoster();  // the next network in the order may have one
            return;
        case AdOutcome::kShown:
            if (banner) BantAyarla(bannerPixels);  // the band was given back when it hid
            else ReklamSifirla();
            return;
        case AdOutcome::kHidden:
            if (banner) BantKaldir();
            return;
        case AdOutcome::kTakingScreen:
            BannerReklamGizle("");
            // Remembers that banners are owed, so that the end of the advert restores them.
            bannersDownForFullScreen_ = true;
            return;
        case AdOutcome::kClosed:
            // The gap to the next full-screen advert counts from the end of this one.
            ReklamSifirla();
            [[fallthrough]];
        case AdOutcome::kShowFailed:
            // Banners return only if an advert took them down, and only once: a show failure that
            // comes before the screen was taken, or a second ending report, changes nothing here.
            if (!bannersDownForFullScreen_) return;
            bannersDownForFullScreen_ = false;
            BannerReklamGoster();
            return;
        case AdOutcome::kScreenFree: BannerReklamGoster(); return;
        case AdOutcome::kRewardEarned: PayReward(true); return;
        case AdOutcome::kRewardLost: PayReward(false); return;
    }
}

void AdDispatcher::PayReward(bool earned) {
    // The facade of the scene on screen now: the one that asked may have gone with its scene.
    engine::SceneObject* sceneObj = owner_.world().FindWithTag("sceneObj");
    RewardReceiver* receiver = sceneObj ? sceneObj->GetComponent<RewardReceiver>() : nullptr;
    if (!receiver) {
        // Only an earned reward is worth a warning; a lost one has nothing to pay out.
        if (earned) owner_.log().Warning("zzz Rewarded ad: no AdsManager on an object tagged sceneObj; reward lost");
        return;
    }
    if (earned) receiver->OdulluGecisIzlendi();
    else receiver->OdulluIstegiBirak();
}
