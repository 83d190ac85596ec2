// Static files of the data folder. Small files are answered from memory; larger ones stream
// from the opened descriptor, so memory does not grow with the file size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "server/Handlers.h"
#include "server/Text.h"

namespace services {

namespace {

// The limit is inclusive: a file of exactly 262144 bytes is still read whole.
constexpr size_t kInMemoryBytes = 256 * 1024;
constexpr size_t kChunkBytes = 64 * 1024;

// Looks at the text from the last dot on, in lower case: "clip.MP4" gives video/mp4, while
// "a.tar.gz" gives ".gz", which is not listed and falls back to application/octet-stream, as does
// a name without a dot.
std::string ContentType(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {{".txt", "text/plain; charset=utf-8"},
                                                                 {".json", "application/json"},
                                                                 {".png", "image/png"},
                                                                 {".jpg", "image/jpeg"},
                                                                 {".jpeg", "image/jpeg"},
                                                                 {".gif", "image/gif"},
                                                                 {".mp4", "video/mp4"},
                                                                 {".html", "text/html; charset=utf-8"},
                                                                 {".js", "text/javascript; charset=utf-8"},
                                                                 {".css", "text/css; charset=utf-8"}};
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, type] : kTypes)
        if (ext == e) return type;
    return "application/octet-stream";
}

// Owns one descriptor and closes it once, hence no copies. A negative value is allowed and stands
// for a failed open, which Handle tests.
struct Descriptor {
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// Succeeds only with all n bytes. An interrupted call is repeated; reaching the end early, as when
// the file shrank after its size was taken, gives false. pread leaves the descriptor's own
// position alone.
bool ReadAt(int fd, char* out, size_t n, off_t offset) {
    while (n > 0) {
        ssize_t r = ::pread(fd, out, n, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        out += r;
        n -= static_cast<size_t>(r);
        offset += r;
    }
    return true;
}

// The stand-in's own files in the data folder: its settings, the admin token, notes and any
// database, which no route serves.
bool IsPrivate(const std::vector<std::string>& parts) {
    // Needs at least one part and no empty ones, as Handle ensures. A leading dot hides a path at
    // any depth, whereas geo.json and faults.json are hidden at the top level alone.
    auto endsWith = [](const std::string& s, const char* tail) {
        const size_t n = std::strlen(tail);
        return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
    };
    for (const auto& part : parts)
        if (part.front() == '.') return true;
    const std::string& name = parts.back();
    if (parts.size() == 1 && (name == "geo.json" || name == "faults.json")) return true;
    if (parts.size() == 2 && parts[0] == "ads" && name == "profile.json") return true;
    for (const char* tail : {".md", ".db", ".db-wal", ".db-shm", ".db-journal", ".sqlite"})
        if (endsWith(name, tail)) return true;
    return false;
}

}  // namespace

StaticFiles::~StaticFiles() {
    if (folder_ >= 0) ::close(folder_);
}

bool StaticFiles::Open(const std::filesystem::path& folder, std::string* error) {
    if (folder_ >= 0) ::close(folder_);
    // O_PATH gives a handle that cannot be read but serves as the starting point for openat, so
    // requests stay with this folder even if its path is later renamed.
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        if (error) *error = "data folder " + folder.string() + " is missing";
        return false;
    }
    return true;
}

void StaticFiles::Handle(const httplib::Request& req, httplib::Response& res) const {
    std::vector<std::string> parts;
    std::stringstream path(req.path);
    std::string part;
    bool bad = false;
    while (std::getline(path, part, '/')) {
        // Repeated slashes collapse: "/media//a.png" becomes "media" and "a.png".
        if (part.empty()) continue;
        if (part == "." || part == ".." || part.find('\\') != std::string::npos || part.find('\0') != std::string::npos)
            bad = true;
        parts.push_back(part);
    }
    if (bad || parts.empty() || IsPrivate(parts)) {
        if (bad) log_("static: refused path " + LogText(req.path));
        Answer(res, 404, "not found\n");
        return;
    }
    // Walk down without following any symlink; each step holds only the folder it stands in.
    auto current = std::make_shared<Descriptor>(::dup(folder_));
    for (size_t i = 0; i < parts.size() && current->fd >= 0; ++i) {
        const bool last = i + 1 == parts.size();
        // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG test then rejects.
        // That test uses the opened descriptor, so it concerns the very file that is read.
        const int flags =
            last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        current = std::make_shared<Descriptor>(::openat(current->fd, parts[i].c_str(), flags));
    }
    struct stat st {};
    if (current->fd < 0 || ::fstat(current->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Answer(res, 404, "not found\n");
        return;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    const std::string type = ContentType(parts.back());
    if (size <= kInMemoryBytes) {
        std::string content(size, '\0');
        if (!ReadAt(current->fd, content.data(), size, 0)) {
            Answer(res, 404, "not found\n");
            return;
        }
        res.set_content(std::move(content), type);
        return;
    }
    // The lambda holds current, which keeps the file open after Handle returns. Each call sends at
    // most 64 KiB: a whole file of 300000 bytes takes four full chunks and a last one of 37856.
    res.set_content_provider(size, type, [current, size](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[kChunkBytes];
        // The inner min stops the unsigned subtraction from wrapping when offset lies past the
        // end; n is then 0 and the transfer is aborted.
        const size_t n = std::min({length, kChunkBytes, size - std::min(offset, size)});
        if (n == 0 || !ReadAt(current->fd, buffer, n, static_cast<off_t>(offset))) return false;
        return sink.write(buffer, n);
    });
}

}  // namespace services
