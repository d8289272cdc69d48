// Finding shaders by name: several of one name and the hidden ones, the old names, and the
// stored form laid out by hand (the first name of an ID kept, the block skipped unless preloaded).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

using namespace shadertest;

namespace
{
// Made and destroyed with the test.
template<class T>
class Owned
{
public:
    Owned() : m_Object(ProduceObject<T>(MemLabelIdentifier::Shader)) {}
    ~Owned() { DestroySingleObject(m_Object); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* operator->() const { return m_Object; }
    T* get() const { return m_Object; }
    PPtr<T> Ptr() const { return PPtr<T>(m_Object); }

private:
    T* m_Object;
};

void PutPair(Bytes& bytes, int32_t instanceID, const std::string& name)
{
    PutReference(bytes, instanceID);
    PutText(bytes, name);
}
} // namespace

TEST(ScriptMapper, OfOneNameTheLastWinsUnlessHiddenAndUnsaved)
{
    Owned<Shader> made1, made2;
    // Run-time instance IDs count down: order the two by ID.
    const bool ascending = made1->GetInstanceID() < made2->GetInstanceID();
    Owned<Shader>& first = ascending ? made1 : made2;
    Owned<Shader>& second = ascending ? made2 : made1;
    for (const bool hidden : {true, false})
    {
        SCOPED_TRACE(hidden);
        second->SetHideFlags(hidden ? 61 : 0);
        Owned<ScriptMapper> mapper;
        // Listed in the other order: the index goes by instance ID.
        mapper->AddShader(second.Ptr(), "A");
        mapper->AddShader(first.Ptr(), "A");
        EXPECT_EQ(hidden ? first.get() : second.get(), mapper->FindShader("A"));
        EXPECT_EQ(nullptr, mapper->FindShader("B"));
    }
    // A destroyed shader of the name is passed over.
    Owned<ScriptMapper> mapper;
    Shader* gone = ProduceObject<Shader>(MemLabelIdentifier::Shader);
    mapper->AddShader(first.Ptr(), "A");
    mapper->AddShader(PPtr<Shader>(gone), "A");
    DestroySingleObject(gone);
    EXPECT_EQ(first.get(), mapper->FindShader("A"));
}

TEST(ScriptMapper, OldNamesFindTheirNewShaders)
{
    Owned<Shader> diffuse;
    Owned<ScriptMapper> mapper;
    mapper->AddShader(diffuse.Ptr(), "Legacy Shaders/Diffuse");
    EXPECT_EQ(diffuse.get(), mapper->FindShader("Diffuse"));
    EXPECT_EQ(diffuse.get(), mapper->FindShader(" Diffuse"));
    EXPECT_EQ(nullptr, mapper->FindShader("diffuse"));

    const struct
    {
        const char* oldName;
        const char* newName;
    } cases[] = {
        {"diffuse", nullptr},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"Legacy Shaders/Diffuse", nullptr},
    };
    for (const auto& c : cases)
    {
        const char* found = ScriptMapper::GetLegacyShaderName(c.oldName);
        EXPECT_STREQ(c.newName, found) << c.oldName;
    }
}

TEST(ScriptMapper, StoredPairsKeepTheFirstNameOfAnID)
{
    Owned<Shader> made1, made2;
    const bool ascending = made1->GetInstanceID() < made2->GetInstanceID();
    Owned<Shader>& a = ascending ? made1 : made2;
    Owned<Shader>& b = ascending ? made2 : made1;
    Bytes bytes;
    Put(bytes, 3);
    PutPair(bytes, b->GetInstanceID(), "Second/B");
    PutPair(bytes, a->GetInstanceID(), "First/A");
    PutPair(bytes, b->GetInstanceID(), "Other/B");
    bytes.push_back(0);

    Owned<ScriptMapper> mapper;
    EXPECT_EQ(bytes.size(), transfertest::ReadLayout(bytes, *mapper.get()));
    ASSERT_EQ(2u, mapper->GetShaderNames().size());
    EXPECT_EQ(a->GetInstanceID(), mapper->GetShaderNames()[0].first.GetInstanceID());
    EXPECT_STREQ("Second/B", mapper->GetShaderNames()[1].second.c_str());
    EXPECT_EQ(b.get(), mapper->FindShader("Second/B"));
    EXPECT_EQ(nullptr, mapper->FindShader("Other/B"));
    EXPECT_FALSE(mapper->GetPreloadShaders());

    // Written back in ID order, the preload byte unpadded.
    Bytes expected;
    Put(expected, 2);
    PutPair(expected, a->GetInstanceID(), "First/A");
    PutPair(expected, b->GetInstanceID(), "Second/B");
    expected.push_back(0);
    EXPECT_EQ(expected, transfertest::Write(*mapper.get()));
}

TEST(ScriptMapper, TheSkipFlagLeavesTheShadersUnlessPreloaded)
{
    Owned<Shader> a;
    Owned<ScriptMapper> mapper;
    mapper->AddShader(a.Ptr(), "Kept");

    // Only the preload byte is there to read.
    EXPECT_EQ(1u, transfertest::ReadLayout(Bytes{1}, *mapper.get(), kTransferSkipShadersUnlessPreloaded));
    EXPECT_TRUE(mapper->GetPreloadShaders());
    EXPECT_EQ(a.get(), mapper->FindShader("Kept"));

    // Preloaded: the block is read, and replaces the list.
    Bytes bytes;
    Put(bytes, 1);
    PutPair(bytes, a->GetInstanceID(), "Renamed");
    bytes.push_back(0);
    EXPECT_EQ(bytes.size(), transfertest::ReadLayout(bytes, *mapper.get(), kTransferSkipShadersUnlessPreloaded));
    EXPECT_EQ(nullptr, mapper->FindShader("Kept"));
    EXPECT_EQ(a.get(), mapper->FindShader("Renamed"));
    EXPECT_FALSE(mapper->GetPreloadShaders());
    EXPECT_EQ(Bytes{0}, transfertest::Write(*mapper.get(), kTransferSkipShadersUnlessPreloaded));
}

TEST(ScriptMapper, ShadersByNameForBakedAndUnbakedSources)
{
    Owned<Shader> legacy, other;
    legacy->SetName("Legacy Shaders/VertexLit");
    other->SetName("Other");
    Owned<ScriptMapper> mapper;
    mapper->AddShader(legacy.Ptr(), "Legacy Shaders/VertexLit");
    Object* previous = GetManagerPtrFromContext(kScriptMapper);
    SetManagerPtrInContext(kScriptMapper, mapper.get());

    // Baked: only the dependencies count, by name or new name; they stay as they are.
    dynamic_array<PPtr<Shader>> dependencies(MemLabelIdentifier::Shader);
    dependencies.push_back(other.Ptr());
    dependencies.push_back(legacy.Ptr());
    EXPECT_EQ(legacy.get(), FindShaderByName("VertexLit", dependencies, true));
    EXPECT_EQ(other.get(), FindShaderByName("Other", dependencies, true));
    EXPECT_EQ(nullptr, FindShaderByName("Missing", dependencies, true));
    EXPECT_EQ(2u, dependencies.size());

    // Not baked: the mapper finds it and it joins the dependencies once.
    dynamic_array<PPtr<Shader>> found(MemLabelIdentifier::Shader);
    EXPECT_EQ(legacy.get(), FindShaderByName(" VertexLit", found, false));
    EXPECT_EQ(legacy.get(), FindShaderByName("VertexLit", found, false));
    EXPECT_EQ(nullptr, FindShaderByName("Other", found, false));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(legacy->GetInstanceID(), found[0].GetInstanceID());
    SetManagerPtrInContext(kScriptMapper, previous);
}

namespace
{
struct Remap
{
    int32_t from, to;
    std::vector<int32_t> seen;
};

int32_t RemapShader(void* userData, int32_t instanceID, uint32_t)
{
    Remap& remap = *static_cast<Remap*>(userData);
    remap.seen.push_back(instanceID);
    return instanceID == remap.from ? remap.to : instanceID;
}
} // namespace

TEST(ScriptMapper, TheReferenceVisitorSeesAndRemapsEveryShader)
{
    Owned<Shader> a, b, replacement;
    Owned<ScriptMapper> mapper;
    mapper->AddShader(a.Ptr(), "A");
    mapper->AddShader(b.Ptr(), "B");
    Remap remap{a->GetInstanceID(), replacement->GetInstanceID(), {}};
    PPtrVisitTransfer visit(&RemapShader, &remap, true);
    visit.Transfer(*mapper.get(), "Base");
    EXPECT_EQ(2u, remap.seen.size());
    EXPECT_EQ(replacement.get(), mapper->FindShader("A"));
    EXPECT_EQ(b.get(), mapper->FindShader("B"));

    // Skipped with the shaders unless preloaded.
    remap.seen.clear();
    PPtrVisitTransfer skipping(&RemapShader, &remap, false, kTransferSkipShadersUnlessPreloaded);
    skipping.Transfer(*mapper.get(), "Base");
    EXPECT_TRUE(remap.seen.empty());
}
