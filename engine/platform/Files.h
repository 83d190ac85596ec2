// Files under the application's persistent data folder. Paths are either absolute paths inside
// the root (the usual root + "/" + name form) or relative to it; a path that leaves the root is
// refused with a log line. The check is on the path's text: symbolic links are not followed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Logger;

// One entry of a folder listing.
struct FileEntry {
    std::string name;  // the entry's own name, no folder part
    bool folder = false;
    uint64_t bytes = 0;         // 0 for folders
    int64_t modifiedNanos = 0;  // last change, nanoseconds of the file clock; for ordering only
};

// The persistent data folder of an application: $XDG_DATA_HOME/<appId>, or
// $HOME/.local/share/<appId> when XDG_DATA_HOME is unset or not absolute.
std::string DefaultDataFolder(const std::string& appId);

class Files {
public:
    // Creates the root folder (and its parents) when missing; a root that cannot be created is
    // logged and every later write fails.
    Files(std::string root, Logger& log);

    // Absolute, normalised, without a trailing separator.
    const std::string& Root() const { return root_; }

    // The absolute path a caller's path stands for, or nullopt (with a log line) when it
    // escapes the root or is empty.
    std::optional<std::string> Resolve(std::string_view path) const;

    bool Exists(std::string_view path) const;  // file or folder
    bool IsFolder(std::string_view path) const;
    // Removes a file or an empty folder; false when nothing was there or it could not go.
    bool Delete(std::string_view path);
    // Writes all bytes to a temporary file beside the target, then renames it over the target,
    // so readers see the old or the new content, never a part. The folder must exist.
    bool WriteBytes(std::string_view path, const std::vector<uint8_t>& bytes);
    bool WriteText(std::string_view path, std::string_view text);
    std::optional<std::vector<uint8_t>> ReadBytes(std::string_view path) const;
    std::optional<std::string> ReadText(std::string_view path) const;
    // Creates the folder and any missing parents; true when it exists afterwards.
    bool CreateFolder(std::string_view path);
    // The entries of a folder, sorted by name; empty when the folder does not exist (no log
    // line: an absent folder is an ordinary state) or cannot be read (logged).
    std::vector<FileEntry> List(std::string_view folder) const;

private:
    bool WriteData(std::string_view path, const void* data, size_t size);

    std::string root_;
    Logger& log_;
};

}  // namespace engine
