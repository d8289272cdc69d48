#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Modules/Audio/Tests/AudioMixerTestSupport.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"

// Inside the engine's namespace of the mixer: the unity build shares one scope between suites.
namespace audiomixer
{

namespace
{
class AudioMixerConstantTest : public ::testing::Test
{
protected:
    // Reads the bytes into a fresh constant; the whole stream must be taken.
    AudioMixerConstant* Read(const transfertest::Bytes& bytes)
    {
        AudioMixerConstant* constant = NewRuntimeRecord<AudioMixerConstant>(&m_Allocator);
        EXPECT_EQ(bytes.size(), transfertest::ReadLayout(bytes, *constant, kNoTransferFlags, &m_Allocator));
        return constant;
    }

    recordtest::CheckedAllocator m_Allocator;
};
} // namespace

AUDIO_TEST_ON(AudioMixerConstantTest, AudioMixerConstant, HandLaidBytesReadAndWriteBackUnchanged)
{
    const transfertest::Bytes bytes = mixertest::HandLaidConstant();
    AudioMixerConstant* c = Read(bytes);
    char error[256];
    EXPECT_TRUE(ValidateAudioMixerConstant(*c, error, sizeof(error))) << error;

    ASSERT_EQ(3u, c->groupCount);
    EXPECT_EQ(-1, c->groups[0].parentConstantIndex);
    EXPECT_EQ(0, c->groups[2].parentConstantIndex);
    EXPECT_EQ(5u, c->groups[2].pitchIndex);
    EXPECT_TRUE(c->groups[1].mute);
    EXPECT_TRUE(c->groups[2].solo && c->groups[2].bypassEffects);
    ASSERT_EQ(4u, c->effectCount);
    EXPECT_EQ(kEffectSend, c->effects[1].type);
    EXPECT_EQ(2u, c->effects[1].sendTargetEffectIndex);
    EXPECT_TRUE(c->effects[3].bypass);
    ASSERT_EQ(1u, c->effects[3].parameterCount);
    EXPECT_EQ(7u, c->effects[3].parameterIndices[0]);
    EXPECT_EQ(1u, c->numSideChainBuffers);
    EXPECT_EQ(9u, c->GetParameterCount());
    EXPECT_FLOAT_EQ(-2.0f, c->snapshots[0].values[8]);
    EXPECT_EQ(5u, c->snapshots[0].transitionTypes[0]);

    EXPECT_EQ(1, c->FindSnapshot("Quiet"));
    EXPECT_EQ(-1, c->FindSnapshot("Loud"));
    EXPECT_EQ(1, c->FindExposedParameter("SFXVolume"));
    EXPECT_EQ(-1, c->FindExposedParameter("sfxvolume"));
    EXPECT_EQ(2, c->FindGroup(GUID(48, 49, 50, 51)));
    EXPECT_EQ(-1, c->FindGroup(GUID(48, 49, 50, 0)));
    EXPECT_STREQ("SFX", c->GetGroupName(2));
    EXPECT_EQ(nullptr, c->GetGroupName(3));
    EXPECT_EQ(nullptr, c->GetPluginEffectName(0));

    EXPECT_EQ(bytes, transfertest::Write(*c));
    AudioMixerConstant::Free(c, m_Allocator);
    EXPECT_EQ(0u, m_Allocator.Live());
}

namespace
{
// A group as stored before it carried a parent.
struct ParentlessGroup
{
    uint32_t volumeIndex = 4;
    uint32_t pitchIndex = 5;
    bool mute = true;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(volumeIndex);
        TRANSFER(pitchIndex);
        TRANSFER(mute);
        TRANSFER(solo);
        TRANSFER(bypassEffects);
        transfer.Align();
    }
};
} // namespace

AUDIO_TEST_ON(AudioMixerConstantTest, AudioMixerConstant, GroupWithoutStoredParentReadsMinusOne)
{
    ParentlessGroup stored;
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    transfertest::BuildTree(stored, tree);
    // Array elements are read into fresh records: the default stands for what is not stored.
    GroupConstant fresh;
    transfertest::ReadTolerant(tree, transfertest::Write(stored), fresh);
    EXPECT_EQ(-1, fresh.parentConstantIndex);
    EXPECT_EQ(4u, fresh.volumeIndex);
    EXPECT_TRUE(fresh.mute);
}

AUDIO_TEST_ON(AudioMixerConstantTest, AudioMixerConstant, DamagedConstantIsRefusedWithItsFault)
{
    struct Case
    {
        const char* name;
        std::function<void(AudioMixerConstant&)> damage;
        const char* fault;
    };
    const Case cases[] = {
        {"group GUID count differs", [](AudioMixerConstant& c) { c.groupGUIDCount = 2; }, "3 groups but 2 group GUIDs"},
        {"exposed counts differ", [](AudioMixerConstant& c) { c.exposedParameterIndexCount = 1; }, "2 exposed names but 1 exposed indices"},
        {"transition counts differ", [](AudioMixerConstant& c) { c.snapshots[0].transitionIndexCount = 0; }, "1 transition types but 0"},
        {"effect group out of range", [](AudioMixerConstant& c) { c.effects[2].groupConstantIndex = 3; }, "effect 2 sits on group 3 of 3"},
        {"send target out of range", [](AudioMixerConstant& c) { c.effects[1].sendTargetEffectIndex = 4; }, "effect 1 sends to effect 4"},
        {"previous effect out of range", [](AudioMixerConstant& c) { c.effects[3].prevEffectIndex = 9; }, "effect 3 follows effect 9"},
        {"volume out of range", [](AudioMixerConstant& c) { c.groups[1].volumeIndex = 9; }, "the volume of group 1 names parameter 9 of 9"},
        {"effect parameter out of range", [](AudioMixerConstant& c) { c.effects[3].parameterIndices[0] = 100; }, "a parameter of effect 3"},
        {"wet level out of range", [](AudioMixerConstant& c) { c.effects[1].wetMixLevelIndex = 9; }, "the wet level of effect 1"},
        {"exposed index out of range", [](AudioMixerConstant& c) { c.exposedParameterIndices[1] = 9; }, "exposed parameter 1 names"},
        {"transition index out of range", [](AudioMixerConstant& c) { c.snapshots[0].transitionIndices[0] = 9; }, "a transition index of snapshot 0"},
        {"parent out of range", [](AudioMixerConstant& c) { c.groups[2].parentConstantIndex = 3; }, "group 2 has parent 3"},
        {"master with a parent", [](AudioMixerConstant& c) { c.groups[0].parentConstantIndex = 1; }, "group 0 has parent 1"},
        {"parent cycle", [](AudioMixerConstant& c) { c.groups[1].parentConstantIndex = 2; c.groups[2].parentConstantIndex = 1; }, "parent cycle"},
        {"too few group names", [](AudioMixerConstant& c) { c.groupNameBufferSize = 13; }, "fewer than 3 names"},
        {"snapshot with fewer values", [](AudioMixerConstant& c) { c.snapshots[1].valueCount = 8; }, "snapshot 1 holds 8 values for 9"},
        {"count without a block", [](AudioMixerConstant& c) { c.pluginEffectNameBufferSize = 5; }, "the plug-in names claims 5 entries"},
    };
    const transfertest::Bytes bytes = mixertest::HandLaidConstant();
    for (const Case& test : cases)
    {
        AudioMixerConstant* c = Read(bytes);
        test.damage(*c);
        char error[256];
        EXPECT_FALSE(ValidateAudioMixerConstant(*c, error, sizeof(error))) << test.name;
        EXPECT_NE(std::string::npos, std::string(error).find(test.fault)) << test.name << ": " << error;
        AudioMixerConstant::Free(c, m_Allocator);
    }
}

AUDIO_TEST_ON(AudioMixerConstantTest, AudioMixerConstant, EmptyConstantIsValid)
{
    AudioMixerConstant* c = Read(transfertest::Bytes(12 * 4, 0));
    char error[256];
    EXPECT_TRUE(ValidateAudioMixerConstant(*c, error, sizeof(error))) << error;
    EXPECT_EQ(0u, c->GetParameterCount());
    EXPECT_EQ(-1, c->FindSnapshot("Snapshot"));
    AudioMixerConstant::Free(c, m_Allocator);
}
} // namespace audiomixer
