// The World's wall clock: local date and time for day counting and advert expiry. It follows
// the system clock shifted by an offset that tests set (a launch tomorrow, an advert loaded four
// hours ago). Local means the process's time zone (TZ); no calendar beyond the C library's.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace engine {

class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Duration = std::chrono::system_clock::duration;

    // The current moment as this World sees it.
    TimePoint Now() const { return std::chrono::system_clock::now() + offset_; }
    // Makes Now() read `moment` at this instant; the clock keeps running from there.
    void Set(TimePoint moment) { offset_ = moment - std::chrono::system_clock::now(); }
    // Moves the clock forward (or back with a negative amount).
    void Advance(Duration by) { offset_ += by; }
    void Reset() { offset_ = Duration::zero(); }
    Duration offset() const { return offset_; }

    // Local date of `moment` as "dd-MM-yyyy".
    static std::string LocalDate(TimePoint moment);
    std::string LocalDate() const { return LocalDate(Now()); }
    // Seconds since 1970-01-01 UTC.
    int64_t UnixSeconds() const;
    // A local wall time (month 1-12); out-of-range parts roll over as mktime does.
    static TimePoint FromLocal(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

private:
    Duration offset_ = Duration::zero();
};

}  // namespace engine
