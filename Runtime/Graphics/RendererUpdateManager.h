// The per-renderer-type registry that ties each renderer type to the transform change dispatch:
// a type that wants its renderers' data refreshed when their transforms move registers a change
// system and its callbacks; every renderer joins its type's system when it enters the renderer
// scene and leaves it when it leaves. A renderer that joins is marked changed, so the next update
// pass of its type visits it although its transform did not move.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Camera/BaseRenderer.h"

class Renderer;
class RendererScene;
struct TransformAccess;

// The head of the record a type's begin callbacks make for one update; the rest is the type's.
struct RendererUpdateJobHeader
{
    // Null when a single renderer that is not in the scene is updated.
    RendererScene* scene;
    uint32_t frameNumber;
    // 1 << the type's change system: tells a real transform change from an explicit mark.
    uint64_t ownSystemBit;
};

typedef void (*RendererPreUpdateHook)(RendererScene& scene, uint32_t frameNumber);
typedef RendererUpdateJobHeader* (*RendererUpdateBeginCallback)(RendererScene* scene, bool flag);
typedef RendererUpdateJobHeader* (*RendererUpdateBeginSingleCallback)(RendererScene* scene, Renderer& renderer, bool flag);
typedef void (*RendererUpdateEndCallback)(RendererUpdateJobHeader* job, bool flag);
// A batch of changed transforms with the change bits cleared on each.
typedef void (*RendererUpdateCallback)(RendererUpdateJobHeader* job, void* dispatchData, const TransformAccess* transforms, const uint64_t* changedMasks,
    uint32_t count);

class RendererUpdateManager
{
public:
    static constexpr int32_t kNoSystem = -1;

    struct TypeEntry
    {
        bool registered = false;
        // Optional; called once per frame before the update passes. Registration leaves it.
        RendererPreUpdateHook preUpdateHook = nullptr;
        int32_t changeSystem = kNoSystem;
        // The type's own system and the extra systems its update reacts to.
        uint64_t systemMask = 0;
        RendererUpdateBeginCallback begin = nullptr;
        RendererUpdateBeginSingleCallback beginSingle = nullptr;
        RendererUpdateEndCallback end = nullptr;
        RendererUpdateCallback update = nullptr;
    };

    // The registry's instance, made by a start-up callback after the change dispatch; unregisters
    // every registered type's change system and goes at shutdown.
    static void Create();
    static void Destroy();

    // The names the types' change systems are registered under, by type.
    static const char* GetTypeName(RendererType type);

    // Registers a change system named after the type, with interest in moves, rotations, scales
    // and explicit marks. A full dispatch gives no system (it reports that): the type is then
    // never updated.
    void RegisterDispatchUpdate(RendererType type, uint64_t extraSystems, RendererUpdateCallback update, RendererUpdateBeginCallback begin,
        RendererUpdateBeginSingleCallback beginSingle, RendererUpdateEndCallback end);
    void SetPreUpdateHook(RendererType type, RendererPreUpdateHook hook);
    // Each set pre-update hook, in type order, with the scene and the frame number.
    void RunPreUpdateHooks(RendererScene& scene);

    // The renderer enters (leaves) the scene: its transform becomes (stops being) interested in
    // its type's change system. Nothing for a type without a system.
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);

    const TypeEntry& GetEntry(RendererType type) const { return m_Entries[type < kRendererTypeCount ? type : kRendererUnknown]; }
    // The change systems interested in explicit marks.
    uint64_t GetExplicitChangeSystems() const { return m_ExplicitChangeSystems; }
    uint32_t GetFrameNumber() const { return m_FrameNumber; }

private:
    TypeEntry m_Entries[kRendererTypeCount];
    uint64_t m_ExplicitChangeSystems = 0;
    uint32_t m_FrameNumber = 0;
};

// Null before start-up and after shutdown.
RendererUpdateManager* GetRendererUpdateManagerPtr();
