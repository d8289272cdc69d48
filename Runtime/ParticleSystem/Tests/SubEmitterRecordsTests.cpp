#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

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
    PPtr<ParticleSystem> emitter;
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

// The module as stored: the base part, then the list of records of that version.
template<int Version>
struct StoredSubModule
{
    bool enabled = true;
    dynamic_array<StoredSubEmitterData<Version>> subEmitters{MemLabelIdentifier::Particles};
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.SetVersion(2);
        transfer.Transfer(subEmitters, "subEmitters");
    }
};

template<int Version>
StoredSubModule<Version> TwoStoredRecords()
{
    StoredSubModule<Version> stored;
    StoredSubEmitterData<Version> record;
    record.type = 9;
    record.properties = 31;
    record.emitProbability = 1.5f;
    stored.subEmitters.push_back(record);
    record.type = 2;
    record.emitProbability = 0.25f;
    stored.subEmitters.push_back(record);
    return stored;
}

// The tree node of the list's elements.
TypeTreeIterator ElementNode(const TypeTree& tree)
{
    const TypeTreeIterator list = transfertest::FindChild(tree.Root(), "subEmitters");
    return transfertest::FindChild(transfertest::FindChild(list, "Array"), "data");
}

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
// Records of the running version are read in place one after another; older ones one by one
// through the conversion; elements the stored list names otherwise keep the resize's defaults.
TEST(SubEmitterRecords, TheStoredListReadsByEachPath)
{
    const struct
    {
        const char* what;
        bool renameElements;
        int32_t properties;
    } cases[] = {
        {"same version, in place", false, 31},
        {"version 1, one by one", false, 7},
        {"elements not found", true, 0},
    };
    for (const auto& c : cases)
    {
        TypeTree tree(MemLabelIdentifier::TypeTree);
        transfertest::Bytes bytes;
        if (c.properties == 7)
        {
            StoredSubModule<1> stored = TwoStoredRecords<1>();
            bytes = transfertest::WriteWithTree(stored, tree);
        }
        else
        {
            StoredSubModule<3> stored = TwoStoredRecords<3>();
            bytes = transfertest::WriteWithTree(stored, tree);
        }
        ASSERT_FALSE(ElementNode(tree).IsNull());
        EXPECT_EQ(24, ElementNode(tree).GetNode().m_ByteSize);
        if (c.renameElements)
            tree.SetName(ElementNode(tree), "item");
        SubModule module(kLabel);
        transfertest::ReadTolerant(tree, bytes, module);
        EXPECT_TRUE(module.enabled) << c.what;
        ASSERT_EQ(2u, module.subEmitters.size()) << c.what;
        const SubEmitterData& first = module.subEmitters[0];
        const SubEmitterData& second = module.subEmitters[1];
        EXPECT_TRUE(first.emitter.IsNull()) << c.what;
        EXPECT_EQ(c.properties, first.properties) << c.what;
        EXPECT_EQ(c.properties, second.properties) << c.what;
        EXPECT_EQ(c.renameElements ? 0 : 4, first.type) << c.what;
        EXPECT_EQ(c.renameElements ? 0 : 2, second.type) << c.what;
        EXPECT_EQ(1.0f, first.emitProbability) << c.what;
        EXPECT_EQ(c.renameElements ? 1.0f : 0.25f, second.emitProbability) << c.what;
    }

    StoredSubModule<3> none;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const transfertest::Bytes bytes = transfertest::WriteWithTree(none, tree);
    SubModule module(kLabel);
    module.subEmitters.push_back(SubEmitterData());
    transfertest::ReadTolerant(tree, bytes, module);
    EXPECT_TRUE(module.subEmitters.empty());
}

// A count that claims more records than the bytes left hold fails with a logged error and
// leaves the list empty, in both readers, without sizing the list to the claim.
TEST(SubEmitterRecords, ACountPastTheDataFailsTheRead)
{
    ByteLayout layout;
    layout.Put<uint8_t>(1).Pad(3).Put<int32_t>(0x7FFFFFFF).Pad(16);
    {
        LogCollector log(LogCollector::kQuietConsole);
        SubModule module(kLabel);
        module.subEmitters.push_back(SubEmitterData());
        transfertest::ReadLayout(layout.Bytes(), module);
        EXPECT_TRUE(module.subEmitters.empty());
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(LogTypeError, log.Entries()[0].type) << log.Entries()[0].message;
    }
    {
        StoredSubModule<3> stored = TwoStoredRecords<3>();
        TypeTree tree(MemLabelIdentifier::TypeTree);
        transfertest::Bytes bytes = transfertest::WriteWithTree(stored, tree);
        ASSERT_EQ(2, transfertest::Load<int32_t>(bytes, 4));
        const int32_t claim = 0x7FFFFFFF;
        std::memcpy(bytes.data() + 4, &claim, sizeof(claim));
        LogCollector log(LogCollector::kQuietConsole);
        SubModule module(kLabel);
        transfertest::ReadTolerant(tree, bytes, module);
        EXPECT_TRUE(module.subEmitters.empty());
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(LogTypeError, log.Entries()[0].type) << log.Entries()[0].message;
    }
}

// The reference visit stores the remapped emitters and clamps what a script or a tool left out
// of range.
TEST(SubEmitterRecords, TheReferenceVisitRemapsEmittersAndClamps)
{
    SubModule module(kLabel);
    SubEmitterData record;
    record.emitter = PPtr<ParticleSystem>(17);
    record.type = 7;
    record.emitProbability = -0.5f;
    module.subEmitters.push_back(record);
    record.emitter = PPtr<ParticleSystem>(0);
    record.type = -1;
    record.emitProbability = 3.0f;
    module.subEmitters.push_back(record);
    std::vector<int32_t> seen;
    PPtrVisitTransfer visit([](void* user, int32_t id, uint32_t) {
        static_cast<std::vector<int32_t>*>(user)->push_back(id);
        return id == 17 ? 42 : id;
    }, &seen, true);
    visit.Transfer(module, "Base");
    EXPECT_EQ((std::vector<int32_t>{17, 0}), seen);
    EXPECT_EQ(42, module.subEmitters[0].emitter.GetInstanceID());
    EXPECT_EQ(4, module.subEmitters[0].type);
    EXPECT_EQ(0.0f, module.subEmitters[0].emitProbability);
    EXPECT_EQ(0, module.subEmitters[1].type);
    EXPECT_EQ(1.0f, module.subEmitters[1].emitProbability);

    // Visiting without remapping changes no reference.
    PPtrVisitTransfer look([](void*, int32_t, uint32_t) { return 99; }, nullptr, false);
    look.Transfer(module, "Base");
    EXPECT_EQ(42, module.subEmitters[0].emitter.GetInstanceID());
}
} // namespace
} // namespace subemittertest
