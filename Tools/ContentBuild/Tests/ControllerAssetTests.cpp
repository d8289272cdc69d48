// Controller assets as the engine loads and uses them: the AnimatorController's name table,
// post-load binding set, clip links and clean-up; the override controller's clip swapping,
// caches, messages and serialized forms; the behaviour range lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentBuilder.h"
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

namespace
{
// A base with clips [A, A, B] and an override of it.
struct OverrideScene
{
    explicit OverrideScene(ControllerFiles& files)
    {
        SetUpMessages();
        base = CompileBase(files);
        a = files.Make<AnimationClip>();
        b = files.Make<AnimationClip>();
        c = files.Make<AnimationClip>();
        d = files.Make<AnimationClip>();
        if (base != nullptr)
            base->SetAnimationClips(ClipList({a, a, b}));
        override = files.Make<AnimatorOverrideController>();
        override->SetController(PPtr<RuntimeAnimatorController>(base));
    }
    AnimatorController* base;
    AnimationClip *a, *b, *c, *d;
    AnimatorOverrideController* override;
};
} // namespace

TEST(OverrideController, EffectiveClipsAndDependentClipIDs)
{
    ControllerFiles files;
    OverrideScene scene(files);
    ASSERT_NE(nullptr, scene.base);
    const int32_t a = scene.a->GetInstanceID(), b = scene.b->GetInstanceID(), c = scene.c->GetInstanceID();
    const int32_t unloadable = 0x7FFFFF00;
    struct Case
    {
        const char* name;
        dynamic_array<AnimationClipOverride> entries;
        std::vector<int32_t> clips;
        // For A and B, whichever has the lower ID first.
        int32_t dependentA, dependentB;
    };
    AnimationClipOverride unloadableEntry = Entry(scene.a, nullptr);
    unloadableEntry.m_OverrideClip.SetInstanceID(unloadable);
    const Case cases[] = {
        {"A to C", Entries({Entry(scene.a, scene.c)}), {c, c, b}, c, 0},
        {"an override clip that does not load", Entries({unloadableEntry}), {a, a, b}, unloadable, 0},
        {"two entries for A: the first counts", Entries({Entry(scene.a, scene.c), Entry(scene.a, scene.d)}), {c, c, b}, c, 0},
        {"an entry without override clip", Entries({Entry(scene.b, nullptr)}), {a, a, b}, 0, 0},
        {"no entries", Entries({}), {a, a, b}, 0, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        scene.override->SetClips(row.entries);
        EXPECT_EQ(row.clips, IDs(scene.override->GetAnimationClips()));
        const std::vector<int32_t> dependent = a < b ? std::vector<int32_t>{row.dependentA, row.dependentB} : std::vector<int32_t>{row.dependentB, row.dependentA};
        EXPECT_EQ(dependent, IDs(scene.override->GetDependentClipIDs()));
        const AnimationSetBindings* bindings = scene.override->GetAnimationSetBindings();
        ASSERT_NE(nullptr, bindings);
        EXPECT_EQ(3u, bindings->motionSet->m_EntryCount);
        EXPECT_EQ(row.clips[0], bindings->motionSet->m_Entries[0].m_Clip.GetInstanceID());
    }
    // The other queries are the base's.
    EXPECT_EQ(scene.base->GetControllerConstant(), scene.override->GetControllerConstant());
    EXPECT_EQ(&scene.base->GetBehaviourVectorDescription(), &scene.override->GetBehaviourVectorDescription());
    EXPECT_TRUE(scene.override->GetMultiThreadedStateMachine());
}

// A change of a base clip reaches the override through the base; a change of one of its own
// override clips reaches it directly. Either empties its caches and tells its users.
TEST(OverrideController, ClipChangesEmptyTheCachesAndReachTheUsers)
{
    ControllerFiles files;
    OverrideScene scene(files);
    ASSERT_NE(nullptr, scene.base);
    scene.base->PostLoad(kPostLoadModeDefault);
    scene.override->SetClips(Entries({Entry(scene.a, scene.c)}));
    ObjectLinkNode user(scene.d);
    scene.override->GetUsers().AddNode(user);
    ASSERT_NE(nullptr, scene.override->GetAnimationSetBindings());
    const int32_t b = scene.b->GetInstanceID(), c = scene.c->GetInstanceID();
    EXPECT_EQ((std::vector<int32_t>{c, c, b}), IDs(scene.override->GetAnimationClips()));

    // The base's list changes without a word: the cache still answers.
    scene.base->SetAnimationClips(ClipList({scene.b, scene.a}));
    EXPECT_EQ((std::vector<int32_t>{c, c, b}), IDs(scene.override->GetAnimationClips()));
    s_Heard.clear();
    scene.b->SetName("changed");
    EXPECT_EQ(1, HeardCount(scene.d->GetInstanceID()));
    EXPECT_EQ((std::vector<int32_t>{b, c}), IDs(scene.override->GetAnimationClips())) << "the cache was emptied";

    ASSERT_NE(nullptr, scene.override->GetAnimationSetBindings()) << "linked with its override clips";
    s_Heard.clear();
    scene.c->SetName("changed too");
    EXPECT_EQ(1, HeardCount(scene.d->GetInstanceID()));
}

TEST(OverrideController, WithoutABaseAnswersNoneAndDropsItsEntries)
{
    ControllerFiles files;
    OverrideScene scene(files);
    AnimatorOverrideController* orphan = files.Make<AnimatorOverrideController>();
    orphan->SetClips(Entries({Entry(scene.a, scene.c)}));
    orphan->PostLoad(kPostLoadModeDefault);
    EXPECT_TRUE(orphan->GetClips().empty());
    EXPECT_EQ(nullptr, orphan->GetAnimationSetBindings());
    EXPECT_EQ(nullptr, orphan->GetControllerConstant());
    EXPECT_TRUE(orphan->GetAnimationClips().empty());
    EXPECT_STREQ("", orphan->StringFromID(5).c_str());
    EXPECT_FALSE(orphan->GetMultiThreadedStateMachine());
    EXPECT_TRUE(orphan->GetBehaviours().empty());

    // Overrides whose bases lead back to one of them have no base either.
    AnimatorOverrideController* other = files.Make<AnimatorOverrideController>();
    orphan->SetController(PPtr<RuntimeAnimatorController>(other));
    other->SetController(PPtr<RuntimeAnimatorController>(orphan));
    EXPECT_EQ(nullptr, orphan->GetController());
    EXPECT_EQ(nullptr, other->GetController());
    EXPECT_EQ(nullptr, orphan->GetControllerConstant());
    // A chain that ends at a controller reaches it.
    other->SetController(PPtr<RuntimeAnimatorController>(scene.base));
    EXPECT_EQ(other, orphan->GetController());
    EXPECT_EQ(scene.base->GetControllerConstant(), orphan->GetControllerConstant());
}

TEST(OverrideController, SerializedForms)
{
    ControllerFiles files;
    OverrideScene scene(files);
    ASSERT_NE(nullptr, scene.base);
    // Laid out by hand: the name "O" padded to four, an empty reference (file 0, path 0), count 0.
    AnimatorOverrideController* empty = files.Make<AnimatorOverrideController>();
    empty->SetName("O");
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, Layout(*empty));
    AnimatorOverrideController* readEmpty = files.Make<AnimatorOverrideController>();
    ReadLayout(*readEmpty, expected);
    EXPECT_STREQ("O", readEmpty->GetName());
    EXPECT_TRUE(readEmpty->GetClips().empty());

    // An entry without an override clip reads back overriding nothing.
    scene.override->SetClips(Entries({Entry(scene.a, nullptr), Entry(scene.b, scene.c)}));
    const std::vector<uint8_t> bytes = Layout(*scene.override);
    EXPECT_EQ(4u + 12u + 4u + 2u * 24u, bytes.size()) << "an empty name, the base, the count, two entries";
    AnimatorOverrideController* read = files.Make<AnimatorOverrideController>();
    ReadLayout(*read, bytes);
    read->PostLoad(kPostLoadModeDefault);
    ASSERT_EQ(2u, read->GetClips().size());
    EXPECT_TRUE(read->GetClips()[0].m_OverrideClip.IsNull());
    EXPECT_EQ(scene.base, read->GetController());
    EXPECT_EQ((std::vector<int32_t>{scene.a->GetInstanceID(), scene.a->GetInstanceID(), scene.c->GetInstanceID()}), IDs(read->GetAnimationClips()));
    EXPECT_EQ(bytes, Layout(*read));

    // The reference visit: the base, then each entry's original and override clip.
    std::vector<int32_t> visited;
    PPtrVisitTransfer visit(
        [](void* data, int32_t id, uint32_t) {
            static_cast<std::vector<int32_t>*>(data)->push_back(id);
            return id;
        },
        &visited, false);
    read->VirtualRedirectTransfer(visit);
    EXPECT_EQ((std::vector<int32_t>{scene.base->GetInstanceID(), scene.a->GetInstanceID(), 0, scene.b->GetInstanceID(), scene.c->GetInstanceID()}), visited);
}

// Written beside its base in one file, the override loads joined to the loaded base.
TEST(OverrideController, LoadsFromAFileWithItsBase)
{
    ControllerFiles files;
    SetUpMessages();
    for (const bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "type trees" : "no type trees");
        TemporaryFolder folder;
        const std::string path = folder / "Both.controller";
        // Made under the file's identities, so the reference between them is stored as one.
        AnimatorController* base = static_cast<AnimatorController*>(ProduceContentObject(TypeOf<AnimatorController>(), path.c_str(), 1));
        AnimatorOverrideController* override =
            static_cast<AnimatorOverrideController*>(ProduceContentObject(TypeOf<AnimatorOverrideController>(), path.c_str(), 2));
        ControllerCompileOutput output;
        ASSERT_TRUE(CompileControllerText("test.json", R"({"name": "Base", "layers": [{"name": "L", "stateMachine": {"states": [{"name": "S"}]}}]})",
            *base, output)) << ::testing::PrintToString(output.errors);
        override->SetController(PPtr<RuntimeAnimatorController>(base));
        files.WriteObjects(path, {{base, 1}, {override, 2}}, typeTrees);
        DestroySingleObject(override);
        DestroySingleObject(base);

        AnimatorOverrideController* loaded = dynamic_cast<AnimatorOverrideController*>(files.LoadObject(path, 2));
        ASSERT_NE(nullptr, loaded);
        AnimatorController* loadedBase = files.Load(path);
        ASSERT_NE(nullptr, loadedBase);
        EXPECT_EQ(loadedBase, loaded->GetController());
        EXPECT_EQ(loadedBase->GetControllerConstant(), loaded->GetControllerConstant());
        EXPECT_NE(nullptr, loaded->GetAnimationSetBindings());
        ASSERT_EQ(1u, loadedBase->GetUsers().GetLinkCount());
        EXPECT_EQ(loaded, loadedBase->GetUsers().GetLink(0).peer->GetOwner());
    }
}

// The game's content describes an override as an asset whose fields name its base asset; the
// build writes both, and loading joins them.
TEST(OverrideController, GameContentBuildWritesOverrides)
{
    ControllerFiles files;
    SetUpMessages();
    TemporaryFolder folder;
    const std::string out = folder / "Data";
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    WriteWholeFile(folder / "music.json", ReadWholeFile(KESTU_CONTROLLER_TESTS_DIR "/music.json"));
    WriteWholeFile(folder / "game.json", R"({"scenes": [{"name": "One"}], "assets": [
        {"name": "Soundtrack", "class": "AnimatorController", "controller": "music.json"},
        {"name": "Alternate", "class": "AnimatorOverrideController", "fields": {"m_Controller": {"asset": "Soundtrack"}, "m_Clips": []}}]})");
    ContentBuildSettings settings;
    settings.outputFolder = out;
    settings.descriptionFiles = {folder / "game.json"};
    ASSERT_TRUE(BuildPlayerContent(settings));

    const std::string assets = out + "/sharedassets0.assets";
    ASSERT_EQ(0, GetPersistentManager().LoadFileCompletely(assets.c_str()));
    dynamic_array<int64_t> ids(MemLabelIdentifier::TempAlloc);
    ASSERT_TRUE(GetPersistentManager().GetAllFileIDs(assets.c_str(), ids));
    std::vector<Object*> objects;
    AnimatorController* base = nullptr;
    AnimatorOverrideController* override = nullptr;
    for (int64_t id : ids)
    {
        objects.push_back(InstanceIDMapFind(GetPersistentManager().GetInstanceIDFromPathAndLocalID(assets.c_str(), id)));
        if (AnimatorController* controller = dynamic_cast<AnimatorController*>(objects.back()))
            base = controller;
        if (AnimatorOverrideController* controller = dynamic_cast<AnimatorOverrideController*>(objects.back()))
            override = controller;
    }
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, override);
    EXPECT_STREQ("Alternate", override->GetName());
    EXPECT_EQ(base, override->GetController());
    ASSERT_NE(nullptr, override->GetControllerConstant());
    EXPECT_EQ(base->GetControllerConstant(), override->GetControllerConstant());
    EXPECT_EQ(base->GetAnimationClips().size(), override->GetAnimationClips().size());
    EXPECT_EQ(1u, base->GetUsers().GetLinkCount());
    for (Object* object : objects)
        DestroySingleObject(object);

    // An asset names only assets described before it.
    WriteWholeFile(folder / "game.json", R"({"scenes": [{"name": "One"}], "assets": [
        {"name": "Early", "class": "AnimatorOverrideController", "fields": {"m_Controller": {"asset": "Soundtrack"}}},
        {"name": "Soundtrack", "class": "AnimatorController", "controller": "music.json"},
        {"name": "Odd", "class": "AnimatorOverrideController", "fields": {"m_Controller": {"object": "Camera"}}}]})");
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(BuildPlayerContent(settings));
    EXPECT_TRUE(log.Contains(folder / "game.json" + ": $.assets[0].fields.m_Controller: asset 'Early', field 'm_Controller': no asset 'Soundtrack'"))
        << ::testing::PrintToString(log.Messages());
    EXPECT_TRUE(log.Contains("asset 'Odd', field 'm_Controller': an asset references assets only")) << ::testing::PrintToString(log.Messages());
}
