#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// One visited playable of the clean-up walk.
struct AudioCleanupVisit
{
    Playable* playable;
    FMOD::System* system;
    // The output port through which the parent reached the playable; -1 at the root.
    int32_t port;
};

// The port of child's output that feeds parent through the input, or -1 when child has at most
// one output.
int32_t PortTowards(const Playable& child, const Playable& parent, const PlayableInput& input)
{
    const int32_t count = child.GetOutputCount();
    if (count <= 1)
        return -1;
    // Two inputs fed by two outputs of one child each follow their own port.
    if (input.sourceOutputPort >= 0 && input.sourceOutputPort < count && child.GetOutput(input.sourceOutputPort) == &parent)
        return input.sourceOutputPort;
    for (int32_t port = 0; port < count; ++port)
        if (child.GetOutput(port) == &parent)
            return port;
    return -1;
}

void VisitForCleanup(const AudioCleanupVisit& visit, int32_t depth);

void VisitInput(const AudioCleanupVisit& visit, int32_t index, int32_t depth)
{
    const PlayableInput& input = visit.playable->GetInput(index);
    if (input.source == nullptr)
        return;
    VisitForCleanup(AudioCleanupVisit{input.source, visit.system, PortTowards(*input.source, *visit.playable, input)}, depth + 1);
}

void VisitForCleanup(const AudioCleanupVisit& visit, int32_t depth)
{
    Playable& playable = *visit.playable;
    if (depth >= PlayableGraph::kMaxTraversalDepth)
    {
        ErrorStringMsg("A PlayableGraph is nested deeper than %d playables; the audio playables below keep their channel groups.", PlayableGraph::kMaxTraversalDepth);
        return;
    }
    // Inputs that lead back here form a cycle: the walk stops at the second arrival.
    PlayableVisitScope scope(playable);
    if (!scope.Entered())
        return;
    AudioPlayable* audio = playable.GetOutputKind() == AudioPlayable::kAudioOutputKind ? static_cast<AudioPlayable*>(&playable) : nullptr;
    if (audio != nullptr)
        audio->Cleanup(visit.system);
    if (playable.HasFlag(Playable::kPassthrough))
    {
        if (visit.port >= 0 && visit.port < playable.GetInputCount())
            VisitInput(visit, visit.port, depth);
    }
    else
    {
        for (int32_t i = 0; i < playable.GetInputCount(); ++i)
            VisitInput(visit, i, depth);
    }
    if (audio == nullptr)
        return;
    if (visit.system != nullptr && audio->OwnsChannelGroup() && audio->GetChannelGroup() != nullptr)
        CheckFMODCall(audio->GetChannelGroup()->release(), AudioPlayableOutput::kSourceFile, __LINE__, "curr->m_ChannelGroup->release()");
    audio->SetChannelGroup(nullptr, false);
}
} // namespace

AudioPlayable::AudioPlayable() : Playable(kAudioOutputKind), m_ChannelGroup(nullptr), m_OwnsChannelGroup(false)
{
}

void AudioPlayable::Cleanup(FMOD::System*)
{
}

AudioPlayableOutput::AudioPlayableOutput(uint32_t nameHash) : PlayableOutput(nameHash), m_ManagerNode(this), m_ResourcesReleased(false)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddPlayableOutput(*this);
}

AudioPlayableOutput::~AudioPlayableOutput()
{
    m_ManagerNode.Unlink();
}

void AudioPlayableOutput::OnDestroy()
{
    m_ManagerNode.Unlink();
}

ScriptingClassPtr AudioPlayableOutput::GetScriptClass() const
{
    return GetAudioScriptingClasses().audioPlayableOutput;
}

bool AudioPlayableOutput::IsScriptClass(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetScriptClass()) || PlayableOutput::IsScriptClass(klass);
}

void AudioPlayableOutput::ReleaseResources(AudioPlayableOutput& output)
{
    Playable* source = output.GetSourcePlayable();
    if (source == nullptr)
        return;
    const AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    source->SetFlag(Playable::kPassthrough, false);
    VisitForCleanup(AudioCleanupVisit{source, system, -1}, 0);
    output.m_ResourcesReleased = true;
}
