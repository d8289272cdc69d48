// "content-manifest.json" beside the data files: what tools outside the player (the play-script
// compiler, the run checks) need to know of a build without reading its serialized files:
//   {"clips": {"<name>": {"file", "offset", "size", "frequency", "samples", "encoding"}},
//    "scenes": [{"name", "buildIndex", "path"}],
//    "settings": {"sampleRate"},          the AudioManager's output rate (0: the device's own)
//    "clocks": {"<asset>": {"bpm", "beatsPerBar"}}}   every MusicClock asset's tempo
// Clips and clocks in name order, scenes in build-index order; the same build writes the same bytes.
//
// "playmap.json" beside it: the named places of each scene a play script may touch,
//   {"scenes": {"<scene>": {"camera": {"orthographicSize", "minAspect", "position": [x, y]},
//                           "points": {"<name>": {"world": [x, y]} | {"screen": [x, y]} | {"viewport": [u, v]}
//                                                | {"canvas": {"element", "at": [u, v], "scaler": {...}, "rects": [...]}}}}}}
// from the "playmap" entry of a scene description, which has the same form as a scene's value
// here except for canvas points. "world" is in world units, seen through the scene's orthographic
// camera (needed for world points), which shows "orthographicSize" units above and below its
// centre and, on a view narrower than "minAspect" (width over height, when given), widens to
// keep that aspect's width in view, as the game fits its camera; "screen" in points of the main
// view from its top-left corner; "viewport" in fractions of the view's width and height from its
// top-left corner. A canvas point is written {"canvas": "<path>", "at": [u, v]}: the canvas
// element at that path of the scene ("#<Scene>/<path>" for another scene's), at the fractions
// u, v of its rectangle from its bottom-left corner ([0.5, 0.5], its centre, when not given);
// the build resolves it into the element's rect transforms from the root canvas's child down to
// the element ("rects": {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot"}
// each) and the root canvas's scaler ("scaler": {"mode": 0 a fixed factor | 1 the screen's size,
// "scaleFactor", "referenceResolution": [w, h], "screenMatchMode", "matchWidthOrHeight"}). The
// play-script compiler turns each into screen points for the screen it is given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/JSONSerialize/JsonTypes.h"
#include "Tools/Common/PlayMapCanvas.h"

constexpr const char* kContentManifestFileName = "content-manifest.json";
constexpr const char* kContentPlayMapFileName = "playmap.json";

struct ContentManifestClip
{
    std::string name;
    std::string file;
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t frequency = 0;
    uint32_t samples = 0;
    bool vorbis = false;
};

struct ContentManifestScene
{
    std::string name;
    int32_t buildIndex = 0;
    std::string path;
};

struct ContentManifestClock
{
    std::string name;
    double bpm = 120.0;
    double beatsPerBar = 4.0;
};

struct ContentPlayPoint
{
    enum class Space
    {
        World,
        Screen,
        Viewport,
        Canvas,
    };
    std::string name;
    Space space = Space::Screen;
    // The point, or a canvas point's fractions of its element's rectangle.
    double x = 0.0;
    double y = 0.0;
    // A canvas point: the element's path as described, and once the build resolved it, its
    // rects from the root canvas's child down and the root canvas's scaler.
    std::string element;
    std::vector<PlayMapCanvasRect> rects;
    PlayMapCanvasScaler scaler;
};

struct ContentPlayMap
{
    bool hasCamera = false;
    double orthographicSize = 0.0;
    // 0: the camera keeps its size on every view.
    double minAspect = 0.0;
    double cameraX = 0.0;
    double cameraY = 0.0;
    std::vector<ContentPlayPoint> points;
};

struct ContentManifestPlayMap
{
    std::string scene;
    ContentPlayMap map;
};

struct ContentManifest
{
    std::vector<ContentManifestClip> clips;
    std::vector<ContentManifestScene> scenes;
    int32_t sampleRate = 0;
    std::vector<ContentManifestClock> clocks;
    // Scenes that describe a play map, in build-index order.
    std::vector<ContentManifestPlayMap> playMaps;
};

// Reads a scene description's "playmap" value into map: false, with the problem and the JSON path
// below the value where it is (".points.Start.world"), for anything but the form above (unknown
// keys, a point with no or two spaces, a number that is not finite, a camera size or minimum
// aspect not above 0, a world point without a camera). Canvas points are left for the build to
// resolve (ContentPlayMapCanvas.h).
bool ReadContentPlayMap(const JsonValue& value, ContentPlayMap& map, std::string& path, std::string& problem);

// Writes "<folder>/content-manifest.json" and "<folder>/playmap.json"; false, with an error
// logged, when it cannot.
bool WriteContentManifest(const std::string& folder, const ContentManifest& manifest);
