#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using transfertest::ByteLayout;
using transfertest::Bytes;

namespace subemittertest
{
namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;

// A stored record of an older version, as the content builder's writer lays it out.
template<int Version>
struct StoredSubEmitterData
{
    PPtr<Object> emitter;
    int32_t type = 0;
    int32_t properties = 0;
    float emitProbability = 1.0f;
    static const char* GetTypeString() { return "SubEmitterData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        transfer.Transfer(emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
        transfer.Transfer(emitProbability, "emitProbability");
    }
};

template<class Stored>
SubEmitterData ReadStored(Stored& stored)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);
    SubEmitterData record;
    transfertest::ReadTolerant(tree, bytes, record);
    return record;
}

TEST(SubEmitterRecords, OlderVersionsDropTheInheritBitsTheyPredate)
{
    StoredSubEmitterData<1> first;
    first.properties = 31;
    first.type = 9;
    first.emitProbability = 1.5f;
    const SubEmitterData a = ReadStored(first);
    EXPECT_EQ(7, a.properties);
    EXPECT_EQ(4, a.type);
    EXPECT_EQ(1.0f, a.emitProbability);

    StoredSubEmitterData<2> second;
    second.properties = 31;
    second.type = -3;
    EXPECT_EQ(15, ReadStored(second).properties);
    EXPECT_EQ(0, ReadStored(second).type);

    StoredSubEmitterData<3> current;
    current.properties = 31;
    EXPECT_EQ(31, ReadStored(current).properties);
}

TEST(SubEmitterRecords, TheLayoutReadsRecordsLaidOutByHandAndClampsThem)
{
    // enabled, two records (null reference, type, properties, probability), an empty list after.
    ByteLayout layout;
    layout.Put<uint8_t>(1).Pad(3).Put<int32_t>(2);
    layout.Put<int32_t>(0).Put<int64_t>(0).Put<int32_t>(9).Put<int32_t>(31).Put(1.5f);
    layout.Put<int32_t>(0).Put<int64_t>(0).Put<int32_t>(-3).Put<int32_t>(16).Put(0.25f);
    SubModule module(kLabel);
    EXPECT_EQ(layout.Bytes().size(), transfertest::ReadLayout(layout.Bytes(), module));
    EXPECT_TRUE(module.enabled);
    ASSERT_EQ(2u, module.subEmitters.size());
    EXPECT_EQ(4, module.subEmitters[0].type);
    // No version rules in the layout form.
    EXPECT_EQ(31, module.subEmitters[0].properties);
    EXPECT_EQ(1.0f, module.subEmitters[0].emitProbability);
    EXPECT_EQ(0, module.subEmitters[1].type);
    EXPECT_EQ(16, module.subEmitters[1].properties);
    EXPECT_EQ(0.25f, module.subEmitters[1].emitProbability);
    EXPECT_TRUE(module.subEmitters[1].emitter.IsNull());

    ByteLayout empty;
    empty.Put<uint8_t>(0).Pad(3).Put<int32_t>(0);
    EXPECT_EQ(empty.Bytes().size(), transfertest::ReadLayout(empty.Bytes(), module));
    EXPECT_TRUE(module.subEmitters.empty());
}
} // namespace
} // namespace subemittertest
