// The hand-laid mixer constant the mixer suites share, and its reading.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Tests/AudioMixerConstantBuilder.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

namespace mixertest
{
using audiomixer::kNoIndex;
inline void Put32(transfertest::Bytes& bytes, uint32_t value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

inline void PutFloat(transfertest::Bytes& bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put32(bytes, bits);
}

inline void PutGUID(transfertest::Bytes& bytes, uint32_t seed)
{
    for (uint32_t w = 0; w < 4; ++w)
        Put32(bytes, seed * 16 + w);
}

inline void PutText(transfertest::Bytes& bytes, const char* text, size_t size)
{
    Put32(bytes, uint32_t(size));
    bytes.insert(bytes.end(), text, text + size);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// Groups Master (0) > Music (1, muted) and SFX (2, soloed); effects: the master's fader, a send
// on Music into a receive on SFX, and a kit lowpass (type 3) after the receive. Nine parameters:
// volumes 0-2, pitches 3-5, send level 6, lowpass cutoff 7, lowpass wet 8. Snapshot 0 holds p - 10
// for parameter p (pitches 1) and lists curve 5 for parameter 1; snapshot "Quiet" holds -80.
inline transfertest::Bytes HandLaidConstant()
{
    transfertest::Bytes b;
    Put32(b, 3);
    const uint32_t groups[3][3] = {{0xFFFFFFFFu, 0, 3}, {0, 1, 4}, {0, 2, 5}};
    const uint8_t flags[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    for (int g = 0; g < 3; ++g)
    {
        for (uint32_t word : groups[g])
            Put32(b, word);
        b.insert(b.end(), flags[g], flags[g] + 3);
        b.push_back(0);
    }
    Put32(b, 3);
    for (uint32_t g = 0; g < 3; ++g)
        PutGUID(b, 1 + g);
    Put32(b, 4);
    struct Effect
    {
        int32_t type;
        uint32_t group, send, wet, prev;
        uint8_t bypass;
        std::vector<uint32_t> parameters;
    };
    const Effect effects[4] = {{-2, 0, kNoIndex, kNoIndex, kNoIndex, 0, {}}, {-3, 1, 2, 6, kNoIndex, 0, {}},
        {-4, 2, kNoIndex, kNoIndex, kNoIndex, 0, {}}, {3, 2, kNoIndex, 8, 2, 1, {7}}};
    for (const Effect& e : effects)
    {
        Put32(b, uint32_t(e.type));
        Put32(b, e.group);
        Put32(b, e.send);
        Put32(b, e.wet);
        Put32(b, e.prev);
        b.push_back(e.bypass);
        b.insert(b.end(), 3, 0);
        Put32(b, uint32_t(e.parameters.size()));
        for (uint32_t p : e.parameters)
            Put32(b, p);
    }
    Put32(b, 4);
    for (uint32_t e = 0; e < 4; ++e)
        PutGUID(b, 10 + e);
    Put32(b, 1); // numSideChainBuffers
    Put32(b, 2);
    Put32(b, CRC32OfText("Snapshot"));
    Put32(b, 9);
    for (int p = 0; p < 9; ++p)
        PutFloat(b, p >= 3 && p <= 5 ? 1.0f : float(p) - 10.0f);
    Put32(b, 1);
    Put32(b, 5);
    Put32(b, 1);
    Put32(b, 1);
    Put32(b, CRC32OfText("Quiet"));
    Put32(b, 9);
    for (int p = 0; p < 9; ++p)
        PutFloat(b, p >= 3 && p <= 5 ? 1.0f : -80.0f);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 2);
    PutGUID(b, 20);
    PutGUID(b, 21);
    PutText(b, "Master\0Music\0SFX", 17);
    PutText(b, "Snapshot\0Quiet", 15);
    PutText(b, "", 0);
    Put32(b, 2);
    Put32(b, CRC32OfText("MusicVolume"));
    Put32(b, CRC32OfText("SFXVolume"));
    Put32(b, 2);
    Put32(b, 1);
    Put32(b, 2);
    return b;
}

// A loaded mixer asset of the layout with its group and snapshot assets; the start snapshot is the
// named one (made as an asset even when the constant lacks it), else the first.
class MixerAsset
{
public:
    explicit MixerAsset(const MixerLayout& layout, const char* name = "Mixer", const char* startSnapshot = nullptr)
    {
        mixer = ProduceObject<AudioMixer>(MemLabelIdentifier::Audio);
        mixer->SetName(name);
        for (size_t g = 0; g < layout.groups.size(); ++g)
        {
            AudioMixerGroup* group = ProduceObject<AudioMixerGroup>(MemLabelIdentifier::Audio);
            group->SetName(layout.groups[g].name);
            group->SetAudioMixer(mixer);
            group->SetGroupID(GroupGUID(uint32_t(g)));
            groups.push_back(group);
        }
        dynamic_array<PPtr<AudioMixerSnapshot>> references(MemLabelIdentifier::Audio);
        for (const MixerLayout::Snapshot& from : layout.snapshots)
            snapshots.push_back(NewSnapshot(from.name));
        if (startSnapshot != nullptr && (snapshots.empty() || std::strcmp(startSnapshot, snapshots[0]->GetName()) != 0))
            snapshots.insert(snapshots.begin(), NewSnapshot(startSnapshot));
        for (AudioMixerSnapshot* snapshot : snapshots)
            references.push_back(PPtr<AudioMixerSnapshot>(snapshot));
        if (!groups.empty())
            mixer->SetMasterGroup(groups[0]);
        mixer->SetSnapshots(references);
        mixer->CheckConsistency();
        mixer->SetConstant(BuildConstant(layout, mixer->GetConstantAllocator()));
        mixer->PostLoad(0);
    }
    ~MixerAsset()
    {
        if (mixer != nullptr)
            DestroySingleObject(mixer);
        for (AudioMixerGroup* group : groups)
            DestroySingleObject(group);
        for (AudioMixerSnapshot* snapshot : snapshots)
            DestroySingleObject(snapshot);
    }
    MixerAsset(const MixerAsset&) = delete;
    MixerAsset& operator=(const MixerAsset&) = delete;

    AudioMixerSnapshot* NewSnapshot(const char* name)
    {
        AudioMixerSnapshot* snapshot = ProduceObject<AudioMixerSnapshot>(MemLabelIdentifier::Audio);
        snapshot->SetName(name);
        snapshot->SetAudioMixer(mixer);
        return snapshot;
    }
    // Destroys the mixer now (its assets stay).
    void DestroyMixer()
    {
        DestroySingleObject(mixer);
        mixer = nullptr;
    }

    AudioMixer* mixer = nullptr;
    std::vector<AudioMixerGroup*> groups;
    std::vector<AudioMixerSnapshot*> snapshots;
};

// The runtime suites: a started audio manager writing a mono WAV (blocks mixed only by
// MixBlocks), and the shared hand-laid constant, read and checked.
class MixerRuntimeFixture : public ::testing::Test
{
protected:
    MixerRuntimeFixture()
    {
        audio.Start();
        EXPECT_EQ(FMOD_OK, kits::fmod::SetTimeSource(audio.System(), [](void*) { return 0.0; }, nullptr));
        const transfertest::Bytes bytes = HandLaidConstant();
        constant = NewRuntimeRecord<audiomixer::AudioMixerConstant>(&allocator);
        transfertest::ReadLayout(bytes, *constant, kNoTransferFlags, &allocator);
        char error[256];
        EXPECT_TRUE(audiomixer::ValidateAudioMixerConstant(*constant, error, sizeof(error))) << error;
    }
    ~MixerRuntimeFixture() override
    {
        audiomixer::AudioMixerRuntime::Destroy(runtime);
        kits::fmod::SetCallLog(false);
        audiomixer::AudioMixerConstant::Free(constant, allocator);
        for (FMOD::Sound* sound : sounds)
            sound->release();
    }

    static int Count(const std::vector<std::string>& log, const char* call) { return int(std::count(log.begin(), log.end(), call)); }
    static std::string GroupName(FMOD::ChannelGroup* group)
    {
        char name[64] = {};
        if (group != nullptr)
            group->getName(name, sizeof(name));
        return name;
    }
    static FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }

    // A mono level of frames playing on the group.
    FMOD::Channel* Play(FMOD::ChannelGroup* group, float value, size_t frames)
    {
        const std::vector<float> level(frames, value);
        const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, level.data(), level.size());
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, audio.System()->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_LOOP_OFF, &info, &sound));
        sounds.push_back(sound);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_OK, audio.System()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        EXPECT_EQ(FMOD_OK, channel->setChannelGroup(group));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        return channel;
    }

    // Closes the kit and reads the mix back.
    kits::fmod::WavData Finish()
    {
        for (FMOD::Sound* sound : sounds)
            sound->release();
        sounds.clear();
        audio.Manager().CloseFMOD();
        return kits::fmod::ReadWav(wav.c_str());
    }

    audiotest::AudioFixture audio;
    TemporaryFolder folder{"kestu-mixer-runtime"};
    std::string wav = folder / "mix.wav";
    ScopedEnvironment output{"KESTU_FMOD_OUTPUT", "wav_nrt"};
    ScopedEnvironment file{"KESTU_FMOD_WAV", wav.c_str()};
    ScopedEnvironment mono{"KESTU_FMOD_WAV_MONO", "1"};
    recordtest::CheckedAllocator allocator;
    audiomixer::AudioMixerConstant* constant = nullptr;
    audiomixer::AudioMixerRuntime* runtime = nullptr;
    std::vector<FMOD::Sound*> sounds;
};
} // namespace mixertest
