// Binds sprites to atlases late, by tag. A sprite whose atlas reference does not resolve but
// that names atlas tags asks here while it binds after loading; atlases become known only when
// scripts register them, usually in answer to the per-frame request for the tags that sprites
// are waiting for. Registering an atlas binds every sprite waiting for its tag.
//
// One instance per process, created at engine start; main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Utilities/BasicString.h"

class SpriteAtlas;

class SpriteAtlasManager
{
public:
    typedef HashMap<basic_string, dynamic_array<int32_t>> TagTable;

    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();

    // The registered atlas with one of the sprite's tags and the lowest instance ID, or null; with
    // none the sprite waits under each of its tags.
    SpriteAtlas* FindAtlasForSprite(int32_t spriteInstanceID);
    void QueueAtlasRequest(int32_t spriteInstanceID);
    // Files a live atlas under its tag, binds the sprites waiting for it, then tells scripts.
    void Register(int32_t atlasInstanceID);
    // The per-frame step: forgets destroyed atlases and asks scripts for the waiting tags.
    void Update();

    const TagTable& GetRegisteredAtlases() const { return m_RegisteredAtlases; }
    const TagTable& GetPendingSprites() const { return m_PendingSprites; }
    const dynamic_array<basic_string>& GetRequestList() const { return m_RequestList; }
    bool IsRequestPending() const { return m_RequestsPending; }

private:
    void PurgeDeadAtlases();
    void SendAtlasRequests();

    TagTable m_RegisteredAtlases;
    TagTable m_PendingSprites;
    dynamic_array<basic_string> m_RequestList;
    bool m_PurgePending = false;
    bool m_RequestsPending = false;
};

// Null before engine start and after shutdown.
SpriteAtlasManager* GetSpriteAtlasManager();
