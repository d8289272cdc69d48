// Controller assets as the engine loads and uses them: the AnimatorController's name table,
// post-load binding set, clip links and clean-up; the override controller's clip swapping,
// caches, messages and serialized forms; the behaviour range lookup.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/ContentBuild/Tests/ControllerFiles.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
// What the users (nodes owned by clips, so a clip's handler records them) heard: receiver and
// message, and whether the watched controller still had its constant then.
struct Heard
{
    int32_t receiver;
    std::string message;
    bool constantAlive;
};
std::vector<Heard> s_Heard;
const RuntimeAnimatorController* s_Watched = nullptr;

void Record(Object* receiver, int32_t messageIndex, MessageData*)
{
    s_Heard.push_back({receiver->GetInstanceID(), GetMessageIdentifierByIndex(messageIndex)->name,
        s_Watched != nullptr && s_Watched->GetControllerConstant() != nullptr});
}

// The controllers' own handlers, and the recorder on the users' class.
void SetUpMessages()
{
    MessageHandler& handler = GetMessageHandler();
    if (kOnDidModifyAnimatorController.messageIndex < 0)
        handler.Initialize(TypeOf<Object>());
    AnimatorController::InitializeClass();
    AnimatorOverrideController::InitializeClass();
    handler.RegisterMessageCallback(TypeOf<AnimationClip>(), kOnDidModifyAnimatorController, &Record, nullptr);
    handler.ResolveCallbacks();
    s_Heard.clear();
    s_Watched = nullptr;
}

// A one-state controller with a constant; its clip list is set by the test.
AnimatorController* CompileBase(ControllerFiles& files)
{
    ControllerCompileOutput output;
    AnimatorController* controller =
        files.Compile(R"({"name": "Base", "layers": [{"name": "L", "stateMachine": {"states": [{"name": "S", "motion": "a"}]}}]})", output);
    EXPECT_NE(nullptr, controller) << ::testing::PrintToString(output.errors);
    return controller;
}

dynamic_array<PPtr<AnimationClip>> ClipList(std::initializer_list<AnimationClip*> clips)
{
    dynamic_array<PPtr<AnimationClip>> list(MemLabelIdentifier::DynamicArray);
    for (AnimationClip* clip : clips)
        list.push_back(PPtr<AnimationClip>(clip));
    return list;
}

std::vector<int32_t> IDs(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    std::vector<int32_t> ids;
    for (const PPtr<AnimationClip>& clip : clips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

std::vector<int32_t> IDs(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}

std::vector<uint8_t> Layout(Object& object)
{
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(object, bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadLayout(Object& object, std::vector<uint8_t> bytes)
{
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.size(), reader.EndReading());
}

AnimationClipOverride Entry(AnimationClip* original, AnimationClip* replacement)
{
    AnimationClipOverride entry;
    entry.m_OriginalClip = PPtr<AnimationClip>(original);
    entry.m_OverrideClip = PPtr<AnimationClip>(replacement);
    return entry;
}

dynamic_array<AnimationClipOverride> Entries(std::initializer_list<AnimationClipOverride> entries)
{
    dynamic_array<AnimationClipOverride> list(MemLabelIdentifier::DynamicArray);
    for (const AnimationClipOverride& entry : entries)
        list.push_back(entry);
    return list;
}

int32_t HeardCount(int32_t receiver)
{
    int32_t count = 0;
    for (const Heard& heard : s_Heard)
        count += heard.receiver == receiver && heard.message == "OnDidModifyAnimatorController";
    return count;
}
} // namespace

// Written with two texts for one hash; the file loads with the first, and an unknown hash has
// the empty text. Loading also builds the binding set, with an entry for a clip that does not
// load (clips have no stored form yet).
TEST(AnimatorControllerAsset, NameTableAndPostLoadFromFiles)
{
    ControllerFiles files;
    SetUpMessages();
    AnimatorController* built = CompileBase(files);
    ASSERT_NE(nullptr, built);
    AnimatorController::NameTable table(MemLabelIdentifier::Animation);
    for (const auto& [id, text] : std::vector<std::pair<uint32_t, const char*>>{{5, "first"}, {7, "other"}, {5, "second"}})
    {
        ControllerNameEntry entry;
        entry.first = id;
        entry.second = text;
        table.push_back(entry);
    }
    built->SetNameTable(std::move(table));
    AnimationClip* clip = files.Make<AnimationClip>();
    built->SetAnimationClips(ClipList({clip}));
    for (const bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type trees" : "no type trees");
        TemporaryFolder folder;
        files.Write(*built, folder / "Base.controller", typeTrees);
        AnimatorController* loaded = files.Load(folder / "Base.controller");
        ASSERT_NE(nullptr, loaded);
        EXPECT_STREQ("first", loaded->StringFromID(5).c_str());
        EXPECT_STREQ("other", loaded->StringFromID(7).c_str());
        EXPECT_STREQ("", loaded->StringFromID(6).c_str());
        EXPECT_EQ(2u, loaded->GetNameTable().size());
        ASSERT_NE(nullptr, loaded->GetAnimationSetBindings()) << "post-load builds the binding set";
        EXPECT_EQ(1u, loaded->GetAnimationSetBindings()->motionSet->m_EntryCount);
        EXPECT_EQ(0u, loaded->GetClipDependencies().GetLinkCount()) << "a clip that does not load is not linked";
    }
}

TEST(AnimatorControllerAsset, PostLoadBuildsTheBindingSetOnceAndOnlyWithAConstant)
{
    ControllerFiles files;
    SetUpMessages();
    AnimatorController* controller = CompileBase(files);
    ASSERT_NE(nullptr, controller);
    AnimationClip* a = files.Make<AnimationClip>();
    AnimationClip* b = files.Make<AnimationClip>();
    controller->SetAnimationClips(ClipList({a, nullptr, b}));
    controller->PostLoad(kPostLoadModeDefault);
    const AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(nullptr, bindings);
    EXPECT_EQ(3u, bindings->motionSet->m_EntryCount);
    EXPECT_EQ(a->GetInstanceID(), bindings->motionSet->m_Entries[0].m_Clip.GetInstanceID());
    EXPECT_EQ(0, bindings->motionSet->m_Entries[1].m_Clip.GetInstanceID()) << "an empty reference keeps its empty entry";
    EXPECT_EQ(2u, controller->GetClipDependencies().GetLinkCount());
    const size_t capacity = controller->GetConstantAllocator().GetTotalCapacity();
    controller->PostLoad(kPostLoadModeDefault);
    EXPECT_EQ(bindings, controller->GetAnimationSetBindings());
    EXPECT_EQ(capacity, controller->GetConstantAllocator().GetTotalCapacity());
    EXPECT_EQ(2u, controller->GetClipDependencies().GetLinkCount());

    AnimatorController* empty = files.Make<AnimatorController>();
    empty->SetAnimationClips(ClipList({a}));
    empty->PostLoad(kPostLoadModeDefault);
    EXPECT_EQ(nullptr, empty->GetAnimationSetBindings());
    EXPECT_EQ(0u, empty->GetClipDependencies().GetLinkCount());
}

// The users and the playables' connections hear of the clean-up while the constant is still
// there; afterwards it, the binding set and the lists are gone, the stored size stays.
TEST(AnimatorControllerAsset, CleanupTellsUsersFirstAndKeepsTheStoredSize)
{
    ControllerFiles files;
    SetUpMessages();
    AnimatorController* controller = CompileBase(files);
    ASSERT_NE(nullptr, controller);
    AnimationClip* clip = files.Make<AnimationClip>();
    controller->SetAnimationClips(ClipList({clip, clip}));
    controller->PostLoad(kPostLoadModeDefault);
    const uint32_t size = controller->GetControllerSize();
    ObjectLinkNode user(clip);
    controller->GetUsers().AddNode(user);
    struct Seen
    {
        AnimatorController* controller;
        std::vector<std::pair<int32_t, bool>> calls;
    } seen{controller, {}};
    ListenerConnection connection(&seen, [](void* data, int32_t value) {
        Seen& s = *static_cast<Seen*>(data);
        s.calls.push_back({value, s.controller->GetControllerConstant() != nullptr && s.controller->GetAnimationSetBindings() != nullptr});
    });
    controller->GetConnections().Add(connection);
    s_Watched = controller;

    controller->CleanupBeforeDestroy();
    ASSERT_EQ(1u, s_Heard.size());
    EXPECT_EQ("OnDidModifyAnimatorController", s_Heard[0].message);
    EXPECT_TRUE(s_Heard[0].constantAlive);
    EXPECT_EQ((std::vector<std::pair<int32_t, bool>>{{1, true}}), seen.calls);
    EXPECT_EQ(nullptr, connection.GetSubject());
    EXPECT_EQ(nullptr, user.GetList());
    EXPECT_EQ(nullptr, controller->GetControllerConstant());
    EXPECT_EQ(nullptr, controller->GetAnimationSetBindings());
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    EXPECT_EQ(0u, controller->GetClipDependencies().GetLinkCount());
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
    EXPECT_EQ(size, controller->GetControllerSize());
    EXPECT_EQ(0u, controller->GetConstantAllocator().GetTotalCapacity());
}

TEST(AnimatorControllerAsset, ClipMessagesReachTheUsersAndDependentIDsKeepTheList)
{
    ControllerFiles files;
    SetUpMessages();
    AnimatorController* controller = CompileBase(files);
    ASSERT_NE(nullptr, controller);
    AnimationClip* a = files.Make<AnimationClip>();
    AnimationClip* b = files.Make<AnimationClip>();
    AnimationClip* listener = files.Make<AnimationClip>();
    controller->SetAnimationClips(ClipList({a, nullptr, a}));
    EXPECT_EQ((std::vector<int32_t>{a->GetInstanceID(), 0, a->GetInstanceID()}), IDs(controller->GetDependentClipIDs()));

    controller->SetAnimationClips(ClipList({a, b}));
    controller->PostLoad(kPostLoadModeDefault);
    ObjectLinkNode first(listener);
    ObjectLinkNode second(b);
    controller->GetUsers().AddNode(first);
    controller->GetUsers().AddNode(second);
    b->SetName("changed");
    EXPECT_EQ(1, HeardCount(listener->GetInstanceID()));
    EXPECT_EQ(1, HeardCount(b->GetInstanceID()));
    const std::vector<int32_t> before = IDs(controller->GetAnimationClips());
    DestroySingleObject(a);
    EXPECT_EQ(2, HeardCount(listener->GetInstanceID())) << "a deleted clip reaches the users";
    EXPECT_EQ(before, IDs(controller->GetAnimationClips())) << "the controller's own list stays";
}

// The compiled music controller, written, read back and written again, gives the same bytes.
TEST(AnimatorControllerAsset, LayoutWriteReadWriteIsByteIdentical)
{
    ControllerFiles files;
    ControllerCompileOutput output;
    AnimatorController* built = files.CompileFile(KESTU_CONTROLLER_TESTS_DIR "/music.json", output);
    ASSERT_NE(nullptr, built) << ::testing::PrintToString(output.errors);
    AnimationClip* clip = files.Make<AnimationClip>();
    built->SetAnimationClips(ClipList({clip, nullptr, clip, clip}));
    const std::vector<uint8_t> first = Layout(*built);
    AnimatorController* read = files.Make<AnimatorController>();
    ReadLayout(*read, first);
    ASSERT_NE(nullptr, read->GetControllerConstant());
    EXPECT_EQ(first, Layout(*read));
}

TEST(BehaviourRange, FindsKeysByUnsignedStateIDThenLayer)
{
    StateMachineBehaviourVectorDescription description;
    const StateMachineBehaviourVectorDescription::RangeEntry ranges[] = {
        {{5, 0}, {0, 1}}, {{5, 2}, {1, 2}}, {{0x7FFFFFFFu, 0}, {3, 1}}, {{0x80000000u, 0}, {4, 3}}, {{0xFFFFFFFFu, 1}, {7, 1}}};
    description.m_StateMachineBehaviourRanges.assign(std::begin(ranges), std::end(ranges));
    struct Case
    {
        StateKey key;
        uint32_t start, count;
    };
    const Case cases[] = {
        {{5, 2}, 1, 2},
        {{0x80000000u, 0}, 4, 3},
        {{0x7FFFFFFFu, 0}, 3, 1},
        {{0xFFFFFFFFu, 1}, 7, 1},
        {{5, 1}, 0, 0},
        {{0x80000000u, 1}, 0, 0},
        {{0, -1}, 0, 0},
    };
    for (const Case& c : cases)
    {
        const StateRange range = FindBehaviourRange(c.key, description);
        EXPECT_EQ(c.start, range.m_StartIndex) << c.key.m_StateID << "/" << c.key.m_LayerIndex;
        EXPECT_EQ(c.count, range.m_Count) << c.key.m_StateID << "/" << c.key.m_LayerIndex;
    }
}
