// Plain value types of the advertising SDK stand-in: requests, errors, paid values, rewards,
// request configuration, initialisation status with its adapter map, banner sizes, and the
// event lists (call-back sets) that adverts raise. No behaviour beyond formatting lives here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class AdFormat { Banner, AppOpen, Interstitial, Rewarded };
// "banner", "appOpen", "interstitial", "rewarded": the names the ad server's profile uses.
const char* AdFormatName(AdFormat format);

// A load request. Empty is the normal case; keywords travel to the ad server as they are.
struct AdRequest {
    std::vector<std::string> keywords;
};

// Error codes of load and show failures (load errors and show errors share the numbers).
enum class AdErrorCode : int {
    Internal = 0,        // the answer could not be used (bad document, creative not an image)
    InvalidRequest = 1,  // no unit id, the advert was already shown or destroyed
    Network = 2,         // no answer, or an HTTP error status
    NoFill = 3,          // the ad server had nothing to show (the profile's error code may differ)
    AlreadyShowing = 4,  // another full-screen advert is on screen
    NotConsented = 5,    // the consent answer forbids advert requests
};

inline constexpr const char* kAdErrorDomain = "sinkhole.ads";

// A load or show error: code, domain, message. ToString() is the SDK's error text for logs:
// "Code: 3, Domain: sinkhole.ads, Message: No fill."
struct AdError {
    int code = 0;
    std::string domain = kAdErrorDomain;
    std::string message;
    std::string ToString() const;
};

// Which ad server answer served an advert. ToString() is the SDK's response-information text.
struct ResponseInfo {
    std::string responseId;
    std::string adapter;           // the mediation adapter that filled it
    std::string ToString() const;  // "Response ID: r-12, Adapter: sinkhole.test"; "" when empty
};

// What an impression earned: micros of the currency (1 000 000 micros = 1 unit).
struct AdValue {
    int64_t micros = 0;
    std::string currency = "USD";
};

struct AdReward {
    std::string type;
    double amount = 0;
};

enum class ContentRating { Unspecified, G, PG, T, MA };
const char* ContentRatingName(ContentRating rating);  // "", "G", "PG", "T", "MA"

// The test-device id that stands for an emulator; on this desktop stand-in it makes the device a
// test device (requests are marked test=1).
inline constexpr const char* kSimulatorDeviceId = "SIMULATOR";

struct RequestConfiguration {
    ContentRating maxContentRating = ContentRating::Unspecified;
    std::vector<std::string> testDeviceIds;
};

enum class AdapterState { NotReady, Ready };
const char* AdapterStateName(AdapterState state);  // "NotReady", "Ready"

struct AdapterStatus {
    AdapterState state = AdapterState::NotReady;
    std::string description;
};

// Handed to the initialisation completion on success; on failure the completion gets none.
struct InitializationStatus {
    std::map<std::string, AdapterStatus> adapters;  // adapter name -> state
};

enum class AdPosition { Top, Bottom };

// A banner size in screen pixels.
struct AdSize {
    int width = 0;
    int height = 0;
};

// A list of call-backs raised together, like a multicast event. Add returns an id for Remove.
// Raise calls a snapshot, so a handler may add or remove handlers. The list is locked, so an
// advert raising from the SDK's own thread does not corrupt it (the handlers themselves are
// then on that thread, which is what main-thread delivery exists to prevent).
template <class... Args> class AdEvent {
public:
    using Handler = std::function<void(Args...)>;
    int Add(Handler h) {
        std::lock_guard<std::mutex> lock(mutex_);
        handlers_.emplace_back(++next_, std::move(h));
        return next_;
    }
    AdEvent& operator+=(Handler h) {
        Add(std::move(h));
        return *this;
    }
    void Remove(int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->first == id) {
                handlers_.erase(it);
                return;
            }
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        handlers_.clear();
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return handlers_.size();
    }
    void Raise(Args... args) const {
        std::vector<std::pair<int, Handler>> copy;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            copy = handlers_;
        }
        for (auto& [id, h] : copy)
            if (h) h(args...);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 0;
};

}  // namespace engine
