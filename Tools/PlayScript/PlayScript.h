// Play scripts: game-level scripts of a headless play-through. kestu-playc compiles a ".play"
// file into the simulator's script ("at <seconds> <command> ...", Kits/Sim) and an expectation
// file; kestu-playcheck holds a run's log, TRACE lines, channel trace, WAV and saved files to
// those expectations. The ".play" format is described at the top of PlayCompiler.cpp (and in the
// README's section on the tools); the expectation file is the same expectation text with every
// name and unit resolved (clips to their resource file and offset, seconds, beats and bars to
// samples), one "expect <file>:<line> ..." a line after an optional "rate <hz>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/Common/PlayMapCanvas.h"

namespace playscript
{
// The longest line either tool reads from a script or an expectation file.
constexpr size_t kMaxLineLength = 1024;

struct ManifestClip
{
    std::string name;
    std::string file;
    uint64_t offset = 0;
    uint64_t samples = 0;
    int32_t frequency = 0;
};

struct ManifestClock
{
    std::string name;
    double bpm = 0.0;
    double beatsPerBar = 0.0;
};

struct PlacePoint
{
    std::string name;
    std::string space; // "world", "screen", "viewport" or "canvas"
    // The point, or a canvas point's fractions of its element's rectangle from its bottom left.
    double x = 0.0;
    double y = 0.0;
    // A canvas point: the element, its rects from the root canvas's child down, the scaler.
    std::string element;
    std::vector<PlayMapCanvasRect> rects;
    PlayMapCanvasScaler scaler;
};

struct PlaceScene
{
    std::string name;
    bool hasCamera = false;
    // Units above and below the centre; on a view narrower than minAspect (when above 0) the
    // size grows to keep that aspect's width in view, as the game fits its camera.
    double orthographicSize = 0.0;
    double minAspect = 0.0;
    double cameraX = 0.0;
    double cameraY = 0.0;
    std::vector<PlacePoint> points;
};

// What a build's "content-manifest.json" and "playmap.json" say.
struct BuildInfo
{
    std::vector<ManifestClip> clips;
    std::vector<std::string> scenes;
    int32_t sampleRate = 0;
    std::vector<ManifestClock> clocks;
    std::vector<PlaceScene> places;
};

// Reads the two files' texts; false with a message naming the file for malformed JSON or a
// value of the wrong kind.
bool ReadManifest(const std::string& text, const std::string& fileName, BuildInfo& info, std::string& error);
bool ReadPlayMap(const std::string& text, const std::string& fileName, BuildInfo& info, std::string& error);

struct Screen
{
    double width = 0.0; // points
    double height = 0.0;
    double scale = 1.0; // pixels a point
};
// "<width>x<height>[@<scale>]" as the player's --kits-screen takes it.
bool ParseScreen(const std::string& text, Screen& screen);

// Where a place of a scene's play map lies on the screen, in points from its top-left corner:
// world points through the camera as it is fitted to the screen's aspect, canvas points where
// the canvas lays their element out for the screen's pixels.
struct ScreenPoint
{
    double x = 0.0;
    double y = 0.0;
};
ScreenPoint WorldToScreen(const PlaceScene& scene, const Screen& screen, double x, double y);
ScreenPoint CanvasToScreen(const PlacePoint& point, const Screen& screen);

struct CompileResult
{
    bool ok = false;
    std::vector<std::string> errors; // "<file>:<line>: <message>"
    std::string script;              // the simulator's script
    std::string expectations;        // the expectation file
};
CompileResult CompilePlay(const std::string& text, const std::string& fileName, const BuildInfo& info, const Screen& screen);

// A run's outputs; empty paths are inputs not given.
struct CheckInputs
{
    std::vector<std::string> logs;
    std::string trace;
    std::string wav;
    std::string filesFolder;
    std::string framesFolder; // the captures, "<name>.png"
};

struct CheckResult
{
    std::vector<std::string> lines; // "pass ..." / "FAIL ..." and the closing "N passed, N failed"
    int passed = 0;
    int failed = 0;
    // Unreadable inputs and malformed expectation files; the check did not run when not empty.
    std::vector<std::string> errors;
};
CheckResult CheckRun(const std::string& expectations, const std::string& fileName, const CheckInputs& inputs);

// Whether the glob (any run of characters for '*') occurs anywhere in the line.
bool GlobFound(const std::string& pattern, const std::string& line);
}
