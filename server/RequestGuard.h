// What the stand-in checks before any route runs, against a web page in a browser on the same
// machine: the Host must name the address the connection came in on (DNS rebinding), state
// changes must not come from another origin, and admin routes need the token of this run.
// Plain functions over header values, so they are tested without a socket.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace services {

// The header that carries the admin token.
inline constexpr const char* kAdminTokenHeader = "X-Admin-Token";

// 127.0.0.0/8, ::1 and IPv4-mapped loopback.
bool IsLoopbackAddress(std::string_view address);

// True when host (a Host header value) names localAddr, the address the connection was accepted
// on, or "localhost" on a loopback connection, and carries no port or exactly `port`.
bool HostNamesServer(std::string_view host, std::string_view localAddr, int port);

// "http://<name>:<port>" of this server as the caller reached it: the name of a Host that
// HostNamesServer accepted, or the connection's own address when no Host was sent.
std::string OwnOrigin(std::string_view host, std::string_view localAddr, int port);

// True when a state change comes from a page of another origin: an Origin other than
// "http://<host>", or a Sec-Fetch-Site other than "same-origin" / "none". Absent headers (no
// browser) count as the same origin.
bool FromOtherOrigin(std::string_view origin, std::string_view fetchSite, std::string_view host);

// True for "application/json", with parameters or not, in any case.
bool IsJsonContentType(std::string_view contentType);

// 64 hex digits from the system's random source; nullopt when it cannot be read.
std::optional<std::string> NewAdminToken();
// Writes the token to path, readable by its owner only, replacing what was there (never
// through a symlink); false with *error.
bool WriteAdminToken(const std::string& path, const std::string& token, std::string* error);
// Compares in time that does not depend on where the texts differ.
bool TokensEqual(std::string_view given, std::string_view expected);

}  // namespace services
