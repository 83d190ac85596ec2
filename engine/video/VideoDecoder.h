// Decoding of one local video file with FFmpeg: on Start a worker thread opens the file, decodes
// the whole sound track (advert length, kept in memory) and then decodes pictures ahead into a
// small bounded queue of RGBA frames, already scaled to the wanted size. The owner takes frames on
// its own thread; nothing here touches a World. Seeking and streaming from the network are not
// supported. DecodeFile is the same work done in one go on the caller's thread (tools, benches).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Image.h"

namespace engine {

struct VideoFrame {
    double time = 0;  // presentation time, seconds from the start of the picture track
    Image image;      // RGBA8, first row on top
};

struct VideoSound {
    int channels = 0;  // 1 or 2
    int frequency = 0;
    std::vector<int16_t> samples;  // interleaved
};

struct VideoInfo {
    int width = 0;  // of the file's pictures
    int height = 0;
    double frameRate = 0;  // frames per second as the file declares it
    double duration = 0;   // seconds; 0 when the file does not say
    bool hasSound = false;
};

class VideoDecoder {
public:
    enum class State { Idle, Opening, Ready, Failed };

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Starts decoding `path` on the worker; width/height 0 keep the file's size. A running
    // decode is stopped first. At most queueFrames decoded pictures wait at any time.
    void Start(const std::string& path, int width, int height, size_t queueFrames = 6);
    // Stops the worker and drops what it had decoded.
    void Stop();

    // Ready once the file is open, its sound decoded and its first picture (or its end) is there.
    State state() const;
    // Why the file could not be played, or why decoding ended early ("" when it did not).
    std::string error() const;
    VideoInfo info() const;
    // The decoded sound track, once, after Ready (nullopt when there is none or taken already).
    std::optional<VideoSound> TakeSound();
    // Time of the oldest waiting picture; false when none waits.
    bool PeekTime(double* time) const;
    bool Pop(VideoFrame* out);
    // Blocks up to maxSeconds until a picture waits, the stream ended or decoding failed.
    void WaitForFrame(double maxSeconds);
    size_t queued() const;  // pictures waiting
    // The worker has decoded the last picture (it may still wait in the queue).
    bool endOfStream() const;

    // Decodes every picture of a file on this thread, calling onFrame for each; false with
    // *error when the file cannot be opened. A damaged tail ends the walk with *error set.
    static bool DecodeFile(const std::string& path, int width, int height,
                           const std::function<void(VideoFrame&)>& onFrame, VideoInfo* info, std::string* error,
                           VideoSound* sound = nullptr);

private:
    void Run(std::string path, int width, int height);

    mutable std::mutex mutex_;
    std::condition_variable spaceFreed_;
    std::condition_variable frameAdded_;
    std::thread worker_;
    bool stopRequested_ = false;
    State state_ = State::Idle;
    std::string error_;
    VideoInfo info_;
    std::optional<VideoSound> sound_;
    std::deque<VideoFrame> queue_;
    size_t capacity_ = 6;
    bool endOfStream_ = false;
};

}  // namespace engine
