// Writes the house adverts' test media: short MP4 videos (H.264, or MPEG-4 part 2 when the
// FFmpeg build has no libx264, with an AAC tone) made of solid colour spans at known times, and
// solid PNG images. Used by the genmedia tool, the tests and the benchmarks; deterministic for
// one FFmpeg build. Not a general encoder: fixed quality, one picture and one sound stream.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// `seconds` of one colour; spans follow each other from time 0.
struct ColourSpan {
    double seconds = 1;
    Rgb colour;
};

struct VideoPlan {
    int width = 180;  // 9:16, the adverts' own ratio
    int height = 320;
    int fps = 15;
    std::vector<ColourSpan> spans;
    double toneHz = 440;  // 0: no sound stream
    int sampleRate = 44100;
    bool progressBar = true;  // a white bar along the bottom tenth that grows with the time
};

// The colour the spans give at time t (the last span's after the end).
Rgb ColourAt(const VideoPlan& plan, double t);
double Duration(const VideoPlan& plan);

// false with *error when the file cannot be written.
bool WriteVideo(const std::string& path, const VideoPlan& plan, std::string* error);
// A width x height PNG of one colour with a one-pixel white frame.
bool WriteImage(const std::string& path, int width, int height, Rgb colour, std::string* error);

// The committed media of the services stand-in (server/data/media), by path below media/.
struct VideoItem {
    std::string path;
    VideoPlan plan;
};
struct ImageItem {
    std::string path;
    int width = 0, height = 0;
    Rgb colour;
};
const std::vector<VideoItem>& CatalogueVideos();
const std::vector<ImageItem>& CatalogueImages();

}  // namespace mediagen
