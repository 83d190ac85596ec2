// Text from outside (an answer, a request, a file) made fit for one log line, the same way in
// the game and the services stand-in: nothing in it can end the line, hide the rest of it or
// turn its direction on a terminal. Pure function; no I/O.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace wire {

// Control bytes, backslashes, DEL and bytes that are not valid UTF-8 become \n, \t, \xNN...;
// C1 controls and the letters that turn text direction or break lines become \uNNNN;
// the result holds at most maxBytes of the value, then "...(N bytes)".
std::string LogText(std::string_view value, size_t maxBytes = 120);

}  // namespace wire
