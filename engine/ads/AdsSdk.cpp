// The SDK system: queues delivered at frame step 2, the SDK's own thread, initialisation from
// the ad server's device profile, load requests through the World's Http, the app-state
// notifier and the executor. Load completions and advert events go through PostEvent.
#include "engine/ads/AdsSdk.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/ads/detail/SdkCore.h"
#include "engine/json/JsonValue.h"
#include "engine/platform/Device.h"
#include "engine/platform/Http.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Settings.h"

namespace engine {

// RequestAdvert sends these names as the format parameter of a load request, so changing one
// changes what the ad server is asked for. The switch has no default, which lets a compiler warn
// when a new format is left out. The final return covers a value cast from outside the enum.
const char* AdFormatName(AdFormat f) {
    switch (f) {
        case AdFormat::Banner: return "banner";
        case AdFormat::AppOpen: return "appOpen";
        case AdFormat::Interstitial: return "interstitial";
        case AdFormat::Rewarded: return "rewarded";
    }
    return "";
}

// Unspecified gives an empty string because RequestAdvert then leaves the rating parameter out of
// the query altogether. The other names are sent to the server as they stand.
const char* ContentRatingName(ContentRating r) {
    switch (r) {
        case ContentRating::Unspecified: return "";
        case ContentRating::G: return "G";
        case ContentRating::PG: return "PG";
        case ContentRating::T: return "T";
        case ContentRating::MA: return "MA";
    }
    return "";
}

const char* AdapterStateName(AdapterState s) { return s == AdapterState::Ready ? "Ready" : "NotReady"; }
const char* AppStateName(AppState s) { return s == AppState::Background ? "Background" : "Foreground"; }

std::string AdError::ToString() const {
    return "Code: " + std::to_string(code) + ", Domain: " + domain + ", Message: " + message;
}

// With both fields empty the result is an empty string rather than labels with nothing after them.
// One filled field is enough to print both labels.
std::string ResponseInfo::ToString() const {
    if (responseId.empty() && adapter.empty()) return {};
    return "Response ID: " + responseId + ", Adapter: " + adapter;
}

// ---------------------------------------------------------------- notifier and executor

int AppStateNotifier::Subscribe(std::function<void(AppState)> listener) {
    // Ids come from a counter that only grows, so a removed listener's id is not handed out again
    // and a late Unsubscribe cannot hit a newer listener. The counter and the map share the core's
    // mutex, so subscribing works from any thread.
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.appListeners[++core_.nextListener] = std::move(listener);
    return core_.nextListener;
}
// An unknown or already removed id is ignored. RaiseAppState calls copies of the listeners, so one
// removed while a raise is under way can still be called that one last time.
void AppStateNotifier::Unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.appListeners.erase(id);
}
size_t AppStateNotifier::listenerCount() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.appListeners.size();
}

// The action is only queued here, even when the caller is already on the main thread.
// SdkCore::Deliver takes the whole queue at once and runs it ahead of the advert events of the
// same frame.
void MainThreadExecutor::Run(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.executorQueue.push_back(std::move(action));
}
size_t MainThreadExecutor::pending() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.executorQueue.size();
}

namespace ads_detail {

// ---------------------------------------------------------------- the SDK's thread

void Worker::Post(std::function<void()> task) {
    // The thread starts with the first task, so a run that never raises anything off the main
    // thread has no extra thread. Checking and starting under the lock keeps two simultaneous
    // first posts from starting two threads. After Stop, tasks are dropped and no thread is
    // started.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    wake_.notify_one();
}

// Lets the task now running finish, drops those still queued and waits for the thread to end. It
// must be called from another thread, since a thread cannot join itself. A second call finds
// nothing to join and returns, which matters because both AdsSdk's and SdkCore's destructors call
// it.
void Worker::Stop() {
    {
        // The flag is set under the lock so that the loop cannot miss the wake-up between testing
        // its condition and going to sleep. The lock is released before the join, because the loop
        // needs it to see the flag and leave.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
}

void Worker::Loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // What is still queued at the end would reach handlers whose World is going away.
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            // Runs with the worker's mutex released, so a task may post further tasks, and a slow
            // one does not block threads that post.
            task();
        } catch (...) {
            // A handler that throws on this thread has nobody to report to; it must not end it.
        }
    }
}

// ---------------------------------------------------------------- core

SdkCore::SdkCore(World& w) : world(w) {}

// The thread is joined before any member is destroyed, so a running task cannot outlive the state
// it uses.
SdkCore::~SdkCore() { worker.Stop(); }

// Call with the mutex held: both switches can change while other threads are posting. The caller's
// main-thread setting wins over the device profile, so only off in the first and on in the second
// gives true.
bool SdkCore::EventsOffThread() const { return !mainThreadEvents && profile.offThreadEvents; }

// Chooses the thread when the event is posted, not when it is raised, so switching the setting
// later does not move events already queued. The core's mutex is held while the worker's is taken.
// The worker runs tasks with its own mutex released, so a task may call back in here without a
// deadlock. The mutex is not recursive, so no caller may hold it.
void SdkCore::PostEvent(std::function<void()> raise) {
    std::lock_guard<std::mutex> lock(mutex);
    if (EventsOffThread()) worker.Post(std::move(raise));
    else events.push_back(std::move(raise));
}

// Unlike PostEvent this ignores the off-thread switches. It is for work that has to run in
// Deliver, such as completions that go on to change banner state.
void SdkCore::PostMain(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(f));
}

// Runs one delivery later than PostMain would. Work posted here before the delivery of frame 10
// moves to the event queue during that delivery and runs in frame 11.
void SdkCore::PostAfterNext(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mutex);
    afterNext.push_back(std::move(f));
}

// Listeners are copied under the lock and called after its release, because a listener may itself
// subscribe, unsubscribe or post, and each of these takes the same mutex. On the main thread they
// run inside this call and are not queued, so they come before any event the caller posts to the
// main-thread queue.
void SdkCore::RaiseAppState(AppState state) {
    std::vector<std::function<void(AppState)>> listeners;
    bool offThread;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [id, f] : appListeners) listeners.push_back(f);
        offThread = profile.offThreadAppState;
    }
    if (offThread) {
        worker.Post([listeners, state] {
            for (auto& f : listeners) f(state);
        });
        return;
    }
    for (auto& f : listeners) world.Guard(nullptr, "app state listener", [&] { f(state); });
}

// Sweep and the full-screen update come first, so events they post to the main-thread queue can
// still be raised in this same frame.
void SdkCore::Deliver() {
    Sweep();
    UpdateFullScreen(world.time().unscaledDeltaTime());
    std::vector<std::function<void()>> work, raise;
    {
        // The queues are emptied by swapping, and their contents run with the mutex free, so
        // handlers can post again without deadlock or an endless loop: what they add waits for the
        // next frame. The order of the swaps matters. The event queue must be taken before
        // afterNext is moved into it, or the delayed work would run a frame early.
        std::lock_guard<std::mutex> lock(mutex);
        work.swap(executorQueue);
        raise.swap(events);
        events.swap(afterNext);
    }
    for (auto& f : work) world.Guard(nullptr, "main-thread executor", [&] { f(); });
    for (auto& f : raise) world.Guard(nullptr, "advert event", [&] { f(); });
}

// Paths passed in begin with a slash, so trailing slashes of the setting are removed: a base
// ending in one or two slashes plus /ads/device still has a single slash at the join. An empty
// argument gives the bare base, which serverUrl relies on.
std::string SdkCore::Url(const std::string& pathAndQuery) const {
    std::string base = world.settings().GetString("adServerUrl", "http://127.0.0.1:8765");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + pathAndQuery;
}

namespace {

// Percent-encodes every byte except letters, digits and the four marks listed, so "a b,c" becomes
// "a%20b%2Cc". The loop variable is unsigned because isalnum is undefined for negative values,
// which bytes above 127 would be in a signed char. The buffer holds the percent sign, two hex
// digits and the terminator.
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

AdError Error(AdErrorCode code, std::string message) {
    return AdError{static_cast<int>(code), kAdErrorDomain, std::move(message)};
}

// A number of the answer within [lo, hi]; absent: the fallback; anything else: nullopt.
std::optional<double> Bounded(const JsonValue& v, double fallback, double lo, double hi) {
    return v.NumberWithin(lo, hi, fallback);
}

}  // namespace

// Turns the body of a load answer into either an advert in served or a reason in error. Numbers
// are checked before any is used, and a single one out of range rejects the whole answer, so later
// code can rely on the limits.
LoadAnswer ReadLoadAnswer(const std::string& body) {
    LoadAnswer out;
    auto unreadable = [&out](const char* why) {
        out.error = Error(AdErrorCode::Internal, why);
        return out;
    };
    JsonValue doc = JsonValue::Parse(body);
    if (!doc.IsObject() || !doc["filled"].IsBool()) return unreadable("The ad server's answer could not be read.");
    if (!doc["filled"].AsBool()) {
        // An answer that holds only filled = false gives the NoFill code and the text "No fill.".
        // A code that is present but out of range is reported as an unreadable answer instead, not
        // quietly replaced.
        auto code = Bounded(doc["code"], static_cast<int>(AdErrorCode::NoFill), 0, kMaxAdErrorCode);
        if (!code) return unreadable("The ad server's answer holds an implausible number.");
        std::string message = doc["message"].AsString();
        out.error = AdError{static_cast<int>(*code), kAdErrorDomain, message.empty() ? "No fill." : message};
        return out;
    }
    auto duration = Bounded(doc["durationSeconds"], 0, 0, kMaxAdvertSeconds);
    auto closeDelay = Bounded(doc["closeDelaySeconds"], 0, 0, kMaxCloseDelaySeconds);
    auto micros = Bounded(doc["value"]["micros"], 0, 0, kMaxValueMicros);
    auto amount = Bounded(doc["reward"]["amount"], 0, 0, kMaxRewardAmount);
    auto showCode = Bounded(doc["showError"]["code"], 0, 0, kMaxAdErrorCode);
    if (!duration || !closeDelay || !micros || !amount || !showCode)
        return unreadable("The ad server's answer holds an implausible number.");
    Served s;
    s.response = {doc["responseId"].AsString(), doc["adapter"].AsString()};
    s.clickUrl = doc["clickUrl"].AsString();
    s.durationSeconds = *duration;
    s.closeDelaySeconds = *closeDelay;
    s.value = {static_cast<int64_t>(std::llround(*micros)), doc["value"]["currency"].AsString()};
    s.reward = {doc["reward"]["type"].AsString(), *amount};
    // A showError does not fail the load. The advert is delivered as loaded and the error is kept
    // until ShowWithReward, which raises it in place of showing anything.
    if (doc["showError"].IsObject())
        s.showError = AdError{static_cast<int>(*showCode), kAdErrorDomain, doc["showError"]["message"].AsString()};
    out.creativeUrl = doc["creativeUrl"].AsString();
    out.served = std::move(s);
    return out;
}

namespace {

// Separates a server that answered with an HTTP error, data that arrived but could not be used,
// and, for every other status, no contact at all. The subject in what begins the sentence, as in
// "The ad server answered HTTP 404.".
AdError TransferError(const HttpResult& r, const char* what) {
    if (r.status == HttpResult::Status::ProtocolError)
        return Error(AdErrorCode::Network, std::string(what) + " answered HTTP " + std::to_string(r.code) + ".");
    if (r.status == HttpResult::Status::DataError)
        return Error(AdErrorCode::Internal, std::string(what) + " could not be used: " + r.error);
    return Error(AdErrorCode::Network, std::string(what) + " unreachable: " + r.error);
}

}  // namespace

// Calls done with an empty string on success and with a readable reason otherwise. On failure the
// previously fetched profile stays in place. If the core is gone when the answer arrives, done is
// not called.
void SdkCore::FetchDevice(std::function<void(const std::string&)> done) {
    std::weak_ptr<SdkCore> weak = weak_from_this();
    world.http().Get(Url("/ads/device"), [weak, done](const HttpResult& r) {
        auto core = weak.lock();
        if (!core) return;
        if (!r.Ok()) {
            done(TransferError(r, "The ad server").message);
            return;
        }
        JsonValue doc = JsonValue::Parse(r.body);
        if (!doc.IsObject()) {
            done("The ad server's device profile is not a JSON object.");
            return;
        }
        DeviceProfile p;
        p.fetched = true;
        p.consentRegion = doc["consentRegion"].AsBool();
        p.initFailure = doc["initFailure"].AsBool();
        p.offThreadAppState = doc["offThreadAppState"].AsBool();
        p.offThreadEvents = doc["offThreadEvents"].AsBool();
        JsonValue adapters = doc["adapters"];
        for (const std::string& name : adapters.Keys()) {
            AdapterStatus s;
            // Only the exact text "Ready" counts; a missing or differently written state is
            // reported as NotReady.
            s.state = adapters[name]["state"].AsString() == "Ready" ? AdapterState::Ready : AdapterState::NotReady;
            s.description = adapters[name]["description"].AsString();
            p.adapters[name] = s;
        }
        {
            // The new profile is built completely before it is swapped in under the lock, so
            // PostEvent never sees half of it. The lock is released before done runs, since done
            // may post events.
            std::lock_guard<std::mutex> lock(core->mutex);
            core->profile = std::move(p);
        }
        done("");
    });
}

// Consent matters only where the stored flag says that GDPR applies. There the first character of
// the purposes string decides: "1011" allows requests, while "0111" refuses them. An empty string,
// as when no answer has been given, also refuses.
bool SdkCore::ConsentRefused() const {
    Prefs& prefs = world.prefs();
    if (prefs.GetInt(kTcfGdprApplies) != 1) return false;
    std::string purposes = prefs.GetString(kTcfPurposeConsents);
    return purposes.empty() || purposes[0] != '1';
}

std::string SdkCore::DeviceAdvertisingId() const {
    std::string id = world.device().UniqueIdentifier().substr(0, 32);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

// Loads in two steps, first the answer and then its creative image, and calls done with either an
// advert or an error. A missing unit id is reported before missing consent, and neither reaches
// the network. If the core is destroyed in between, done is not called.
void SdkCore::RequestAdvert(AdFormat format, const std::string& adUnitId, const AdRequest& request,
                            std::function<void(std::optional<Served>, std::optional<AdError>)> done) {
    // Failures found before any request still reach the caller at step 2, like an answer.
    auto failSoon = [this, done](AdError e) { PostMain([done, e] { done(std::nullopt, e); }); };
    if (adUnitId.empty()) return failSoon(Error(AdErrorCode::InvalidRequest, "Missing ad unit id."));
    if (ConsentRefused())
        return failSoon(Error(AdErrorCode::NotConsented, "The consent answer does not allow advert requests."));
    RequestConfiguration config;
    {
        // A copy is taken so that the mutex is not held while the query is built, and so that a
        // change of configuration halfway cannot mix old and new values in one request.
        std::lock_guard<std::mutex> lock(mutex);
        config = configuration;
    }
    bool test = false;
    const std::string me = DeviceAdvertisingId();
    for (const std::string& id : config.testDeviceIds) {
        std::string upper = id;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The entry is upper-cased first because the device's own id is upper case, so a test id
        // may be written in either case. The check for an empty own id keeps a blank entry in the
        // list from turning a device without an identifier into a test device.
        test = test || upper == kSimulatorDeviceId || (!me.empty() && upper == me);
    }
    std::string query = "/ads/load?format=" + std::string(AdFormatName(format)) + "&unit=" + Escape(adUnitId);
    if (config.maxContentRating != ContentRating::Unspecified)
        query += "&rating=" + std::string(ContentRatingName(config.maxContentRating));
    query += test ? "&test=1" : "&test=0";
    std::string keywords;
    // The list is joined before it is escaped, so keywords "a" and "b" are sent as a%2Cb.
    for (const std::string& k : request.keywords) keywords += (keywords.empty() ? "" : ",") + k;
    if (!keywords.empty()) query += "&keywords=" + Escape(keywords);

    std::weak_ptr<SdkCore> weak = weak_from_this();
    world.http().Get(Url(query), [weak, done](const HttpResult& r) {
        auto core = weak.lock();
        if (!core) return;
        if (!r.Ok()) return done(std::nullopt, TransferError(r, "The ad server"));
        LoadAnswer answer = ReadLoadAnswer(r.body);
        if (!answer.served) return done(std::nullopt, answer.error);
        Served s = std::move(*answer.served);
        std::string creative = answer.creativeUrl;
        // A single leading slash means a path on the ad server. Two slashes would name another
        // host, so such an address is not joined to the server's base and has to pass the same
        // check as any other.
        if (creative.rfind("/", 0) == 0 && creative.rfind("//", 0) != 0) creative = core->Url(creative);
        else if (!Device::IsOpenableUrl(creative))
            return done(std::nullopt, Error(AdErrorCode::Internal, "The advert's creative address is not usable."));
        // The lambda is mutable because it fills in its own copy of the advert and then moves it
        // out to done.
        core->world.http().GetTexture(creative, [weak, done, s](const HttpResult& img) mutable {
            auto c = weak.lock();
            if (!c) return;
            if (!img.Ok() || !img.image) return done(std::nullopt, TransferError(img, "The advert's creative"));
            s.creative = std::make_shared<Texture>(*img.image);
            done(std::move(s), std::nullopt);
        });
    });
}

}  // namespace ads_detail

// ---------------------------------------------------------------- the system

AdsSdk::AdsSdk(World& world) : world_(world), core_(std::make_shared<ads_detail::SdkCore>(world)) {
    // The listener keeps only a weak pointer, so the World's list does not keep the core alive.
    std::weak_ptr<ads_detail::SdkCore> weak = core_;
    core_->worldListener = world.AddAppStateListener([weak](int state) {
        if (auto core = weak.lock()) core->RaiseAppState(state == 0 ? AppState::Background : AppState::Foreground);
    });
    core_->LoadConsentFromPrefs();
}

AdsSdk::~AdsSdk() {
    // The listener goes first, so that no new app-state raise can reach the worker, and then the
    // thread is joined while the World still exists.
    world_.RemoveAppStateListener(core_->worldListener);
    core_->worker.Stop();
}

void AdsSdk::Deliver() { core_->Deliver(); }

// Once done, only the stored status is posted. While a fetch runs, the completion joins the
// waiters and one answer serves them all. Completions are posted, not called from here, and may be
// empty. The state and the waiters are used without the mutex, so calls must not run at the same
// time.
void AdsSdk::Initialize(std::function<void(std::optional<InitializationStatus>)> completion) {
    auto& c = *core_;
    if (c.init == ads_detail::SdkCore::Init::Done) {
        InitializationStatus status = c.initStatus;
        c.PostEvent([completion, status] {
            if (completion) completion(status);
        });
        return;
    }
    c.initWaiters.push_back(std::move(completion));
    if (c.init == ads_detail::SdkCore::Init::Running) return;
    c.init = ads_detail::SdkCore::Init::Running;
    std::weak_ptr<ads_detail::SdkCore> weak = core_;
    c.FetchDevice([weak](const std::string& error) {
        auto core = weak.lock();
        if (!core) return;
        std::optional<InitializationStatus> result;
        if (!error.empty()) {
            core->world.log().Warning("Ads SDK: initialisation failed: " + error);
        } else if (core->profile.initFailure) {
            core->world.log().Warning("Ads SDK: initialisation failed: the device profile says so");
        } else {
            result = InitializationStatus{core->profile.adapters};
            core->initStatus = *result;
        }
        // A failure goes back to None rather than to a failed state, so a later call fetches the
        // profile again. The state is set before the waiters are posted, so a completion already
        // sees the final value of initialized.
        core->init = result ? ads_detail::SdkCore::Init::Done : ads_detail::SdkCore::Init::None;
        if (result) core->world.log().Info("Ads SDK: this device's test id is " + core->DeviceAdvertisingId());
        auto waiters = std::move(core->initWaiters);
        core->initWaiters.clear();
        for (auto& w : waiters)
            core->PostEvent([w, result] {
                if (w) w(result);
            });
    });
}

bool AdsSdk::initialized() const { return core_->init == ads_detail::SdkCore::Init::Done; }

void AdsSdk::SetRequestConfiguration(const RequestConfiguration& configuration) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->configuration = configuration;
}
RequestConfiguration AdsSdk::requestConfiguration() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->configuration;
}
void AdsSdk::SetPauseAppDuringFullScreen(bool on) { core_->pauseApp = on; }
bool AdsSdk::pauseAppDuringFullScreen() const { return core_->pauseApp; }
void AdsSdk::SetRaiseEventsOnMainThread(bool on) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->mainThreadEvents = on;
}
bool AdsSdk::raiseEventsOnMainThread() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->mainThreadEvents;
}

// On a 1080 by 1920 screen the full width gives density 3 and 360 / 6.4 = 56.25 units, so 169
// pixels. A width of 540 there would give 28 units, is raised to 50 and becomes 150 pixels. On a
// 1920 by 1080 screen the result of 300 is cut to 1080 / 6 = 180. Zero and negative widths other
// than kFullWidth give a default size.
AdSize AdsSdk::AnchoredAdaptiveBannerSize(int widthPixels) const {
    int width = widthPixels == kFullWidth ? world_.screenWidth() : widthPixels;
    if (width <= 0) return {};
    // A phone is about 360 density-independent units wide; adaptive banners are 50 to 90 of
    // them high, about a sixth of the width, and never more than a sixth of the screen height.
    double density = std::max(1.0, world_.screenWidth() / 360.0);
    double units = std::clamp(width / density / 6.4, 50.0, 90.0);
    int height = static_cast<int>(units * density + 0.5);
    height = std::min(height, std::max(1, world_.screenHeight() / 6));
    return {width, height};
}

AppStateNotifier& AdsSdk::appState() { return core_->notifier; }
MainThreadExecutor& AdsSdk::mainThread() { return core_->executor; }
Consent& AdsSdk::consent() { return core_->consent; }
Prefs& AdsSdk::defaultPreferences() { return world_.prefs(); }
const DeviceProfile& AdsSdk::deviceProfile() const { return core_->profile; }
std::string AdsSdk::serverUrl() const { return core_->Url(""); }
bool AdsSdk::fullScreenShowing() const { return core_->current != nullptr; }
bool AdsSdk::consentFormShowing() const { return static_cast<bool>(core_->consentForm); }
SceneObject* AdsSdk::overlayObject() const { return core_->overlay.get(); }

}  // namespace engine
