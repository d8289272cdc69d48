#include "Runtime/2D/SpriteAtlasManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/BaseClasses/ResolveReference.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/LazyStaticObject.h"

// Helpers named apart: unity builds join this file with its neighbours.
namespace spriteatlasmanager
{
LazyStaticObject s_Manager(MemLabelIdentifier::SpriteAtlas, 16);

PlayerLoopCallback& UpdateSlot()
{
    return g_PlayerLoopCallbacks[PlayerLoopSystem::EarlyUpdate_SpriteAtlasManagerUpdate];
}

void SpriteAtlasManagerUpdate()
{
    if (SpriteAtlasManager* manager = s_Manager.Get<SpriteAtlasManager>())
        manager->Update();
}

void CreateSpriteAtlasManager(void*)
{
    s_Manager.SetRootNames("Managers", "SpriteAtlasManager");
    s_Manager.Create<SpriteAtlasManager>();
    UpdateSlot() = &SpriteAtlasManagerUpdate;
}

void DestroySpriteAtlasManager(void*)
{
    UpdateSlot() = nullptr;
    s_Manager.Destroy<SpriteAtlasManager>();
}

InitCleanupCallback s_ManagerNode(&CreateSpriteAtlasManager, &DestroySpriteAtlasManager, 0);

// Byte-wise order; on a common prefix the shorter tag comes first.
bool TagLess(const basic_string& a, const basic_string& b)
{
    const size_t common = std::min(a.size(), b.size());
    const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

bool TagEqual(const basic_string& a, const basic_string& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

void SortUnique(dynamic_array<int32_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

void SortUniqueTags(dynamic_array<basic_string>& tags)
{
    std::stable_sort(tags.begin(), tags.end(), &TagLess);
    tags.erase(std::unique(tags.begin(), tags.end(), &TagEqual), tags.end());
}
} // namespace spriteatlasmanager


SpriteAtlasManager* GetSpriteAtlasManager()
{
    return spriteatlasmanager::s_Manager.Get<SpriteAtlasManager>();
}

SpriteAtlasManager::SpriteAtlasManager()
    : m_RegisteredAtlases(MemLabelIdentifier::SpriteAtlas)
    , m_PendingSprites(MemLabelIdentifier::SpriteAtlas)
    , m_RequestList(MemLabelIdentifier::SpriteAtlas)
{
}

SpriteAtlasManager::~SpriteAtlasManager() = default;

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(int32_t spriteInstanceID)
{
    Sprite* sprite = ResolveReference<Sprite>(spriteInstanceID);
    if (sprite == nullptr)
        return nullptr;
    dynamic_array<int32_t> candidates(MemLabelIdentifier::TempAlloc);
    for (const basic_string& tag : sprite->GetAtlasTags())
    {
        const dynamic_array<int32_t>* atlases = m_RegisteredAtlases.FindValue(tag);
        if (atlases == nullptr)
            continue;
        for (int32_t id : *atlases)
        {
            if (ResolveReference<SpriteAtlas>(id) != nullptr)
                candidates.push_back(id);
            else
                m_PurgePending = true;
        }
    }
    spriteatlasmanager::SortUnique(candidates);
    if (candidates.empty())
    {
        QueueAtlasRequest(spriteInstanceID);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        // Put together rather than formatted: names and tags may hold '%'.
        basic_string tags(MemLabelIdentifier::TempAlloc);
        for (int32_t id : candidates)
        {
            tags.append(ResolveReference<SpriteAtlas>(id)->GetTag());
            tags.append(",");
        }
        basic_string message(MemLabelIdentifier::TempAlloc);
        message.append("Sprite ");
        message.append(sprite->GetName());
        message.append(" matches more than one atlases (");
        message.append(tags);
        message.append("). Default to first atlas.");
        DebugStringToFile(message.c_str(), kLogModeScriptingWarning, __FILE__, __LINE__, spriteInstanceID);
    }
    return ResolveReference<SpriteAtlas>(candidates[0]);
}

void SpriteAtlasManager::QueueAtlasRequest(int32_t spriteInstanceID)
{
    Sprite* sprite = ResolveReference<Sprite>(spriteInstanceID);
    if (sprite == nullptr)
        return;
    for (const basic_string& tag : sprite->GetAtlasTags())
    {
        if (dynamic_array<int32_t>* waiting = m_PendingSprites.FindValue(tag))
        {
            waiting->push_back(spriteInstanceID);
            continue;
        }
        const basic_string key(tag, MemLabelIdentifier::SpriteAtlas);
        dynamic_array<int32_t> waiting(MemLabelIdentifier::SpriteAtlas);
        waiting.push_back(spriteInstanceID);
        m_PendingSprites.Insert(key, waiting);
        // The list is sorted and made unique before it is sent, which also removes any
        // duplicate this search misses while the list is unsorted.
        if (!std::binary_search(m_RequestList.begin(), m_RequestList.end(), tag, &spriteatlasmanager::TagLess))
            m_RequestList.push_back(key);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::Register(int32_t atlasInstanceID)
{
    SpriteAtlas* atlas = ResolveReference<SpriteAtlas>(atlasInstanceID);
    if (atlas == nullptr)
        return;
    const basic_string tag(atlas->GetTag(), MemLabelIdentifier::SpriteAtlas);
    if (dynamic_array<int32_t>* atlases = m_RegisteredAtlases.FindValue(tag))
    {
        atlases->push_back(atlasInstanceID);
        spriteatlasmanager::SortUnique(*atlases);
    }
    else
    {
        dynamic_array<int32_t> first(MemLabelIdentifier::SpriteAtlas);
        first.push_back(atlasInstanceID);
        m_RegisteredAtlases.Insert(tag, first);
    }

    // The waiting array leaves the table before the sprites are bound: their users may run
    // scripts that register another atlas for the same tag, or queue sprites for it again.
    if (dynamic_array<int32_t>* pending = m_PendingSprites.FindValue(tag))
    {
        dynamic_array<int32_t> waiting(MemLabelIdentifier::SpriteAtlas);
        waiting.swap(*pending);
        m_PendingSprites.Erase(tag);
        for (int32_t spriteID : waiting)
            if (Sprite* sprite = ResolveReference<Sprite>(spriteID))
                sprite->SetSpriteAtlas(atlasInstanceID);
    }

    const ScriptingMethodPtr method = GetCoreScriptingClasses().spriteAtlasManagerPostRegisteredAtlas;
    // A sprite's user may have destroyed the atlas meanwhile.
    atlas = ResolveReference<SpriteAtlas>(atlasInstanceID);
    if (method == nullptr || atlas == nullptr)
        return;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(atlas);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(wrapper);
    invocation.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.");
}

void SpriteAtlasManager::Update()
{
    if (m_PurgePending)
    {
        PurgeDeadAtlases();
        m_PurgePending = false;
    }
    if (m_RequestsPending)
        SendAtlasRequests();
}

void SpriteAtlasManager::PurgeDeadAtlases()
{
    dynamic_array<basic_string> emptied(MemLabelIdentifier::TempAlloc);
    for (auto& entry : m_RegisteredAtlases)
    {
        dynamic_array<int32_t>& atlases = entry.value;
        atlases.erase(std::remove_if(atlases.begin(), atlases.end(), [](int32_t id) { return DereferenceInstanceID(id) == nullptr; }), atlases.end());
        if (atlases.empty())
            emptied.push_back(entry.key);
    }
    for (const basic_string& tag : emptied)
        m_RegisteredAtlases.Erase(tag);
}

void SpriteAtlasManager::SendAtlasRequests()
{
    if (m_RequestList.empty())
        return;
    spriteatlasmanager::SortUniqueTags(m_RequestList);

    // Listeners run scripts that may load sprites with new tags, which queue into the list: the
    // walk goes over a moved-out copy, and what is left unanswered joins what was queued meanwhile.
    dynamic_array<basic_string> requests(MemLabelIdentifier::SpriteAtlas);
    requests.swap(m_RequestList);
    const ScriptingMethodPtr method = GetCoreScriptingClasses().spriteAtlasManagerRequestAtlas;
    size_t answered = 0;
    bool stopped = false;
    for (; answered < requests.size(); ++answered)
    {
        const basic_string& tag = requests[answered];
        bool listened = false;
        ScriptingExceptionPtr exception = nullptr;
        if (method != nullptr)
        {
            ScriptingInvocation invocation(method);
            invocation.Arguments().AddString(tag.c_str());
            invocation.SetLogException(false);
            listened = invocation.InvokeReturningBool(&exception);
        }
        if (exception != nullptr)
        {
            LogScriptingException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.");
            stopped = true;
            break;
        }
        if (!listened)
        {
            basic_string message(MemLabelIdentifier::TempAlloc);
            message.append("SpriteAtlasManager.atlasRequested wasn't listened to while ");
            message.append(tag);
            message.append(" requested.");
            DebugStringToFile(message.c_str(), kLogModeScriptingWarning, __FILE__, __LINE__);
            stopped = true;
            break;
        }
    }
    // A stopped pass keeps the whole list, the answered tags too, and waits for a sprite to queue
    // a tag that is not pending yet. Tags queued by the listeners of a completed pass go out in
    // the next update.
    if (stopped)
    {
        for (const basic_string& queued : m_RequestList)
            requests.push_back(queued);
        requests.swap(m_RequestList);
        m_RequestsPending = false;
    }
    else
        m_RequestsPending = !m_RequestList.empty();
}
