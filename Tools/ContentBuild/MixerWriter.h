// Audio mixers of a content description. An asset of class "AudioMixerController" is written as
// the stored AudioMixer, one AudioMixerGroup per group and one AudioMixerSnapshot, the mixer
// holding the constant the engine reads. Its "fields":
//   "groups"             [{"name", "parent", "volume", "pitch"}, ...]: the first group is the
//                        master and has no "parent"; every other group names its parent, a group
//                        listed before it. "volume" in dB, -80 (silence) to 20, 0 by default;
//                        "pitch" a positive factor, 1 by default.
//   "snapshot"           the snapshot's name, "Snapshot" by default: it holds every group's volume
//                        and pitch, and the mixer starts on it.
//   "exposedParameters"  [{"name", "group", "parameter"}, ...]: the names scripts change through
//                        AudioMixer.SetFloat, GetFloat and ClearFloat; "parameter" is the group's
//                        "volume" (by default) or "pitch".
//   any other field      a serialized field of the AudioMixer, e.g. "m_OutputGroup" (a group of
//                        a mixer described before it), "m_UpdateMode", "m_EnableSuspend",
//                        "m_SuspendThreshold".
// Each group carries its attenuation unit; the mixer's parameters are the group volumes, then the
// group pitches. The groups are assets of their own, named "<mixer>/<group>" in references
// ({"asset": "Game/Music"}), e.g. an AudioSource's "OutputAudioMixerGroup". The GUIDs follow
// from the mixer's and the groups' names: the same description always writes the same bytes.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"

class ContentReferenceResolver;
class Object;
struct TypeRecord;

constexpr const char* kMixerControllerClass = "AudioMixerController";

// The objects of the mixer asset, made through make (the mixer, its groups in order, the
// snapshot); named receives the mixer under the asset's name and each group as "<mixer>/<group>".
// The mixer's own fields resolve their references through references. False, with every problem
// reported, when the description does not fit.
bool WriteMixerAsset(const DescribedAsset& asset, const std::function<Object*(const TypeRecord*)>& make, ContentReferenceResolver& references,
    ContentDescription& report, std::vector<std::pair<std::string, Object*>>& named);
