// Test hooks of the sprite atlas tests: real sprites that name atlas tags, real atlases holding
// records for them, a user that counts what a sprite tells it, and the process-wide atlas
// manager's state.
#include <map>
#include <memory>
#include <new>
#include <string>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
SpriteRenderDataKey KeyOf(int32_t key)
{
    return {GUID(uint32_t(key), 0, 0, 0), key};
}

class CountingUser : public SpriteUser
{
public:
    CountingUser() : link(this) {}
    void OnSpriteDestroyed() override {}
    void OnSpriteRenderDataChanged() override { ++changes; }
    SpriteUserLink link;
    int32_t changes = 0;
};

std::map<int32_t, std::unique_ptr<CountingUser>>& Users()
{
    static std::map<int32_t, std::unique_ptr<CountingUser>> users;
    return users;
}

// Test hook: a sprite of that name, tags and render-data key with a unit quad and no texture,
// loaded as the player loads one (which looks for a registered atlas).
ScriptingObjectPtr Atlases_NewSprite(ScriptingStringPtr name, ScriptingArrayPtr tags, int32_t key)
{
    Sprite* sprite = ProduceObject<Sprite>();
    sprite->SetName(ScriptingStringToUTF8(name).c_str());
    sprite->SetRect(Rectf(0, 0, 100, 100));
    sprite->SetRenderDataKey(KeyOf(key));
    for (int64_t i = 0, count = tags != nullptr ? ScriptingArrayLength(tags) : 0; i < count; ++i)
        sprite->GetAtlasTagsForWriting().push_back(
            ScriptingStringToUTF8(static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(tags, int32_t(i)))));
    SpriteMeshData* mesh = sprite->GetRenderData().AcquireWritableSharedMeshData();
    SetSpriteQuadMesh(*mesh, -0.5f, -0.5f, 0.5f, 0.5f);
    mesh->Release();
    sprite->PostLoad(0);
    return GetOrCreateScriptingWrapper(sprite);
}

// Test hook: an atlas of the tag with a record for each key, its texture rectangle at x = key * 10.
ScriptingObjectPtr Atlases_NewAtlas(ScriptingStringPtr tag, ScriptingArrayPtr keys)
{
    SpriteAtlas* atlas = ProduceObject<SpriteAtlas>();
    const basic_string text = ScriptingStringToUTF8(tag);
    atlas->SetName(text.c_str());
    atlas->SetTag(text.c_str());
    for (int64_t i = 0, count = keys != nullptr ? ScriptingArrayLength(keys) : 0; i < count; ++i)
    {
        const int32_t key = *static_cast<int32_t*>(ScriptingArrayElementPtr(keys, int32_t(i), sizeof(int32_t)));
        SpriteAtlasData record;
        record.textureRect = Rectf(float(key) * 10, 0, 10, 10);
        atlas->AddRenderData(KeyOf(key), record);
    }
    return GetOrCreateScriptingWrapper(atlas);
}

ScriptingObjectPtr Atlases_BoundAtlas(ScriptingObjectPtr sprite)
{
    const Sprite* native = ScriptingObjectToNative<Sprite>(sprite);
    return native != nullptr ? GetOrCreateScriptingWrapper(ResolveReference<SpriteAtlas>(native->GetSpriteAtlasInstanceID())) : nullptr;
}

// Test hook: how often the sprite told its users that its render data changed, counted by a user
// the first call links to it.
int32_t Atlases_RenderDataChanges(ScriptingObjectPtr sprite)
{
    Sprite* native = ScriptingObjectToNative<Sprite>(sprite);
    if (native == nullptr)
        return -1;
    std::unique_ptr<CountingUser>& user = Users()[native->GetInstanceID()];
    if (user == nullptr)
    {
        user.reset(new CountingUser());
        native->AddUser(user->link);
    }
    return user->changes;
}

int32_t Atlases_RegisteredCount(ScriptingStringPtr tag)
{
    const SpriteAtlasManager* manager = GetSpriteAtlasManager();
    const dynamic_array<int32_t>* ids = manager != nullptr ? manager->GetRegisteredAtlases().FindValue(ScriptingStringToUTF8(tag)) : nullptr;
    return ids != nullptr ? int32_t(ids->size()) : 0;
}

// Test hook: the manager's request list, each tag followed by ','.
ScriptingStringPtr Atlases_Requests()
{
    std::string text;
    if (const SpriteAtlasManager* manager = GetSpriteAtlasManager())
        for (const basic_string& tag : manager->GetRequestList())
            text.append(tag.c_str()).append(",");
    return ScriptingStringNew(text.c_str());
}

// Test hook: the process-wide manager starts over without atlases, waiting sprites or requests.
void Atlases_Reset()
{
    Users().clear();
    if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
    {
        manager->~SpriteAtlasManager();
        new (manager) SpriteAtlasManager();
    }
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kSpriteAtlasHooks[] = {
    FAKE("KestuTest.Atlases::NewSprite", Atlases_NewSprite),
    FAKE("KestuTest.Atlases::NewAtlas", Atlases_NewAtlas),
    FAKE("KestuTest.Atlases::BoundAtlas", Atlases_BoundAtlas),
    FAKE("KestuTest.Atlases::RenderDataChanges", Atlases_RenderDataChanges),
    FAKE("KestuTest.Atlases::RegisteredCount", Atlases_RegisteredCount),
    FAKE("KestuTest.Atlases::Requests", Atlases_Requests),
    FAKE("KestuTest.Atlases::Reset", Atlases_Reset),
};
ManagedFakeFamily s_SpriteAtlasHooks("sprite atlas hooks", kSpriteAtlasHooks);
} // namespace
