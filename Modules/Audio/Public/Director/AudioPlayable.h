// Audio in playable graphs: an audio playable owns a kit channel group that the sounds of its
// branch of the graph play through, and an audio playable output connects a graph to the audio
// system. Every audio playable output links itself into the audio manager's list while it lives;
// when the kit closes, the manager releases each output's resources: the walk of the graph behind
// it releases the channel groups of the audio playables it finds.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Utilities/LinkedList.h"

class AudioPlayable : public Playable
{
public:
    // Audio playables feed audio outputs (output kind 1).
    static constexpr int32_t kAudioOutputKind = 1;

    AudioPlayable();

    // The playable's own clean-up at kit shutdown, before its inputs are walked; system is null
    // while no audio system runs.
    virtual void Cleanup(FMOD::System* system);

    FMOD::ChannelGroup* GetChannelGroup() const { return m_ChannelGroup; }
    bool OwnsChannelGroup() const { return m_OwnsChannelGroup; }
    // owned: the playable releases the group at kit shutdown.
    void SetChannelGroup(FMOD::ChannelGroup* group, bool owned)
    {
        m_ChannelGroup = group;
        m_OwnsChannelGroup = owned;
    }

private:
    FMOD::ChannelGroup* m_ChannelGroup;
    bool m_OwnsChannelGroup;
};

class AudioPlayableOutput : public PlayableOutput
{
public:
    // Joins the audio manager's list of playable outputs (when there is a manager).
    explicit AudioPlayableOutput(uint32_t nameHash);
    ~AudioPlayableOutput() override;

    static constexpr const char* kSourceFile = "Modules/Audio/Public/Director/AudioPlayable";

    // Leaves the manager's list: the graph is releasing the output.
    void OnDestroy() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsScriptClass(ScriptingClassPtr klass) const override;
    int32_t GetAcceptedPlayableKind() const override { return AudioPlayable::kAudioOutputKind; }
    // The audio side evaluates nothing in the director's lists.
    void GetEvaluationCallbacks(dynamic_array<DirectorHookRequest>&) const override {}
    void OnSourceChanged() override {}

    // Kit shutdown: walks the graph from the output's source and releases the channel groups of
    // the audio playables on the way, then marks the output released. An output without a source
    // is left as it is.
    static void ReleaseResources(AudioPlayableOutput& output);

    bool AreResourcesReleased() const { return m_ResourcesReleased; }
    ListNode<AudioPlayableOutput>& GetManagerNode() { return m_ManagerNode; }

private:
    ListNode<AudioPlayableOutput> m_ManagerNode;
    bool m_ResourcesReleased;
};
