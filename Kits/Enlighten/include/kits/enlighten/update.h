// The GI kit's update manager: the systems and probe sets it solves, the lights, environment and
// parameters it solves them with, and the command queue through which the application changes
// any of it.
//
// Threads. A MultithreadCpuUpdateManager runs an update thread of its own ("EnlightenUpdate"):
// every change is a Command written into its queue by one thread (the application's main thread)
// and executed there in the order written. A CpuUpdateManager has no thread: commands execute at
// once on the calling thread. Either way the per-frame Update starts the next solve, which the
// properties' thread group (threads.h) spreads over its workers. Flush returns once every command
// written before it has executed. Objects the queue removes are kept until ReleaseQueuedObjects,
// so that nothing the update thread may still read is freed under it.
//
// The solver. For every texel of a system's output rectangle:
//   irradiance = albedo x (environment + lights) x indirect output scale + emission
// albedo and emission: the system's albedo data (its buffers, sampled at the texel; albedo 1 and
// emission 0 without them); environment: the average colour of the environment whose GUID the
// system names (0 when it names none or another); lights, the same for every texel (the texel
// taken at the world origin, facing +z): directional colour x max(0, -direction.z), point and
// spot colour x falloff[trunc(15 x (1 - d))] with d = |position| / range (0 from d = 1 on or
// without a table). Output 0 is written as RGB9E5 (format code 11) or as RGBM in RGBA8 with range
// 5 (code 3); output 1, in the directional solve only, is the constant (128, 128, 255, 255).
// A probe set's output is 27 floats per probe (nine coefficients of red, then green, then blue):
// the environment average as the first coefficient of each channel, the others 0.
// A system or probe set is solved while it has not converged (two solves since the last input
// change: InputChanged, RefreshAll, parameters, lights, environment, albedo) or while its pending
// update count is above 0 (one less after each solve). Each texel depends on nothing but its own
// inputs and threads take whole rows, so the bytes written do not depend on the thread count.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "kits/enlighten/data.h"
#include "kits/enlighten/geo.h"
#include "kits/enlighten/gpu.h"
#include "kits/enlighten/materials.h"
#include "kits/enlighten/threads.h"

namespace Enlighten
{
// Irradiance output formats of the properties and of AllocateSystemSolutionSpace.
constexpr int32_t kIrradianceOutputRGB9E5 = 5; // output 0 in format code 11
constexpr int32_t kIrradianceOutputRGBM = 6;   // output 0 in format code 3
// Probe output: 27 floats per probe.
constexpr int32_t kProbeOutputFloat27 = 9;
constexpr size_t kProbeOutputBytes = 27 * sizeof(float);
constexpr int32_t kSolveIrradiance = 0;
constexpr int32_t kSolveDirectional = 1;
// At most this many per-frame updates wait in the queue or run before IsBusy answers true.
constexpr int32_t kMaxSolvesInFlight = 1;

struct UpdateManagerProperties
{
    uint64_t m_Reserved = 0;
    int32_t m_IrradianceOutputFormat = kIrradianceOutputRGB9E5;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 1;
    int32_t m_SolveType = kSolveIrradiance;
    int32_t m_Reserved24 = 4;
    int32_t m_Reserved28 = 0;
    void* m_StatsProfile = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr; // the manager takes it and destroys it with itself
    const Limiter* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    int64_t m_WorkerThreadAffinity = -1;
    int32_t m_InputLightingPrecisionHint = 0;
    uint8_t m_UseEntireProbeSetSolver = 0;
    uint8_t m_UseProbeSetLod = 0;
    uint8_t m_Padding[2] = {};
};
static_assert(sizeof(UpdateManagerProperties) == 80, "the properties record is 80 bytes");

// The indirect-lighting parameters, handed over whole.
struct IndirectLightingParameters
{
    int32_t m_Mode = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_KitParameter = 1.0f;
    float m_Reserved16 = 0.0625f;
    float m_Reserved20 = 1.0f;
    float m_Reserved24 = 0.0f;
    uint8_t m_Flags = 0x3c;
    uint8_t m_Padding[3] = {};
};
static_assert(sizeof(IndirectLightingParameters) == 32, "the parameters record is 32 bytes");

// Light descriptions (the fourth component of positions and directions is 1).
constexpr int32_t kLightKindSpot = 0;
constexpr int32_t kLightKindPoint = 1;
constexpr int32_t kLightKindDirectional = 2;
// Entries of a falloff table.
constexpr int32_t kFalloffTableSize = 16;

struct DirectionalLight
{
    int32_t m_Kind = kLightKindDirectional;
    uint8_t m_Header4 = 0;
    uint8_t m_Padding5[3];
    uint64_t m_Header8 = 0;
    float m_Direction[4];
    float m_Colour[4];
    int32_t m_Value48 = -1;
    uint8_t m_Unused52[12];
};
struct PointLight
{
    int32_t m_Kind = kLightKindPoint;
    uint8_t m_Header4 = 0;
    uint8_t m_Padding5[3];
    uint64_t m_Header8 = 0;
    float m_Position[4];
    float m_Colour[4];
    int32_t m_Value48 = 0;
    float m_Range;
    const float* m_FalloffTable; // kFalloffTableSize floats that outlive the light in the kit
};
struct Spotlight
{
    int32_t m_Kind = kLightKindSpot;
    uint8_t m_Header4 = 0;
    uint8_t m_Padding5[3];
    uint64_t m_Header8 = 0;
    float m_Position[4];
    float m_Direction[4];
    float m_Colour[4];
    int32_t m_Value64 = 0;
    float m_Range;
    float m_OuterAngle; // radians
    float m_InnerAngle;
    const float* m_FalloffTable;
    uint8_t m_Unused88[8];
};
static_assert(sizeof(DirectionalLight) == 64 && sizeof(PointLight) == 64 && sizeof(Spotlight) == 96, "the light descriptions' sizes");

// What a light-update command hands the worker.
struct LightUpdate
{
    Geo::GeoGuid key;
    const void* description; // one of the three above, by its kind; copied by the worker
    int32_t value0;
    int32_t value1;
    uint8_t flag0;
    uint8_t flag1;
};

// A system's surface data, by address: the buffers stay the caller's and must outlive their use
// (a later albedo data, the system's removal, or the manager).
struct SystemAlbedoData
{
    uint8_t m_Reserved[16];
    AlbedoBuffer* m_AlbedoBuffer;
    EmissiveBuffer* m_EmissiveBuffer;
    void* m_Reserved32;
    uint8_t m_Valid; // 1: the buffers are ready
    uint8_t m_Unused41[7];
};
static_assert(sizeof(SystemAlbedoData) == 48, "the albedo data is 48 bytes");

class UpdateManagerWorker;
class BaseUpdateManager;

// A change to the update manager, executed on the worker's thread. A command is copied into the
// queue (copy construction) and destroyed after it ran: it carries copies of all it needs.
class Command
{
public:
    virtual ~Command() = default;
    virtual void Execute(UpdateManagerWorker* worker) = 0;
};

template<class Light>
class UpdateLightCommandGeneric : public Command
{
public:
    void Execute(UpdateManagerWorker* worker) override;

    uint64_t m_Unused8;
    Light m_Light;
    Geo::GeoGuid m_LightKey;
    uint8_t m_FirstFlag;
    uint8_t m_SecondFlag;
    int32_t m_Value0;
    int32_t m_Value1;
};

// Selects how a command passes its value to the target's setter: GUIDs by value, records by
// address.
template<class Value>
struct SetterArgument
{
    typedef const Value& Type;
};
template<>
struct SetterArgument<Geo::GeoGuid>
{
    typedef Geo::GeoGuid Type;
};

// Calls a setter of the system or probe set of a GUID; nothing when there is none.
template<class Target, class Value>
class SetParameterCommand : public Command
{
public:
    typedef void (Target::*Setter)(typename SetterArgument<Value>::Type);

    void Execute(UpdateManagerWorker* worker) override;

    Geo::GeoGuid m_TargetGuid;
    Value m_Value;
    Setter m_Setter;
};

class SolutionSpace;

class BaseSystem : public Geo::IGeoReleasable
{
public:
    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    const InputWorkspace* GetInputWorkspace() const { return m_InputWorkspace; }
    const void* GetVisibilityData() const { return m_VisibilityData; }

    int32_t GetPendingUpdateCount() const { return m_PendingUpdates.load(); }
    void SetPendingUpdateCount(int32_t count) { m_PendingUpdates.store(count > 0 ? count : 0); }

    // The solution spaces (the first is solved; at most kMaxSolutionSpaces). Once the system is
    // in a manager this goes through the manager's queue.
    static constexpr int32_t kMaxSolutionSpaces = 4;
    bool SetSolutionSpaces(SolutionSpace* const* spaces, int32_t count);
    // The space given last by SetSolutionSpaces at that index (main thread), or null.
    SolutionSpace* GetSolutionSpace(int32_t index) const;

    // Setters of the parameter commands (the worker's thread).
    void SetEnvironmentGuid(Geo::GeoGuid guid);
    void SetAlbedoData(const SystemAlbedoData& data);
    Geo::GeoGuid GetEnvironmentGuid() const { return m_EnvironmentGuid; }

    // Run on the worker's thread after the kit wrote the system's output.
    virtual void OnOutputWritten() {}
    // The space being solved, as the worker's thread sees it (OnOutputWritten); null for none.
    SolutionSpace* GetSolvedSolutionSpace() const { return m_SpaceCount > 0 ? m_Spaces[0] : nullptr; }

protected:
    BaseSystem() = default;
    ~BaseSystem() override = default;

private:
    friend class BaseUpdateManager;
    friend class UpdateManagerWorker;
    friend struct SolverAccess;

    Geo::GeoGuid m_Guid;
    const InputWorkspace* m_InputWorkspace = nullptr;
    const void* m_VisibilityData = nullptr;
    BaseUpdateManager* m_Manager = nullptr; // set while the system is in a manager
    std::atomic<int32_t> m_PendingUpdates{0};
    // The worker's thread's view; the main thread's view of the spaces apart.
    SolutionSpace* m_Spaces[kMaxSolutionSpaces] = {};
    int32_t m_SpaceCount = 0;
    SolutionSpace* m_RequestedSpaces[kMaxSolutionSpaces] = {};
    Geo::GeoGuid m_EnvironmentGuid;
    SystemAlbedoData m_AlbedoData = {};
    int32_t m_SolveCount = 0;
};

// A system solved on the CPU. The manager's factory makes it (CreateCpuSystem); DestroySelf frees
// it under "CpuSystem this".
class CpuSystem : public BaseSystem
{
public:
    explicit CpuSystem(int32_t flags) : m_Flags(flags) {}
    void DestroySelf() override;

protected:
    ~CpuSystem() override = default;

private:
    int32_t m_Flags;
};

// Where a system's output goes: its core and its output textures, which it takes (they are
// destroyed with it). Made by AllocateSystemSolutionSpace, freed by the manager
// (ReleaseSolutionSpaces, or with the system that holds it when the manager goes).
class SolutionSpace
{
public:
    // The kit wrote output since the last acknowledgement; AcknowledgeOutput clears that.
    bool HasNewOutput() const { return m_NewOutput.load(); }
    void AcknowledgeOutput() { m_NewOutput.store(false); }
    // Whether the output (false: irradiance, true: directionality) holds a solution.
    bool IsOutputValid(bool directionality) const { return (directionality ? m_DirectionalityValid : m_IrradianceValid).load(); }
    const RadSystemCore* GetCore() const { return m_Core; }
    IGpuTexture* GetTexture(int32_t index) const { return index >= 0 && index < 4 ? m_Textures[index] : nullptr; }
    int32_t GetIrradianceOutputFormat() const { return m_OutputFormat; }

private:
    friend class BaseUpdateManager;
    friend class UpdateManagerWorker;
    friend struct SolverAccess;
    SolutionSpace() = default;

    const RadSystemCore* m_Core = nullptr;
    IGpuTexture* m_Textures[4] = {};
    int32_t m_OutputFormat = kIrradianceOutputRGB9E5;
    std::atomic<bool> m_NewOutput{false};
    std::atomic<bool> m_IrradianceValid{false};
    std::atomic<bool> m_DirectionalityValid{false};
    std::atomic<int32_t> m_SolvesSinceChange{0};
};

// A probe set: its core, where its output goes and the output's version (kit allocator,
// "ProbeSet"; DestroySelf frees it under "ProbeSet this").
class BaseProbeSet : public Geo::IGeoReleasable
{
public:
    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    uint32_t GetProbeCount() const { return m_ProbeCount; }
    // Changes every time the kit wrote new output; any thread.
    int32_t GetOutputVersion() const { return m_OutputVersion.load(); }
    float* GetOutput() const { return m_Output; }
    int32_t GetOutputFormat() const { return m_OutputFormat; }
    void SetEnvironmentGuid(Geo::GeoGuid guid);
    Geo::GeoGuid GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    void DestroySelf() override;

private:
    friend class BaseUpdateManager;
    friend class UpdateManagerWorker;
    friend struct SolverAccess;
    BaseProbeSet() = default;
    ~BaseProbeSet() override = default;

    Geo::GeoGuid m_Guid;
    const RadProbeSetCore* m_Core = nullptr;
    uint32_t m_ProbeCount = 0;
    float* m_Output = nullptr;
    int32_t m_OutputFormat = kProbeOutputFloat27;
    BaseUpdateManager* m_Manager = nullptr;
    std::atomic<int32_t> m_OutputVersion{0};
    Geo::GeoGuid m_EnvironmentGuid;
    int32_t m_SolveCount = 0;
};

struct UpdateManagerWorkerState;

// What commands execute with: the manager's solver state, and the command queue (a single-writer
// ring) that leads to it.
class UpdateManagerWorker
{
public:
    // Whether commands go through the queue to a thread of their own.
    bool IsThreaded() const { return m_Threaded; }
    // Room for a command of size bytes (aligned to 16), waiting while the queue is full; the
    // writer copies the command in and finishes with CommitCommand. One writer at a time.
    void* ReserveCommand(size_t size);
    void CommitCommand();
    // 1 wakes the worker's thread to run what was committed.
    void SetCommandEvent(int32_t value);

    // The system or probe set of a GUID that the worker holds; null when none (worker's thread).
    BaseSystem* Find(const Geo::GeoGuid& guid, BaseSystem*) const;
    BaseProbeSet* Find(const Geo::GeoGuid& guid, BaseProbeSet*) const;
    // Adds or replaces the light of the key (worker's thread).
    void UpdateLight(const LightUpdate& update);

private:
    friend class BaseUpdateManager;
    UpdateManagerWorker(BaseUpdateManager& manager, bool threaded);
    ~UpdateManagerWorker();

    BaseUpdateManager& m_Manager;
    bool m_Threaded;
    UpdateManagerWorkerState* m_State;
};

class BaseUpdateManager
{
public:
    BaseUpdateManager(const BaseUpdateManager&) = delete;
    BaseUpdateManager& operator=(const BaseUpdateManager&) = delete;

    // Runs the destructor and frees the manager; a manager made with new is deleted.
    virtual void DestroySelf();
    virtual ~BaseUpdateManager();
    // Once per frame: starts the next solve (on the update thread, or here without one).
    virtual void Update();
    // The system AllocateSystem fills: a CpuSystem here.
    virtual CpuSystem* CreateCpuSystem();

    UpdateManagerWorker* GetWorker() { return m_Worker; }
    bool IsThreaded() const;
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    // Returns once every command written so far has executed.
    void Flush();
    // Whether kMaxSolvesInFlight solves are queued or running (never without a thread).
    bool IsBusy() const;
    // Frees the systems, probe sets and solution spaces that executed removals took out.
    void ReleaseQueuedObjects();

    // A system of the factory, given the data it is solved from (which must outlive it); null
    // for a missing workspace.
    CpuSystem* AllocateSystem(const InputWorkspace* inputWorkspace, const void* visibilityData, int32_t flags);
    // False for null, a system in a manager already, or a GUID the manager holds.
    bool AddSystem(BaseSystem* system);
    // The removed system is freed at ReleaseQueuedObjects.
    void RemoveSystem(const Geo::GeoGuid& guid, int32_t flags);
    // A probe set writing its probes' output (27 floats each) to output; null for a missing core,
    // another format, fewer positions (x, y, z, w each) than probes, or output too small.
    BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t flags, const float* positions, uint32_t positionCount,
        int32_t outputFormat, float* output, size_t outputBytes);
    bool AddProbeSet(BaseProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& guid, int32_t flags);
    void RemoveLight(const Geo::GeoGuid& key);
    void SetParameters(const IndirectLightingParameters& parameters);
    // -1: every system and probe set.
    void RefreshAll(int32_t which);
    void InputChanged();
    // Six faces of resolution^2 RGBA floats, copied here; a resolution outside 1..256 or no
    // texels is refused (false).
    bool UpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels);
    void ClearEnvironment(const Geo::GeoGuid& guid);

    // A solution space for the core writing through the textures (0 irradiance, 1 directionality,
    // 2 and 3 unused). Null, with an error report, for a missing core or irradiance texture, an
    // output format other than 5 and 6, or a texture whose updater does not take the format code
    // of its output (output 0: 11 for format 5, 3 for format 6; output 1: 3) or is too small.
    static SolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const textures[4], int32_t irradianceOutputFormat);
    // The spaces leave their systems and are freed at ReleaseQueuedObjects.
    void ReleaseSolutionSpaces(SolutionSpace* const* spaces, int32_t count);
    // Two solves since the space's last input change.
    bool IsConverged(const SolutionSpace* space) const;

    // GUID lookups (main thread): what was added and not removed.
    BaseSystem* FindSystem(const Geo::GeoGuid& guid) const;
    BaseProbeSet* FindProbeSet(const Geo::GeoGuid& guid) const;
    int32_t GetSystemCount() const;
    // What the worker executed, read after a Flush.
    IndirectLightingParameters GetParameters() const;
    int32_t GetLightCount() const;

protected:
    BaseUpdateManager(const UpdateManagerProperties& properties, bool threaded);
    // The update thread's life; the threaded manager's constructor and destructor call them.
    void StartUpdateThread();
    void StopUpdateThread();

private:
    friend class UpdateManagerWorker;
    friend class BaseSystem;
    // Runs the operation on the worker: at once without a thread, else through the queue.
    template<class Operation>
    void Enqueue(Operation operation);
    void SetSystemSolutionSpaces(BaseSystem* system, SolutionSpace* const* spaces, int32_t count);

    UpdateManagerProperties m_Properties;
    UpdateManagerWorker* m_Worker;
};

// Runs without a thread of its own: commands execute at once, Update solves at once.
class CpuUpdateManager : public BaseUpdateManager
{
public:
    explicit CpuUpdateManager(const UpdateManagerProperties& properties) : BaseUpdateManager(properties, false) {}

protected:
    CpuUpdateManager(const UpdateManagerProperties& properties, bool threaded) : BaseUpdateManager(properties, threaded) {}
};

// Runs commands and solves on its update thread "EnlightenUpdate", started here and joined in the
// destructor after the commands written before it have executed.
class MultithreadCpuUpdateManager : public CpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    ~MultithreadCpuUpdateManager() override;
};

template<class Light>
void UpdateLightCommandGeneric<Light>::Execute(UpdateManagerWorker* worker)
{
    const LightUpdate update = {m_LightKey, &m_Light, m_Value0, m_Value1, m_FirstFlag, m_SecondFlag};
    worker->UpdateLight(update);
}

template<class Target, class Value>
void SetParameterCommand<Target, Value>::Execute(UpdateManagerWorker* worker)
{
    Target* target = worker->Find(m_TargetGuid, static_cast<Target*>(nullptr));
    if (target != nullptr && m_Setter != nullptr)
        (target->*m_Setter)(m_Value);
}
} // namespace Enlighten
