// The clip writer: turns a clip description (JSON) into an AnimationClip with its curves, settings
// and events, and builds its run-time form with the clip's own BuildMuscleClip, so a written clip
// plays exactly as the same clip built in memory. The run-time form passes
// ValidateClipRuntimeForm before the clip is handed over.
//
// A description:
//   {"name", "settings": {...}, "curves": [curve], "events": [event]}
// Settings: "sampleRate" (above 0; 60), "legacy", "compressed" (rotation curves stored packed),
//   "highQuality", and the clip settings "startTime", "stopTime" (both default to the range of the
//   curves and events), "orientationOffsetY", "level", "cycleOffset", "loopTime", "loopBlend",
//   "loopBlendOrientation", "loopBlendPositionY", "loopBlendPositionXZ",
//   "keepOriginalOrientation", "keepOriginalPositionY", "keepOriginalPositionXZ",
//   "heightFromFeet", "mirror".
// A curve: {"type": "position" | "rotation" | "euler" | "scale" | "float" | "pptr", "path",
//   "keys": [key]}; float and pptr curves also name "class" (a class name), "attribute" and
//   optionally "script" (a reference). Keys come in rising time order: {"time", "value",
//   "inSlope", "outSlope"} with three numbers per vector ([x, y, z]), four per rotation
//   ([x, y, z, w]) and one number for a float (slopes default to flat); a pptr key is {"time",
//   "value": reference}.
// An event: {"time", "function", "data", "float", "int", "object": reference, "messageOptions"}.
// A reference: null, or {"file": <the path the player registers>, "localID": n}. Inside a full
// build (an "AnimationClip" asset whose "clip" names the description) also "@Name", an asset
// described before the clip, and a script curve's "script" as its class name ("Namespace.Class").
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/JSONSerialize/JsonTypes.h"

class AnimationClip;

// What a clip of a full build names by text; each gives the instance ID, or 0 with the problem.
class ClipReferences
{
public:
    virtual ~ClipReferences() = default;
    virtual int32_t Asset(const JsonValue& value, std::string& problem) = 0;
    virtual int32_t Script(const std::string& className, std::string& problem) = 0;
};

struct ClipWriteOutput
{
    // "<file>: <JSON path>: <problem>".
    std::vector<std::string> errors;
    std::string name;
};

// Fills clip, which must be new (no curves), from the description and builds its run-time form.
// References are resolved through the installed persistent manager, text references through
// references (none without it). False, with the problems in output.errors, when the description
// is refused or the run-time form fails validation.
bool BuildClipFromText(const std::string& file, const std::string& text, AnimationClip& clip, ClipWriteOutput& output,
    ClipReferences* references = nullptr);
bool BuildClipFromFile(const std::string& path, AnimationClip& clip, ClipWriteOutput& output, ClipReferences* references = nullptr);

// A clip stores which custom binding serves each curve: while clips are built the animation
// module is loaded and the bound classes' custom bindings (script enabled state, rect transform
// fields, the sprite renderer's sprite, particle module values) are registered, as at engine
// start. Unload undoes only
// what load did.
void LoadClipBindings();
void UnloadClipBindings();
