// Writes small WebM clips for the media tests and the content builder: VP8 frames from libvpx's
// encoder (a frame-number pattern, or flat colours chosen per frame), an optional VP8 alpha stream in BlockAdditions, an optional Vorbis track from
// libvorbisenc, cue points per cluster, over an EBML writer of its own (independent of the
// demuxer's parser, so that writer and reader check each other).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WebMTestClip
{
    int width = 64;
    int height = 48;
    int frames = 50;
    // Frame times are index x frameMs; with a frame rate above 0, the index's time in whole
    // milliseconds (rounded) and a default duration of one frame in nanoseconds instead.
    int frameMs = 40;
    double frameRate = 0.0;
    // Not empty: frame f is the flat colour (Y, U, V) of entry f modulo the count.
    std::vector<std::array<uint8_t, 3>> flatColours;
    // A key frame (and a cluster with its cue point) every keyInterval frames.
    int keyInterval = 10;
    bool defaultDuration = true;
    // The segment's duration in milliseconds; frames x frameMs when negative.
    double durationMs = -1.0;
    // The picture size the track declares; the encoded size when negative.
    int64_t declaredWidth = -1;
    int64_t declaredHeight = -1;
    uint64_t displayWidth = 0;
    uint64_t displayHeight = 0;
    std::string videoCodec = "V_VP8";
    bool videoTrack = true;
    bool alpha = false;
    // Vorbis (mono, 8000 Hz) from a sine, or another codec id with made-up private data.
    std::string audioCodec;
    std::string language;
    // Given pictures and sound in place of the patterns: pictures(frame, planes, strides) fills
    // frame f's I420 planes (rows from the top), and a Vorbis track takes audioSamples (mono, at
    // audioRate) in place of the sine.
    std::function<void(int, uint8_t* const[3], const int[3])> pictures;
    std::vector<float> audioSamples;
    int audioRate = 8000;
    unsigned videoKilobits = 800;
};

struct WebMTestOutput
{
    std::vector<uint8_t> bytes;
    // The encoded packets in frame order (the alpha stream's when the clip has alpha).
    std::vector<std::vector<uint8_t>> packets;
    std::vector<std::vector<uint8_t>> alphaPackets;
    // The audio track's codec private data (the Vorbis headers in Xiph lacing).
    std::vector<uint8_t> audioPrivate;
    // Samples fed to the Vorbis encoder per channel.
    int64_t audioSamples = 0;
};

WebMTestOutput WriteWebMTestClip(const WebMTestClip& clip);
// Zeroes the header of frame f's block in output.bytes (its track number, time and flags: no
// valid track number starts with a zero byte). False when the frame's bytes are not found.
bool BreakWebMTestBlock(WebMTestOutput& output, int frame);
// The luma, U and V values the writer puts in frame f at (x, y) (rows from the top).
uint8_t WebMTestLuma(int frame, int x, int y);
uint8_t WebMTestAlpha(int frame, int x, int y);
