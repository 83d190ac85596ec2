// FFmpeg side of the video player: demuxing, decoding, scaling to RGBA and resampling to 16-bit
// PCM. Every FFmpeg object lives inside one Reader, so a failure at any step frees what was made.
#include "engine/video/VideoDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace engine {

namespace {

// The largest picture the player takes: 4K upright or across, well past any advert.
constexpr int kMaxPictureSide = 4096;
// 9,437,184 pixels. It is checked as well as the side limit: 3840 x 2160 (8,294,400) passes either
// way up, while 4096 x 4096 keeps to the side limit but is refused here.
constexpr long long kMaxPicturePixels = 4096LL * 2304;

// av_strerror also writes a generic text for codes it does not know, so the result is usable for
// any code.
std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// One opened file and the decoder of one of its streams.
class Reader {
public:
    // Runs after a failed Open too, so any pointer may still be null; the FFmpeg free functions
    // for frame, packet and codec accept that.
    ~Reader() {
        if (sws_) sws_freeContext(sws_);
        if (swr_) swr_free(&swr_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_) avformat_close_input(&format_);
    }

    // Opens the file and the decoder of its best stream of `type`; "" on success. A file without
    // such a stream gives "no <kind> stream" (for sound that is not an error of the caller's).
    std::string Open(const std::string& path, AVMediaType type) {
        // FFmpeg's own messages go to stderr by default; ours are the ones that matter.
        av_log_set_level(AV_LOG_QUIET);
        int rc = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
        if (rc < 0) {
            // FFmpeg has already freed the context when opening fails, so the destructor must not
            // close it again.
            format_ = nullptr;
            return AvError(rc);
        }
        // Image demuxers read a still picture as a one-frame video; an advert video is not that.
        const std::string demuxer = format_->iformat->name;
        if (demuxer == "image2" || demuxer.find("_pipe") != std::string::npos)
            return "not a video file (" + demuxer + ")";
        // Reads ahead for what the header leaves out, such as size and frame rate; Info relies on
        // it. The packets read here are kept by FFmpeg and still come out of av_read_frame.
        rc = avformat_find_stream_info(format_, nullptr);
        if (rc < 0) return AvError(rc);
        const AVCodec* decoder = nullptr;
        stream_ = av_find_best_stream(format_, type, -1, -1, &decoder, 0);
        if (stream_ < 0 || !decoder) return type == AVMEDIA_TYPE_VIDEO ? "no video stream" : "no sound stream";
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_) return "out of memory";
        // Copies the stream's parameters into the decoder's context. The size check below needs
        // them, and it comes before avcodec_open2 so that an oversized picture never gets an open
        // decoder.
        rc = avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
        if (rc < 0) return AvError(rc);
        // A picture larger than any advert needs would take hundreds of megabytes per frame buffer.
        if (type == AVMEDIA_TYPE_VIDEO && (codec_->width > kMaxPictureSide || codec_->height > kMaxPictureSide ||
                                           static_cast<long long>(codec_->width) * codec_->height > kMaxPicturePixels))
            return "the picture is larger than " + std::to_string(kMaxPictureSide) + " pixels a side or " +
                   std::to_string(kMaxPicturePixels) + " pixels";
        codec_->thread_count = 1;  // one worker per video is enough for advert sizes
        rc = avcodec_open2(codec_, decoder, nullptr);
        if (rc < 0) return AvError(rc);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) return "out of memory";
        // Info hands these sizes on, and Size uses them as the output size when the caller gives
        // none, so they must be positive.
        if (type == AVMEDIA_TYPE_VIDEO && (codec_->width <= 0 || codec_->height <= 0))
            return "the video stream has no picture size";
        return {};
    }

    // Needs a successful Open. A rate or duration the file does not give is not invented:
    // frameRate becomes 0, which FrameTime checks for before dividing.
    VideoInfo Info() const {
        VideoInfo info;
        const AVStream* s = format_->streams[stream_];
        info.width = codec_->width;
        info.height = codec_->height;
        AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        // Stream durations count time_base ticks: 450000 ticks of 1/90000 s are 5 s. The
        // container's duration, the fallback, counts microseconds.
        if (s->duration > 0) info.duration = static_cast<double>(s->duration) * av_q2d(s->time_base);
        else if (format_->duration > 0) info.duration = static_cast<double>(format_->duration) / AV_TIME_BASE;
        return info;
    }

    // The next decoded frame of the stream into frame_; false at the end (error_ set when the
    // data stopped making sense before the end).
    bool NextFrame() {
        // The decoder is asked for a frame before it is fed, because one packet may yield no frame
        // or several. Only EAGAIN, its request for more input, leads on to reading a packet.
        for (;;) {
            int rc = avcodec_receive_frame(codec_, frame_);
            if (rc == 0) return true;
            if (rc == AVERROR_EOF) return false;
            if (rc != AVERROR(EAGAIN)) {
                error_ = AvError(rc);
                return false;
            }
            if (flushed_) return false;
            rc = av_read_frame(format_, packet_);
            // A read error is handled like the end of the file: the decoder is drained first, so
            // pictures it still holds for reordering are delivered before NextFrame returns false.
            if (rc < 0) {
                if (rc != AVERROR_EOF) error_ = AvError(rc);
                avcodec_send_packet(codec_, nullptr);  // drain what the decoder holds
                flushed_ = true;
                continue;
            }
            // Packets of other streams are dropped; sound is read by a second Reader with its own
            // position in the file.
            if (packet_->stream_index == stream_) {
                rc = avcodec_send_packet(codec_, packet_);
                // A damaged packet is skipped; the decoder resynchronises at the next key frame.
                if (rc < 0 && rc != AVERROR(EAGAIN)) error_ = AvError(rc);
            }
            // av_read_frame gives a new reference each time, so the packet must be released even
            // when it was not used.
            av_packet_unref(packet_);
        }
    }

    // Seconds from the start of the stream. With a start of 3000 and a time base of 1/90000, a
    // timestamp of 93000 gives 1.0. A frame without a timestamp is placed by its index instead:
    // index 50 at 25 frames a second gives 2.0.
    double FrameTime(int64_t index, double frameRate) const {
        const AVStream* s = format_->streams[stream_];
        int64_t pts = frame_->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return frameRate > 0 ? static_cast<double>(index) / frameRate : 0;
        int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        return std::max(0.0, static_cast<double>(pts - start) * av_q2d(s->time_base));
    }

    // The current picture as RGBA at width x height.
    bool Convert(int width, int height, Image* out) {
        // The context is reused while sizes and format stay the same and rebuilt when they change.
        // The source size comes from the frame, not the codec, so a change in mid-stream is
        // followed.
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                    width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) {
            error_ = "cannot convert the picture format";
            return false;
        }
        out->width = width;
        out->height = height;
        // Rows are packed with no padding, 4 bytes a pixel: 1280 x 720 takes 3,686,400 bytes. An
        // Image passed in again at the same size keeps its buffer.
        out->rgba.resize(static_cast<size_t>(width) * height * 4);
        uint8_t* dst[4] = {out->rgba.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {width * 4, 0, 0, 0};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
        return true;
    }

    // Appends the current sound frame as interleaved 16-bit samples.
    bool AppendSound(VideoSound* sound) {
        // The converter is made at the first frame. Mono stays mono, anything with more channels
        // is mixed down to stereo, and the sample rate is left alone.
        if (!swr_) {
            int channels = std::clamp(codec_->ch_layout.nb_channels, 1, 2);
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, channels);
            int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, codec_->sample_rate, &codec_->ch_layout,
                                         codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&outLayout);
            if (rc < 0 || swr_init(swr_) < 0) {
                error_ = "cannot convert the sound format";
                return false;
            }
            sound->channels = channels;
            sound->frequency = codec_->sample_rate;
        }
        // An upper bound per channel, not the exact count. The vector grows by this much, then is
        // cut back to what swr_convert wrote: in stereo, room for 1056 with 1024 written leaves
        // 2048 new values. A failed conversion adds nothing.
        const int room = swr_get_out_samples(swr_, frame_->nb_samples);
        if (room <= 0) return true;
        const size_t at = sound->samples.size();
        sound->samples.resize(at + static_cast<size_t>(room) * sound->channels);
        uint8_t* dst = reinterpret_cast<uint8_t*>(sound->samples.data() + at);
        int got = swr_convert(swr_, &dst, room, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        sound->samples.resize(at + static_cast<size_t>(std::max(got, 0)) * sound->channels);
        return true;
    }

    // May hold a text although frames were delivered, since a skipped packet sets it too.
    const std::string& error() const { return error_; }

private:
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    int stream_ = -1;
    // Set once the decoder has been told that no more input comes; after that NextFrame only
    // collects what is left.
    bool flushed_ = false;
    std::string error_;
};

// Sound longer than this is not kept (an advert is seconds long; this bounds memory).
constexpr size_t kMaxSoundSamples = size_t{48000} * 2 * 120;

// Leaves *out untouched when there is nothing to play. The limit is 11,520,000 values, two minutes
// of 48 kHz stereo or four of mono; it is tested before each append, so the last frame may run
// past it.
void ReadSound(const std::string& path, std::optional<VideoSound>* out) {
    Reader sound;
    if (!sound.Open(path, AVMEDIA_TYPE_AUDIO).empty()) return;  // no sound track: silent video
    VideoSound s;
    while (sound.NextFrame() && s.samples.size() < kMaxSoundSamples)
        if (!sound.AppendSound(&s)) break;
    if (s.channels > 0 && !s.samples.empty()) *out = std::move(s);
}

// Both sides are replaced if either is not positive: 640 x 0 gives the video's own size, not a
// scaled one.
void Size(const VideoInfo& info, int* width, int* height) {
    if (*width <= 0 || *height <= 0) {
        *width = info.width;
        *height = info.height;
    }
}

}  // namespace

// A std::thread destroyed while joinable ends the program, so the worker is joined first.
VideoDecoder::~VideoDecoder() { Stop(); }

// The old worker must be gone before the fields are reset, as it writes to them, and before
// worker_ is assigned. A capacity of 0 becomes 1, or the worker would wait for space that never
// comes.
void VideoDecoder::Start(const std::string& path, int width, int height, size_t queueFrames) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = false;
        state_ = State::Opening;
        error_.clear();
        info_ = {};
        sound_.reset();
        queue_.clear();
        capacity_ = std::max<size_t>(1, queueFrames);
        endOfStream_ = false;
    }
    worker_ = std::thread([this, path, width, height] { Run(path, width, height); });
}

// Blocks until the worker has ended. A Failed state and the error text survive, so the reason can
// still be read until the next Start.
void VideoDecoder::Stop() {
    {
        // Set under the lock, so the worker cannot miss it between testing its wait condition and
        // going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    spaceFreed_.notify_all();
    frameAdded_.notify_all();
    // Joined without holding the mutex, which the worker needs in order to finish.
    if (worker_.joinable()) worker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    sound_.reset();
    if (state_ == State::Opening || state_ == State::Ready) state_ = State::Idle;
}

// The worker's body. The Reader belongs to this thread alone; the mutex is held only to publish
// results, so callers are not held up while a picture is decoded or scaled.
void VideoDecoder::Run(std::string path, int width, int height) {
    Reader video;
    std::string why = video.Open(path, AVMEDIA_TYPE_VIDEO);
    if (!why.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = State::Failed;
        error_ = why;
        frameAdded_.notify_all();
        return;
    }
    VideoInfo info = video.Info();
    std::optional<VideoSound> sound;
    ReadSound(path, &sound);
    info.hasSound = sound.has_value();
    Size(info, &width, &height);
    {
        // Published before the first picture makes the state Ready, so a caller that sees Ready
        // also finds the info and the sound.
        std::lock_guard<std::mutex> lock(mutex_);
        info_ = info;
        sound_ = std::move(sound);
    }
    int64_t index = 0;
    for (;;) {
        bool got = video.NextFrame();
        VideoFrame frame;
        if (got) {
            frame.time = video.FrameTime(index++, info.frameRate);
            got = video.Convert(width, height, &frame.image);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!got) {
            endOfStream_ = true;
            if (index == 0) {
                state_ = State::Failed;
                error_ = video.error().empty() ? "the file holds no picture" : video.error();
            } else {
                // Pictures already queued stay playable; the error only tells why no more follow.
                if (!video.error().empty()) error_ = "decoding stopped early: " + video.error();
                if (state_ == State::Opening) state_ = State::Ready;
            }
            frameAdded_.notify_all();
            return;
        }
        // Keeps memory bounded: with a capacity of 3 the worker sleeps holding a fourth picture
        // until Pop makes room or Stop is called.
        spaceFreed_.wait(lock, [this] { return stopRequested_ || queue_.size() < capacity_; });
        if (stopRequested_) return;
        queue_.push_back(std::move(frame));
        if (state_ == State::Opening) state_ = State::Ready;
        frameAdded_.notify_all();
    }
}

VideoDecoder::State VideoDecoder::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

std::string VideoDecoder::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

VideoInfo VideoDecoder::info() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_;
}

// Moves the sound out, so it is handed over once; later calls give nullopt although
// info().hasSound stays true.
std::optional<VideoSound> VideoDecoder::TakeSound() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(sound_, std::nullopt);
}

// Lets a caller compare the next picture's time with its clock before deciding to Pop. *time is
// untouched when the queue is empty.
bool VideoDecoder::PeekTime(double* time) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    *time = queue_.front().time;
    return true;
}

// False means only that nothing is queued now; endOfStream tells a late picture from a finished
// video.
bool VideoDecoder::Pop(VideoFrame* out) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return false;
        *out = std::move(queue_.front());
        queue_.pop_front();
    }
    // Sent after the lock is released, so the woken worker can take it at once. One wake-up is
    // enough, as only the worker waits for space.
    spaceFreed_.notify_one();
    return true;
}

// Returns on a picture, the end, a failure or the timeout without saying which. Idle counts as
// well, so a decoder that was never started does not hold the caller up.
void VideoDecoder::WaitForFrame(double maxSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    frameAdded_.wait_for(lock, std::chrono::duration<double>(maxSeconds), [this] {
        return !queue_.empty() || endOfStream_ || state_ == State::Failed || state_ == State::Idle;
    });
}

size_t VideoDecoder::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

// Turns true while pictures may still be queued; playback is over only when queued() is 0 too.
bool VideoDecoder::endOfStream() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return endOfStream_;
}

// Decodes on the calling thread, without worker or queue. True means the file could be opened; a
// decoding problem after that shows only in *error, which is empty otherwise.
bool VideoDecoder::DecodeFile(const std::string& path, int width, int height,
                              const std::function<void(VideoFrame&)>& onFrame, VideoInfo* info, std::string* error,
                              VideoSound* sound) {
    Reader video;
    std::string why = video.Open(path, AVMEDIA_TYPE_VIDEO);
    if (!why.empty()) {
        if (error) *error = why;
        return false;
    }
    VideoInfo found = video.Info();
    // The sound is read, and hasSound worked out, only when the caller asks for it.
    if (sound) {
        std::optional<VideoSound> s;
        ReadSound(path, &s);
        found.hasSound = s.has_value();
        if (s) *sound = std::move(*s);
    }
    if (info) *info = found;
    Size(found, &width, &height);
    int64_t index = 0;
    // One frame is reused for every picture, so onFrame must copy or move out what it wants to
    // keep.
    VideoFrame frame;
    while (video.NextFrame()) {
        frame.time = video.FrameTime(index++, found.frameRate);
        if (!video.Convert(width, height, &frame.image)) break;
        onFrame(frame);
    }
    if (error) *error = video.error();
    return true;
}

}  // namespace engine
