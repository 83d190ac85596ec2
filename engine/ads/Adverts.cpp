// The advert objects: banner views and the three full-screen formats. They keep their state in
// a shared record the SDK core holds weakly; every event is posted through the core and checks
// at raise time that its advert still exists and was not destroyed.
#include "engine/ads/Adverts.h"

#include "engine/ads/detail/SdkCore.h"
#include "engine/platform/Logger.h"

namespace engine {

using ads_detail::BannerState;
using ads_detail::FullScreenState;
using ads_detail::SdkCore;

namespace {

// Posts a raise of one of the banner's events; nothing happens if it is gone by then.
template <class F> void PostBanner(SdkCore& core, const std::shared_ptr<BannerState>& state, F raise) {
    // The queued event does not keep the banner alive. At raise time the view is locked for the
    // whole call, so a handler that drops the last outside reference does not destroy the view
    // beneath itself.
    std::weak_ptr<BannerState> weak = state;
    core.PostEvent([weak, raise] {
        auto s = weak.lock();
        if (!s || s->destroyed) return;
        if (auto view = s->view.lock()) raise(*view);
    });
}

// Unlike PostBanner this holds the advert itself, so its events still arrive when the caller kept
// no reference after showing it. Only an explicit Destroy before the raise silences them.
template <class F> void PostFullScreen(SdkCore& core, const std::shared_ptr<FullScreenAd>& ad, F raise) {
    core.PostEvent([ad, raise] {
        if (!ad->destroyed()) raise(*ad);
    });
}

}  // namespace

// ---------------------------------------------------------------- banner

std::shared_ptr<BannerView> BannerView::Create(AdsSdk& sdk, const std::string& adUnitId, AdSize size,
                                               AdPosition position) {
    auto state = std::make_shared<BannerState>();
    // The state refers to the core and to its view weakly. The view owns the state, so a strong
    // pointer back would form a cycle and neither would ever be freed.
    state->core = sdk.core().weak_from_this();
    state->adUnitId = adUnitId;
    state->size = size;
    // A size without a positive width stands for the full-width adaptive size. It is worked out
    // once here, so a later change of the screen does not alter it.
    if (state->size.width <= 0) state->size = sdk.AnchoredAdaptiveBannerSize();
    state->position = position;
    auto view = std::make_shared<BannerView>(Key{}, state);
    state->view = view;
    return view;
}

BannerView::BannerView(Key, std::shared_ptr<BannerState> state) : state_(std::move(state)) {}

// Only marked: the SDK takes the object away at its next delivery, since this may run while the
// World is tearing its objects down.
BannerView::~BannerView() {
    state_->destroyed = true;
    state_->visible = false;
}

// May be called again on the same banner to replace its advert. A failed reload raises
// onLoadFailed but leaves the earlier advert, its response and its visibility as they were.
void BannerView::Load(const AdRequest& request) {
    auto core = state_->core.lock();
    if (!core || state_->destroyed) return;
    // Only the newest load counts. After two calls in a row the serial is 2, so the answer to the
    // first, which carries 1, is dropped and raises neither success nor failure.
    const int serial = ++state_->loadSerial;
    std::weak_ptr<BannerState> weak = state_;
    core->RequestAdvert(AdFormat::Banner, state_->adUnitId, request,
                        [weak, serial](std::optional<ads_detail::Served> served, std::optional<AdError> error) {
                            auto s = weak.lock();
                            if (!s || s->destroyed || s->loadSerial != serial) return;
                            auto c = s->core.lock();
                            if (!c) return;
                            if (!served) {
                                AdError e = *error;
                                PostBanner(*c, s, [e](BannerView& v) { v.onLoadFailed.Raise(e); });
                                return;
                            }
                            s->served = std::move(*served);
                            s->loaded = true;
                            s->visible = true;  // a banner shows itself when it loads
                            s->impressionDone = false;
                            // The state is complete and the banner placed before any event is
                            // posted, so a handler of onLoaded already sees the loaded banner and
                            // its size. The events are queued in the order loaded, impression,
                            // paid.
                            c->PlaceBanner(s);
                            PostBanner(*c, s, [](BannerView& v) { v.onLoaded.Raise(); });
                            s->impressionDone = true;
                            // Copied because another load may replace the served advert before the
                            // queued event is raised.
                            AdValue value = s->served.value;
                            PostBanner(*c, s, [](BannerView& v) { v.onImpressionRecorded.Raise(); });
                            PostBanner(*c, s, [value](BannerView& v) { v.onPaid.Raise(value); });
                        });
}

// Before the first load this changes only the flag, as there is nothing to place yet; a load that
// succeeds sets the flag anyway.
void BannerView::Show() {
    auto core = state_->core.lock();
    if (!core || state_->destroyed) return;
    state_->visible = true;
    if (state_->loaded) core->PlaceBanner(state_);
}

// The banner stays loaded, so Show can bring it back without a new request. PlaceBanner is called
// here too, so that the core applies the changed flag.
void BannerView::Hide() {
    auto core = state_->core.lock();
    if (!core || state_->destroyed) return;
    state_->visible = false;
    if (state_->loaded) core->PlaceBanner(state_);
}

// Final, and harmless to repeat. The mark is set first, so events already queued are dropped when
// their turn comes and the answer to a pending load is ignored. Unlike the destructor, this
// removes the banner from the core at once.
void BannerView::Destroy() {
    if (state_->destroyed) return;
    state_->destroyed = true;
    state_->visible = false;
    if (auto core = state_->core.lock()) core->RemoveBanner(*state_);
}

// Zero until a load succeeds and again after Destroy. A hidden banner still reports its full
// height, so code that reserves space for it should also ask visible.
float BannerView::GetHeightInPixels() const {
    return state_->loaded && !state_->destroyed ? static_cast<float>(state_->size.height) : 0.0f;
}
float BannerView::GetWidthInPixels() const {
    return state_->loaded && !state_->destroyed ? static_cast<float>(state_->size.width) : 0.0f;
}
bool BannerView::loaded() const { return state_->loaded; }
bool BannerView::visible() const { return state_->loaded && state_->visible && !state_->destroyed; }
bool BannerView::destroyed() const { return state_->destroyed; }
const std::string& BannerView::adUnitId() const { return state_->adUnitId; }
AdPosition BannerView::position() const { return state_->position; }
ResponseInfo BannerView::responseInfo() const { return state_->served.response; }
std::string BannerView::objectName() const { return "Banner"; }

// Raised by the core when the banner is clicked.
namespace ads_detail {
// Both events are posted as one raise, so they arrive together and in this order. The closing
// event takes the delayed queue: with main-thread events, a click handled before the delivery of
// frame 10 gives clicked and opened in frame 10 and closed in frame 11.
void BannerClicked(SdkCore& core, const std::shared_ptr<BannerState>& s) {
    PostBanner(core, s, [](BannerView& v) {
        v.onClicked.Raise();
        v.onFullScreenOpened.Raise();
    });
    core.OpenClickUrl(s->served.clickUrl);
    // The advertiser's page is outside the app; the player is back by the frame after.
    std::weak_ptr<BannerState> weak = s;
    core.PostAfterNext([weak] {
        auto st = weak.lock();
        if (!st || st->destroyed) return;
        if (auto view = st->view.lock()) view->onFullScreenClosed.Raise();
    });
}
}  // namespace ads_detail

// ---------------------------------------------------------------- full-screen adverts

FullScreenAd::FullScreenAd(std::shared_ptr<FullScreenState> state) : state_(std::move(state)) {}

// The core may still hold the shared state after the advert object is gone, and the mark tells it
// so.
FullScreenAd::~FullScreenAd() { state_->destroyed = true; }

// An advert can be used once. This looks only at the advert itself: it stays true while another
// advert or a consent form is on screen, when ShowWithReward would refuse.
bool FullScreenAd::CanShow() const { return !state_->destroyed && !state_->shown; }

void FullScreenAd::Destroy() {
    if (state_->destroyed) return;
    state_->destroyed = true;
    auto core = state_->core.lock();
    // The core is told to stop only if this very advert is the one on screen; destroying another
    // that was loaded in advance must not disturb it.
    if (core && core->currentState == state_) core->AbandonFullScreen();
}

bool FullScreenAd::destroyed() const { return state_->destroyed; }
bool FullScreenAd::showing() const { return state_->showing; }
AdFormat FullScreenAd::format() const { return state_->format; }
const std::string& FullScreenAd::adUnitId() const { return state_->adUnitId; }
ResponseInfo FullScreenAd::responseInfo() const { return state_->served.response; }
double FullScreenAd::durationSeconds() const { return state_->served.durationSeconds; }
double FullScreenAd::closeDelaySeconds() const { return state_->served.closeDelaySeconds; }
AdReward FullScreenAd::rewardOffered() const { return state_->served.reward; }

// The common path behind the Show methods. Refusals and failures are raised through
// onFullScreenFailed, not returned. An onReward that is empty means that the advert gives no
// reward.
void FullScreenAd::ShowWithReward(std::function<void(const AdReward&)> onReward) {
    auto core = state_->core.lock();
    if (!core) return;
    auto self = state_->ad.lock();
    if (!self) return;
    auto fail = [&](AdErrorCode code, const char* message) {
        AdError e{static_cast<int>(code), kAdErrorDomain, message};
        core->PostEvent([self, e] { self->onFullScreenFailed.Raise(e); });
    };
    if (state_->destroyed) return;  // a destroyed advert raises nothing more, not even a failure
    if (state_->shown) return fail(AdErrorCode::InvalidRequest, "The ad has already been shown.");
    // Checked before the advert is marked as shown, so one refused here is not used up and can be
    // tried again once the screen is free.
    if (core->current || core->consentForm)
        return fail(AdErrorCode::AlreadyShowing, "Another full screen ad or form is already showing.");
    // Marked before the served error is looked at, so an advert that fails to show is spent as
    // well, and a second attempt gets InvalidRequest.
    state_->shown = true;
    if (const auto& e = state_->served.showError) {
        AdError error = *e;
        core->PostEvent([self, error] { self->onFullScreenFailed.Raise(error); });
        return;
    }
    core->ShowFullScreen(state_, std::move(onReward));
    // Without the off-thread switch the app-state listeners run inside this call, before the
    // opened event, which is only queued below. The advert is already marked as shown by then, so
    // a listener that tries to show it again is refused.
    core->RaiseAppState(AppState::Background);
    AdValue value = state_->served.value;
    PostFullScreen(*core, self, [](FullScreenAd& a) { a.onFullScreenOpened.Raise(); });
    PostFullScreen(*core, self, [](FullScreenAd& a) { a.onImpressionRecorded.Raise(); });
    PostFullScreen(*core, self, [value](FullScreenAd& a) { a.onPaid.Raise(value); });
}

namespace {

// The advert object is created only once its content has arrived, so a caller never holds an
// unloaded one. The completion gets either an advert and no error, or a null pointer and an error.
template <class T> void LoadFullScreen(AdsSdk& sdk, AdFormat format, const std::string& adUnitId,
                                       const AdRequest& request, AdLoadCompletion<T> completion) {
    SdkCore& core = sdk.core();
    std::weak_ptr<SdkCore> weakCore = core.weak_from_this();
    core.RequestAdvert(format, adUnitId, request,
                       [weakCore, format, adUnitId, completion](std::optional<ads_detail::Served> served,
                                                                std::optional<AdError> error) {
                           auto c = weakCore.lock();
                           if (!c) return;
                           if (!served) {
                               AdError e = *error;
                               c->PostEvent([completion, e] {
                                   if (completion) completion(nullptr, e);
                               });
                               return;
                           }
                           auto state = std::make_shared<FullScreenState>();
                           state->core = weakCore;
                           state->format = format;
                           state->adUnitId = adUnitId;
                           state->served = std::move(*served);
                           auto ad = std::make_shared<T>(state);
                           // Set after construction, because the weak pointer needs the finished
                           // shared pointer. ShowWithReward locks it to keep the advert alive in
                           // its events and does nothing without it.
                           state->ad = ad;
                           // Until the completion runs, the queued event is the only owner of the
                           // advert. A completion that does not store the pointer lets it be
                           // destroyed straight afterwards.
                           c->PostEvent([completion, ad] {
                               if (completion) completion(ad, std::nullopt);
                           });
                       });
}

}  // namespace

void AppOpenAd::Load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request,
                     AdLoadCompletion<AppOpenAd> completion) {
    LoadFullScreen<AppOpenAd>(sdk, AdFormat::AppOpen, adUnitId, request, std::move(completion));
}
// The empty call-back marks this as a show without a reward, in contrast to RewardedAd::Show,
// which never passes an empty one.
void AppOpenAd::Show() { ShowWithReward({}); }

void InterstitialAd::Load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request,
                          AdLoadCompletion<InterstitialAd> completion) {
    LoadFullScreen<InterstitialAd>(sdk, AdFormat::Interstitial, adUnitId, request, std::move(completion));
}
void InterstitialAd::Show() { ShowWithReward({}); }

void RewardedAd::Load(AdsSdk& sdk, const std::string& adUnitId, const AdRequest& request,
                      AdLoadCompletion<RewardedAd> completion) {
    LoadFullScreen<RewardedAd>(sdk, AdFormat::Rewarded, adUnitId, request, std::move(completion));
}
void RewardedAd::Show(std::function<void(const AdReward&)> onReward) {
    // A reward needs somewhere to go; an empty call-back still marks the advert as rewarded.
    ShowWithReward(onReward ? std::move(onReward) : [](const AdReward&) {});
}
AdReward RewardedAd::reward() const { return rewardOffered(); }

}  // namespace engine
