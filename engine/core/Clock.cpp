// Local calendar conversions of the World's clock through the C library (localtime_r, mktime).
#include "engine/core/Clock.h"

#include <cstdio>
#include <ctime>

namespace engine {

std::string Clock::LocalDate(TimePoint moment) {
    std::time_t t = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return text;
}

int64_t Clock::UnixSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

Clock::TimePoint Clock::FromLocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // let the C library decide
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

}  // namespace engine
