// Small text helpers of the services stand-in: log-safe values (escaped, cut short), strict
// number parsing for the command line and query parameters, and a nesting check that runs
// before any JSON parser sees a document. No allocation beyond the returned strings.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "wire/LogText.h"

namespace services {

// Log-safe values: the game's log escapes the same way.
using wire::LogText;

// A whole decimal number in [minValue, maxValue]: digits only (a leading '-' when minValue < 0),
// no blanks, no sign '+', no trailing characters.
std::optional<long long> ParseWholeNumber(std::string_view text, long long minValue, long long maxValue);

// A finite number of seconds since 1970 ("1700000000", "1700000000.5") or a UTC date
// "YYYY-MM-DD" / "YYYY-MM-DDTHH:MM:SS" with fields in range; nothing may follow.
std::optional<double> ParseTimeArgument(std::string_view text);

// True when no array or object in the text nests deeper than maxDepth (strings are skipped).
// Runs in one pass without allocating, so it can guard a parser that would build the tree.
bool JsonDepthWithin(std::string_view text, int maxDepth);
// True when no blank stands between tokens: the text is compact as the game's writer makes it.
bool JsonIsCompact(std::string_view text);

}  // namespace services
