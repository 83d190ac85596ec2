// Encoding side of the media generator, on libavformat/libavcodec/libswscale. Pictures are
// drawn as RGB and converted with swscale, so decoding with the inverse conversion gives the
// colours back within a few steps of rounding.
#include "tools/MediaGen.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fstream>

#include "engine/platform/Image.h"

namespace mediagen {

namespace {

// Encodes a VideoPlan into an MP4 file and paints framed PNG images. WriteVideo opens the
// encoders, copies their parameters into streams, writes the header, then draws pictures and
// computes tone samples in time order, passing each frame to Encode, which moves finished packets
// to the muxer. Both encoders are drained before the trailer is written. Output owns the FFmpeg
// objects throughout, so an early return at any stage releases them. The two catalogues supply
// fixed plans and images to callers.
std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Members start null and FFmpeg's free functions accept null, so the destructor works after a
// failure at any point of the setup.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    // The streams belong to the format context and go with it, so the destructor does not free
    // them separately.
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* rgb = nullptr;
    AVFrame* samples = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    // Set only once avio_open has succeeded. The file must be closed before the context that holds
    // its handle is freed.
    bool opened = false;
    ~Output() {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&samples);
        av_frame_free(&rgb);
        av_frame_free(&frame);
        avcodec_free_context(&sound);
        avcodec_free_context(&video);
        if (format) {
            if (opened) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Sends one frame (or the end, for nullptr) and writes the packets that come out.
int Encode(Output& out, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    // The previous call emptied the encoder until it asked for input, so there is room for this
    // frame. A null frame starts draining, and the loop then runs until the encoder reports its
    // end.
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) return rc;
    for (;;) {
        rc = avcodec_receive_packet(codec, out.packet);
        // Both codes are normal ends: the encoder wants another frame, or it is fully drained. One
        // frame may yield no packet or several.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
        if (rc < 0) return rc;
        // Without a duration the muxer gives the last picture none, and the file comes out one
        // picture short.
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && out.packet->duration == 0) out.packet->duration = 1;
        // Writing the header may change the stream's time base, so times are converted here, after
        // the duration is set. With 15 pictures a second and a stream base of 1/15360, picture 3
        // becomes 3072.
        av_packet_rescale_ts(out.packet, codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the same one can
        // be filled on the next turn.
        rc = av_interleaved_write_frame(out.format, out.packet);
        if (rc < 0) return rc;
    }
}

void DrawPicture(const VideoPlan& plan, double t, AVFrame* rgb) {
    const Rgb c = ColourAt(plan, t);
    const double total = Duration(plan);
    // For a height of 320 the bar covers rows 288 to 319. The division rounds down, so pictures
    // under ten rows high get no bar.
    const int barTop = plan.height - plan.height / 10;
    // With a width of 180 and three seconds in total, 1.5 seconds gives 90 white columns. The test
    // on total avoids a division by zero for a plan without spans.
    const int barEnd = total > 0 ? static_cast<int>(plan.width * std::min(1.0, t / total)) : 0;
    for (int y = 0; y < plan.height; ++y) {
        // Rows are linesize bytes apart, which can be more than 3 * width because of alignment
        // padding.
        uint8_t* row = rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0];
        for (int x = 0; x < plan.width; ++x) {
            const bool bar = plan.progressBar && y >= barTop && x < barEnd;
            row[3 * x + 0] = bar ? 255 : c.r;
            row[3 * x + 1] = bar ? 255 : c.g;
            row[3 * x + 2] = bar ? 255 : c.b;
        }
    }
}

}  // namespace

double Duration(const VideoPlan& plan) {
    double total = 0;
    for (const auto& s : plan.spans) total += s.seconds;
    return total;
}

Rgb ColourAt(const VideoPlan& plan, double t) {
    double start = 0;
    for (const auto& s : plan.spans) {
        // Spans include their start and exclude their end: with spans of one second, t = 1 already
        // gives the second colour.
        if (t < start + s.seconds) return s.colour;
        start += s.seconds;
    }
    // Reached at or after the end; a plan without spans gives black.
    return plan.spans.empty() ? Rgb{} : plan.spans.back().colour;
}

// The file is opened only after the encoders are ready, so a missing encoder leaves an existing
// file at that path untouched. `error` may be null.
bool WriteVideo(const std::string& path, const VideoPlan& plan, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // YUV 4:2:0 stores one colour sample for each block of 2 x 2 pixels, hence the even sizes.
    if (plan.width <= 0 || plan.height <= 0 || plan.width % 2 || plan.height % 2 || plan.fps <= 0)
        return fail("the picture size must be even and positive, the frame rate positive");
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are noise here
    Output out;
    int rc = avformat_alloc_output_context2(&out.format, nullptr, "mp4", path.c_str());
    if (rc < 0 || !out.format) return fail("mp4 muxer: " + AvError(rc));

    const AVCodec* videoCodec = avcodec_find_encoder_by_name("libx264");
    if (!videoCodec) videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!videoCodec) return fail("no H.264 or MPEG-4 encoder in this FFmpeg");
    out.video = avcodec_alloc_context3(videoCodec);
    out.video->width = plan.width;
    out.video->height = plan.height;
    // One tick is one picture, so the loop below can use the picture index as the timestamp.
    out.video->time_base = AVRational{1, plan.fps};
    out.video->framerate = AVRational{plan.fps, 1};
    out.video->pix_fmt = AV_PIX_FMT_YUV420P;
    out.video->gop_size = plan.fps;
    out.video->max_b_frames = 0;
    // The encoded bytes can depend on the thread count, so a single thread keeps them the same on
    // machines with different core counts.
    out.video->thread_count = 1;
    if (videoCodec->id == AV_CODEC_ID_H264) {
        av_opt_set(out.video->priv_data, "preset", "veryfast", 0);
        // crf asks for constant quality and needs no bit rate; the fallback encoder has no such
        // option and gets a rate instead.
        av_opt_set(out.video->priv_data, "crf", "30", 0);
    } else {
        out.video->bit_rate = 200000;
    }
    // MP4 keeps the codec's setup data in its header. The flag has to be set before the encoder is
    // opened, because opening it produces that data.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(out.video, videoCodec, nullptr);
    if (rc < 0) return fail("video encoder: " + AvError(rc));
    out.videoStream = avformat_new_stream(out.format, nullptr);
    out.videoStream->time_base = out.video->time_base;
    // Copied after opening, when the encoder's setup data exists.
    avcodec_parameters_from_context(out.videoStream->codecpar, out.video);

    if (plan.toneHz > 0) {
        const AVCodec* soundCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!soundCodec) return fail("no AAC encoder in this FFmpeg");
        out.sound = avcodec_alloc_context3(soundCodec);
        out.sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        out.sound->sample_rate = plan.sampleRate;
        av_channel_layout_default(&out.sound->ch_layout, 1);
        out.sound->bit_rate = 48000;
        out.sound->time_base = AVRational{1, plan.sampleRate};
        if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(out.sound, soundCodec, nullptr);
        if (rc < 0) return fail("sound encoder: " + AvError(rc));
        out.soundStream = avformat_new_stream(out.format, nullptr);
        out.soundStream->time_base = out.sound->time_base;
        avcodec_parameters_from_context(out.soundStream->codecpar, out.sound);
    }

    rc = avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return fail("cannot write " + path + ": " + AvError(rc));
    out.opened = true;
    rc = avformat_write_header(out.format, nullptr);
    if (rc < 0) return fail("mp4 header: " + AvError(rc));

    out.packet = av_packet_alloc();
    out.frame = av_frame_alloc();
    out.frame->format = AV_PIX_FMT_YUV420P;
    out.frame->width = plan.width;
    out.frame->height = plan.height;
    // The buffer's size follows from the format and dimensions, so these are set first.
    av_frame_get_buffer(out.frame, 0);
    out.rgb = av_frame_alloc();
    out.rgb->format = AV_PIX_FMT_RGB24;
    out.rgb->width = plan.width;
    out.rgb->height = plan.height;
    av_frame_get_buffer(out.rgb, 0);
    out.sws = sws_getContext(plan.width, plan.height, AV_PIX_FMT_RGB24, plan.width, plan.height, AV_PIX_FMT_YUV420P,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (out.sound) {
        out.samples = av_frame_alloc();
        out.samples->format = out.sound->sample_fmt;
        out.samples->sample_rate = out.sound->sample_rate;
        av_channel_layout_copy(&out.samples->ch_layout, &out.sound->ch_layout);
        // Opening the AAC encoder sets the number of samples it expects per frame; 1024 serves an
        // encoder that reports none.
        out.samples->nb_samples = out.sound->frame_size > 0 ? out.sound->frame_size : 1024;
        av_frame_get_buffer(out.samples, 0);
    }

    const double total = Duration(plan);
    // Rounding keeps a product such as 44.9999 from losing a picture. Three seconds at the default
    // rates give 45 pictures and 132300 samples.
    const int64_t pictures = static_cast<int64_t>(std::llround(total * plan.fps));
    const int64_t soundTotal = static_cast<int64_t>(std::llround(total * plan.sampleRate));
    int64_t picture = 0, sample = 0;
    const double kPi = 3.14159265358979323846;
    // Interleave by time so the muxer never holds a whole stream back.
    while (picture < pictures || (out.sound && sample < soundTotal)) {
        const double pictureTime = static_cast<double>(picture) / plan.fps;
        const double soundTime = static_cast<double>(sample) / plan.sampleRate;
        // The stream that is behind goes next, and a tie goes to the picture. With 1024 samples a
        // frame, picture 0 is followed by three sound frames, which reach 69.7 ms, and then by
        // picture 1 at 66.7 ms.
        if (picture < pictures && (!out.sound || sample >= soundTotal || pictureTime <= soundTime)) {
            // The encoder may still hold a reference to the last picture's buffer, and drawing
            // into it would alter that picture.
            av_frame_make_writable(out.frame);
            DrawPicture(plan, pictureTime, out.rgb);
            sws_scale(out.sws, out.rgb->data, out.rgb->linesize, 0, plan.height, out.frame->data, out.frame->linesize);
            out.frame->pts = picture++;
            rc = Encode(out, out.video, out.videoStream, out.frame);
        } else {
            av_frame_make_writable(out.samples);
            float* s = reinterpret_cast<float*>(out.samples->data[0]);
            for (int i = 0; i < out.samples->nb_samples; ++i) {
                const int64_t n = sample + i;
                // The phase comes from the absolute sample index, so the tone runs on without a
                // jump between frames. Beyond the end the frame is filled with silence: of 132300
                // samples, the 130th frame of 1024 holds 204 and then 820 zeros.
                s[i] = n < soundTotal ? static_cast<float>(0.25 * std::sin(2 * kPi * plan.toneHz * n / plan.sampleRate))
                                      : 0.f;
            }
            out.samples->pts = sample;
            sample += out.samples->nb_samples;
            rc = Encode(out, out.sound, out.soundStream, out.samples);
        }
        if (rc < 0) return fail("encoding: " + AvError(rc));
    }
    // Encoders may keep frames back, so both are emptied first; packets written after the trailer
    // would be missing from the MP4's index.
    if ((rc = Encode(out, out.video, out.videoStream, nullptr)) < 0) return fail("encoding: " + AvError(rc));
    if (out.sound && (rc = Encode(out, out.sound, out.soundStream, nullptr)) < 0)
        return fail("encoding: " + AvError(rc));
    rc = av_write_trailer(out.format);
    if (rc < 0) return fail("mp4 trailer: " + AvError(rc));
    return true;
}

const std::vector<VideoItem>& CatalogueVideos() {
    auto video = [](std::string path, Rgb a, Rgb b, Rgb c, double hz) {
        VideoPlan s;
        // Three spans of one second each; size, frame rate and bar keep the defaults of VideoPlan.
        s.spans = {{1, a}, {1, b}, {1, c}};
        s.toneHz = hz;
        return VideoItem{std::move(path), s};
    };
    static const std::vector<VideoItem> items = {
        video("video/spring.mp4", {220, 30, 30}, {30, 200, 60}, {40, 60, 220}, 440),
        video("video/summer.mp4", {240, 220, 40}, {40, 210, 220}, {210, 50, 200}, 523.25),
        video("video/autumn.mp4", {240, 140, 30}, {120, 60, 160}, {230, 230, 230}, 659.25),
    };
    return items;
}

const std::vector<ImageItem>& CatalogueImages() {
    // Each banner has the first colour of the video of the same season, and each gecis image has
    // the second.
    static const std::vector<ImageItem> items = {
        {"banner/banner_spring.png", 320, 50, {220, 30, 30}},  {"banner/banner_summer.png", 320, 50, {240, 220, 40}},
        {"banner/banner_autumn.png", 320, 50, {240, 140, 30}}, {"gecis/gecis_spring.png", 180, 320, {30, 200, 60}},
        {"gecis/gecis_summer.png", 180, 320, {40, 210, 220}},  {"gecis/gecis_autumn.png", 180, 320, {120, 60, 160}},
    };
    return items;
}

bool WriteImage(const std::string& path, int width, int height, Rgb colour, std::string* error) {
    engine::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            p[0] = edge ? 255 : colour.r;
            p[1] = edge ? 255 : colour.g;
            p[2] = edge ? 255 : colour.b;
            p[3] = 255;
        }
    const std::string png = engine::EncodePng(image);
    std::ofstream f(path, std::ios::binary);
    // A stream that failed to open also fails on writing, so one test covers both. An empty PNG
    // counts as an encoding failure and is not written.
    if (png.empty() || !(f << png)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace mediagen
