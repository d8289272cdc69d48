// Keeps every renderer's cached transform info (world matrix, previous world matrix, world and
// local bounds) current without polling. Each renderer type that wants its renderers refreshed
// registers a change system with the transform change dispatch and its callbacks; every renderer
// joins its type's system when it enters the renderer scene and leaves it when it leaves. Moving a
// transform, or marking a renderer changed, sets the system's bit on the transform; before the
// scene is read the manager hands the changed transforms of every registered type to that type's
// update callback. How a type computes its bounds is the type's own business.
//
// Main thread. The dispatch may run update callbacks on job threads: each works on its own batch
// of transforms.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/BaseRenderer.h"

class Renderer;
class RendererScene;
struct TransformAccess;

// The head of the record a type's begin callbacks make for one update; the manager fills it
// before use, the rest is the type's.
struct RendererUpdateJobHeader
{
    // Null when a single renderer that is not in the scene is updated: the callback must not
    // write a scene node then.
    RendererScene* scene;
    uint32_t frameNumber;
    // 1 << the type's change system: tells a real transform change from an explicit mark.
    uint64_t ownSystemBit;
};

typedef void (*RendererPreparationCallback)(RendererScene& scene, uint32_t frameNumber);
typedef RendererUpdateJobHeader* (*RendererUpdateBeginCallback)(RendererScene* scene, bool flag);
typedef RendererUpdateJobHeader* (*RendererUpdateBeginSingleCallback)(RendererScene* scene, Renderer& renderer, bool flag);
typedef void (*RendererUpdateEndCallback)(RendererUpdateJobHeader* job, bool flag);
// A batch of changed transforms with the change bits that were cleared on each. jobIndex is the
// dispatch job's index, null when one renderer is updated on demand.
typedef void (*RendererUpdateCallback)(RendererUpdateJobHeader* job, const uint32_t* jobIndex, const TransformAccess* transforms,
    const uint64_t* changedMasks, uint32_t count);

class RendererUpdateManager
{
public:
    static constexpr int32_t kNoSystem = -1;
    static constexpr const char* kNoChangeSystemMessage =
        "Renderers of type %s will keep stale bounds: the transform change dispatch has no free change system for them";

    struct TypeEntry
    {
        bool registered = false;
        // Optional; called once per frame before the update passes. Registration leaves it.
        RendererPreparationCallback preparation = nullptr;
        int32_t changeSystem = kNoSystem;
        // The type's own system and the extra systems its update reacts to.
        uint64_t systemMask = 0;
        RendererUpdateBeginCallback begin = nullptr;
        RendererUpdateBeginSingleCallback beginSingle = nullptr;
        RendererUpdateEndCallback end = nullptr;
        RendererUpdateCallback update = nullptr;
    };

    // The manager's instance, made by a start-up callback after the change dispatch; unregisters
    // every registered type's change system and goes at shutdown.
    static void Create();
    static void Destroy();

    // The names the types' change systems are registered under, by type.
    static const char* GetTypeName(RendererType type);

    // Registers a change system named after the type, with interest in moves, rotations, scales
    // and explicit marks. A full dispatch gives no system: the type is then never updated, and
    // that is reported once.
    void RegisterDispatchUpdate(RendererType type, uint64_t extraSystems, RendererUpdateCallback update, RendererUpdateBeginCallback begin,
        RendererUpdateBeginSingleCallback beginSingle, RendererUpdateEndCallback end);
    void SetPreparationCallback(RendererType type, RendererPreparationCallback callback);
    // Each set preparation callback, in type order, with the scene and the frame number: the
    // first step of the frame's renderer update.
    void UpdatePreparations(RendererScene& scene);

    // Every registered type: all begin callbacks, then all updates over the changed transforms,
    // then all end callbacks, each pass in type order.
    void UpdateAll(RendererScene& scene);
    // The same passes for one type.
    void UpdateRendererType(RendererScene& scene, RendererType type);
    // Brings one renderer's transform info up to date now; nothing when it is up to date.
    void UpdateSingleRenderer(Renderer& renderer, RendererScene& scene);
    // Its type is registered, its transform watched by the type's system and not marked for any
    // system of the type.
    bool IsUpToDate(const Renderer& renderer) const;
    // Marks the renderer's transform changed for the systems that take explicit marks and watch
    // it: the next update recomputes the renderer although it did not move.
    void OnRendererChanged(Renderer& renderer);

    // The renderer enters (leaves) the scene: its transform becomes (stops being) watched by its
    // type's change system; entering also marks it changed. Nothing for a type without a system.
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);

    const TypeEntry& GetEntry(RendererType type) const { return m_Entries[type < kRendererTypeCount ? type : kRendererUnknown]; }
    // The change systems interested in explicit marks.
    uint64_t GetExplicitChangeSystems() const { return m_ExplicitChangeSystems; }
    // Advanced once per frame while a camera wants motion vectors; the update callbacks compare
    // it with a renderer's last update frame.
    uint32_t GetFrameNumber() const { return m_FrameNumber; }
    void IncrementFrameNumber() { ++m_FrameNumber; }

private:
    // The entry can run an update pass.
    static bool IsUpdatable(const TypeEntry& entry);
    void FillHeader(const TypeEntry& entry, RendererUpdateJobHeader& job, RendererScene* scene) const;
    void DispatchUpdate(const TypeEntry& entry, RendererUpdateJobHeader* job);

    TypeEntry m_Entries[kRendererTypeCount];
    uint64_t m_ExplicitChangeSystems = 0;
    uint32_t m_FrameNumber = 0;
};

// Null before start-up and after shutdown.
RendererUpdateManager* GetRendererUpdateManagerPtr();
