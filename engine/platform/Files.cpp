// Files under the persistent data folder: POSIX calls for the atomic write (fsync before the
// rename), std::filesystem for the rest. Failures return false or nullopt with a log line.
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/platform/Logger.h"

namespace fs = std::filesystem;

namespace engine {

// Picks the per-user data folder for an app and gives file access confined to one root folder.
// Paths given to the file methods first go through Resolve, which turns them into a normalised
// absolute path or refuses them, and the rest works on that result. Both write methods end in
// WriteData, which fills a temporary file and renames it over the target, so readers see the old
// content or the new, not a mixture. Byte reads are built on text reads.
std::string DefaultDataFolder(const std::string& appId) {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as it would make the data folder depend on the current
    // directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && home[0] ? home : "/tmp") / ".local" / "share";
    }
    return (base / appId).lexically_normal().string();
}

namespace {

// Resolve compares paths as text against this result, so it must be free of "." and ".." parts and
// of a trailing slash. The root "/" keeps its slash.
std::string NormalisedRoot(const std::string& root) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(root), ec);
    if (ec) p = fs::path(root);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// write may take fewer bytes than asked. If it takes 4 of 10, the loop goes on with the remaining
// 6 from the new position. Size 0 makes no call and succeeds.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            // A signal arrived before anything was written, so the same write is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A folder that cannot be made is logged, but the object is still built. Later calls then report
// their own failures.
Files::Files(std::string root, Logger& log) : root_(NormalisedRoot(root)), log_(log) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec || !fs::is_directory(root_))
        log_.Error("Files: cannot create the data folder " + root_ + ": " + ec.message());
}

// Works on the path text alone, so the target need not exist yet. Relative paths are taken from
// the root, and absolute ones are accepted if they lie within it.
std::optional<std::string> Files::Resolve(std::string_view path) const {
    if (path.empty()) {
        log_.Warning("Files: empty path refused");
        return std::nullopt;
    }
    fs::path p(path);
    if (p.is_relative()) p = fs::path(root_) / p;
    std::string full = p.lexically_normal().string();
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    // The character after the prefix must be a slash. With the root "/data/app", "/data/app2/x"
    // shares the prefix but has '2' there and is refused, and "a/../../x" has already become
    // "/data/x". The root "/" needs its own case because its slash is part of the prefix.
    if (full == root_ || (full.size() > root_.size() && full.compare(0, root_.size(), root_) == 0 &&
                          (full[root_.size()] == '/' || root_ == "/")))
        return full;
    log_.Warning("Files: path outside the data folder refused: " + std::string(path));
    return std::nullopt;
}

bool Files::Exists(std::string_view path) const {
    auto full = Resolve(path);
    std::error_code ec;
    return full && fs::exists(*full, ec);
}

bool Files::IsFolder(std::string_view path) const {
    auto full = Resolve(path);
    std::error_code ec;
    return full && fs::is_directory(*full, ec);
}

std::vector<FileEntry> Files::List(std::string_view folder) const {
    std::vector<FileEntry> out;
    auto full = Resolve(folder);
    std::error_code ec;
    if (!full || !fs::is_directory(*full, ec)) return out;
    fs::directory_iterator it(*full, ec), end;
    if (ec) {
        log_.Warning("Files: cannot list " + *full + ": " + ec.message());
        return out;
    }
    // When increment fails, the iterator becomes the end iterator and ec stays set. Entries
    // gathered so far are still sorted and returned, after the warning below.
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        FileEntry e;
        e.name = it->path().filename().string();
        // Kept apart from ec so that one unreadable entry neither stops the loop nor looks like a
        // failed listing. Its size is then left at 0.
        std::error_code ie;
        e.folder = it->is_directory(ie);
        if (!e.folder) {
            uintmax_t n = it->file_size(ie);
            e.bytes = ie ? 0 : static_cast<uint64_t>(n);
        }
        auto when = it->last_write_time(ie);
        if (!ie)
            e.modifiedNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
        out.push_back(std::move(e));
    }
    if (ec) log_.Warning("Files: listing " + *full + " stopped: " + ec.message());
    // Folder iteration has no defined order, so sorting by name makes the result repeatable.
    std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    return out;
}

bool Files::Delete(std::string_view path) {
    auto full = Resolve(path);
    if (!full) return false;
    if (*full == root_) {
        log_.Warning("Files: refusing to delete the data folder itself");
        return false;
    }
    std::error_code ec;
    // Looks at the entry itself without following a symbolic link, so a link whose target is gone
    // can still be deleted. A missing entry returns false without a log line.
    if (!fs::exists(fs::symlink_status(*full, ec))) return false;
    // Removes a file, a link or an empty folder. A folder with content fails, is logged and stays.
    bool removed = fs::remove(*full, ec);
    if (ec) log_.Warning("Files: cannot delete " + *full + ": " + ec.message());
    return removed && !ec;
}

bool Files::WriteBytes(std::string_view path, const std::vector<uint8_t>& bytes) {
    return WriteData(path, bytes.data(), bytes.size());
}

bool Files::WriteText(std::string_view path, std::string_view text) {
    return WriteData(path, text.data(), text.size());
}

bool Files::WriteData(std::string_view path, const void* data, size_t size) {
    auto full = Resolve(path);
    if (!full) return false;
    if (*full == root_) {
        log_.Warning("Files: cannot write over the data folder itself");
        return false;
    }
    static std::atomic<unsigned> counter{0};
    // The temporary file sits beside the target, so the rename stays within one folder. The
    // process id and the counter keep simultaneous writes from sharing a name, and O_EXCL below
    // fails rather than reuse an existing file.
    const std::string temp = *full + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        log_.Error("Files: cannot write " + *full + ": " + std::strerror(errno));
        return false;
    }
    // The data must reach the disk before the rename. Otherwise a crash could leave the final name
    // pointing at incomplete content.
    bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink may overwrite errno before the message is built.
    int err = errno;
    // close stands first in the expression so that the descriptor is released even when the write
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), full->c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (ok) {
        // The rename itself is durable only once the folder entry is on disk.
        int dir = ::open(fs::path(*full).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    } else {
        ::unlink(temp.c_str());
        log_.Error("Files: cannot write " + *full + ": " + std::strerror(err));
    }
    return ok;
}

std::optional<std::vector<uint8_t>> Files::ReadBytes(std::string_view path) const {
    auto text = ReadText(path);
    if (!text) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::optional<std::string> Files::ReadText(std::string_view path) const {
    auto full = Resolve(path);
    if (!full) return std::nullopt;
    std::error_code ec;
    // A missing file or a folder gives nullopt without a log line, so callers can probe for
    // optional files quietly. An empty file gives an empty string instead.
    if (!fs::is_regular_file(*full, ec)) return std::nullopt;
    std::ifstream in(*full, std::ios::binary);
    if (!in) {
        log_.Warning("Files: cannot read " + *full);
        return std::nullopt;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        log_.Warning("Files: read error on " + *full);
        return std::nullopt;
    }
    return data;
}

bool Files::CreateFolder(std::string_view path) {
    auto full = Resolve(path);
    if (!full) return false;
    std::error_code ec;
    fs::create_directories(*full, ec);
    std::error_code statEc;
    // The final state decides, not the return value of create_directories, which is also false
    // when the folder already exists. An existing folder is thus a success.
    if (fs::is_directory(*full, statEc)) return true;
    log_.Error("Files: cannot create folder " + *full + (ec ? ": " + ec.message() : ""));
    return false;
}

}  // namespace engine
