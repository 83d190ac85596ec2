// Host, origin and token checks of the stand-in.
#include "server/RequestGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "server/Text.h"

namespace services {

namespace {

// Equal lengths are settled first, so i is a valid index in both texts. The cast keeps
// std::tolower defined for bytes above 127, which may be negative as plain char.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An IPv4-mapped IPv6 address names the IPv4 one as well.
std::string_view Unmapped(std::string_view a) {
    return a.rfind("::ffff:", 0) == 0 && a.find('.') != std::string_view::npos ? a.substr(7) : a;
}

}  // namespace

// These are prefix tests on text, so the argument has to be a numeric address, not a host name.
bool IsLoopbackAddress(std::string_view a) {
    return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

bool HostNamesServer(std::string_view host, std::string_view localAddr, int port) {
    // An empty portText means that no port was given, which is why "host:" has to be refused
    // before the port test below.
    std::string_view name = host, portText;
    // Brackets come first because the colons of an IPv6 address would mislead the split below:
    // "[::1]:8080" gives name "::1" and portText "8080".
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(1, close - 1);
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
            if (portText.empty()) return false;
        }
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        portText = host.substr(colon + 1);
        if (portText.empty()) return false;
    }
    if (!portText.empty()) {
        auto given = ParseWholeNumber(portText, 1, 65535);
        if (!given || *given != port) return false;
    }
    // Stops an empty Host or ":8080", which would otherwise equal an empty localAddr.
    if (name.empty()) return false;
    if (EqualsNoCase(name, "localhost")) return IsLoopbackAddress(localAddr);
    return EqualsNoCase(name, Unmapped(localAddr)) || EqualsNoCase(name, localAddr);
}

std::string OwnOrigin(std::string_view host, std::string_view localAddr, int port) {
    std::string name;
    if (!host.empty() && host.front() == '[') {
        // The brackets stay on, since a URL needs them around IPv6. A missing ']' would make npos
        // + 1 wrap to 0 and leave the name empty, hence the need for a Host that was accepted
        // before.
        name = host.substr(0, host.find(']') + 1);
    } else if (!host.empty()) {
        name = host.substr(0, host.find(':'));
    } else {
        const std::string_view address = Unmapped(localAddr);
        name = address.find(':') == std::string_view::npos ? std::string(address) : "[" + std::string(address) + "]";
    }
    return "http://" + name + ":" + std::to_string(port);
}

bool FromOtherOrigin(std::string_view origin, std::string_view fetchSite, std::string_view host) {
    if (!fetchSite.empty() && !EqualsNoCase(fetchSite, "same-origin") && !EqualsNoCase(fetchSite, "none")) return true;
    if (origin.empty()) return false;
    constexpr std::string_view kScheme = "http://";
    return !(origin.size() == kScheme.size() + host.size() && EqualsNoCase(origin.substr(0, kScheme.size()), kScheme) &&
             EqualsNoCase(origin.substr(kScheme.size()), host));
}

bool IsJsonContentType(std::string_view contentType) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return EqualsNoCase(type, "application/json");
}

std::optional<std::string> NewAdminToken() {
    unsigned char bytes[32];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return std::nullopt;
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token.push_back(kHex[b >> 4]);
        token.push_back(kHex[b & 15]);
    }
    return token;
}

bool WriteAdminToken(const std::string& path, const std::string& token, std::string* error) {
    // A new file beside it, renamed over: a reader never sees half a token, a symlink is replaced.
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL fails if the name has reappeared since the unlink, and mode 0600 applies from
    // creation, so the file is at no moment open to other users.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        const std::string line = token + "\n";
        ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        // close stands left of && so that it runs even after a failed write; the rename happens
        // only when both succeeded.
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        if (error) *error = "cannot write the admin token to " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

// The loop runs over the whole of expected whatever was given, and a difference once set in diff
// cannot be cleared by a later OR. An empty expected text matches nothing, not even an empty given
// one.
bool TokensEqual(std::string_view given, std::string_view expected) {
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0 && !expected.empty();
}

}  // namespace services
