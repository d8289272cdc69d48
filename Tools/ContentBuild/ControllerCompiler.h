// The controller compiler: turns a controller description (JSON) into an AnimatorController's
// compiled form: the controller constant (layers, state machines with sub-state machines
// flattened into states and entry and exit selector states, transitions and conditions, blend
// trees, parameters and their defaults, masks), the name table behind every hash, the clip list
// and the behaviour ranges. The result passes ValidateControllerConstant before it is handed over.
//
// A description:
//   {"name", "multiThreaded", "clips": [names], "parameters": [{"name", "type": "float" | "int" |
//    "bool" | "trigger", "default"}], "layers": [layer]}
// A layer: {"name", "weight", "blending": "override" | "additive", "ikPass", "bodyMask": [w0, w1,
//   w2], "skeletonMask": [{"path", "weight"}], "stateMachine": machine} or, synchronized to an
//   earlier layer, {"name", ..., "syncedLayer": name, "syncedLayerAffectsTiming", "motions":
//   {"<state path>": motion}}.
// A machine: {"defaultState", "states": [state], "stateMachines": [machine with "name" and
//   "exitTransitions"], "anyStateTransitions", "entryTransitions": [{"to", "conditions"}],
//   "behaviours"}.
// A state: {"name", "tag", "speed", "speedParameter", "cycleOffset", "cycleOffsetParameter",
//   "mirror", "mirrorParameter", "timeParameter", "ikOnFeet", "writeDefaults", "loop", "motion",
//   "transitions", "behaviours": ["Script" | {"script", "fields": {field values}}]}.
// A transition: {"name", "to" (a state or machine of the same machine, or a path from the layer
//   "Sub.State") | "toExit": true, "duration", "offset", "exitTime", "hasExitTime",
//   "fixedDuration", "interruptionSource": "none" | "source" | "destination" |
//   "sourceThenDestination" | "destinationThenSource", "orderedInterruption",
//   "canTransitionToSelf", "conditions": [{"parameter", "mode": "if" | "ifNot" | "greater" |
//   "less" | "equals" | "notEqual", "threshold"}]}.
// A motion: a clip name, {"clip", "timeScale"}, or {"blendTree": "1d" | "simpleDirectional2d" |
//   "freeformDirectional2d" | "freeformCartesian2d" | "direct", "parameter", "parameterY",
//   "normalized", "children": [{"motion", "threshold", "position": [x, y], "parameter",
//   "timeScale", "cycleOffset", "mirror"}]}.
//
// Hashes are CRC-32 of the texts: parameter, layer and state names, state paths from the layer
// ("Sub.State") and full paths ("Layer.Sub.State"), machine paths, tags, transition names and
// "<source> -> <destination>" texts. Selector states get the ids 30000 + their index.
//
// A machine's behaviours are listed once and head the range of every state and machine inside it
// (outer machines first), so they receive those states' messages as one shared instance; a
// state's range then holds its own behaviours. Music
// layers (a state or machine with an InteractiveMusicState behaviour) are linted: a transition of
// non-zero duration there is a warning, because only a zero-duration transition exits the state
// left before it enters the state entered.
#pragma once
#include <string>
#include <vector>

class AnimatorController;

struct ControllerCompileOutput
{
    // "<file>: <JSON path>: <problem>".
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Where a music layer breaks the game's content rules (kestu-content-build --check): a
    // transition that takes time or waits for an exit time, a state whose behaviours do not start
    // with the layer's MusicLayerController or hold no InteractiveMusicState.
    std::vector<std::string> musicRuleProblems;
    std::string name;
    // The clip list's names and the behaviour list's script names, in list order: the references
    // themselves are left to the content builder, which fills them from clip and behaviour assets.
    std::vector<std::string> clipNames;
    std::vector<std::string> behaviourScripts;
    // Per behaviour of that list, the JSON text of its field values; empty when it gives none.
    std::vector<std::string> behaviourFields;
};

// Compiles the description into controller, which must be new (no constant): the constant is
// built in its own allocator. False, with the problems in output.errors, when the description is
// refused; the controller is then left without a constant.
bool CompileControllerText(const std::string& file, const std::string& text, AnimatorController& controller, ControllerCompileOutput& output);
bool CompileControllerFile(const std::string& path, AnimatorController& controller, ControllerCompileOutput& output);
