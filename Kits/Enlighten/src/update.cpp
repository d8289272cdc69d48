#include "kits/enlighten/update.h"
#include <pthread.h>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace Enlighten
{
namespace
{
constexpr size_t kRingBytes = 256 * 1024;
constexpr size_t kEntryHeaderBytes = 16;
constexpr uint32_t kEntryCommand = 0;
constexpr uint32_t kEntrySkip = 1;
constexpr int32_t kSolvesToConverge = 2;
constexpr int32_t kMaxEnvironmentResolution = 256;
constexpr float kRgbmRange = 5.0f;

size_t AlignUp16(size_t size)
{
    return (size + 15) & ~size_t(15);
}

struct EntryHeader
{
    uint32_t bytes; // to the next entry
    uint32_t kind;
    uint64_t reserved;
};
static_assert(sizeof(EntryHeader) == kEntryHeaderBytes, "entries keep commands 16-byte aligned");

// A kit operation as a queued command: it carries the operation by value.
template<class Operation>
class OperationCommand : public Command
{
public:
    explicit OperationCommand(const Operation& operation) : m_Operation(operation) {}
    void Execute(UpdateManagerWorker* worker) override { m_Operation(worker); }

private:
    Operation m_Operation;
};

struct LightEntry
{
    int32_t kind;
    alignas(16) uint8_t description[sizeof(Spotlight)];
};

uint32_t PackRGB9E5(float r, float g, float b)
{
    static constexpr float kMax = 65408.0f; // (511 / 512) x 2^16
    const auto clampChannel = [](float v) { return v > 0.0f ? std::min(v, kMax) : 0.0f; }; // NaN gives 0
    r = clampChannel(r);
    g = clampChannel(g);
    b = clampChannel(b);
    const float largest = std::max(r, std::max(g, b));
    int exponent = -16;
    if (largest > 0.0f)
    {
        int e;
        std::frexp(largest, &e); // largest = m x 2^e, m in [0.5, 1): floor(log2) = e - 1
        exponent = std::max(-16, e - 1);
    }
    int shared = exponent + 1 + 15;
    float denominator = std::ldexp(1.0f, shared - 15 - 9);
    if (std::floor(largest / denominator + 0.5f) >= 512.0f)
    {
        denominator *= 2.0f;
        ++shared;
    }
    const auto mantissa = [&](float v) { return std::min<uint32_t>(511, static_cast<uint32_t>(std::floor(v / denominator + 0.5f))); };
    return mantissa(r) | (mantissa(g) << 9) | (mantissa(b) << 18) | (static_cast<uint32_t>(shared) << 27);
}

void PackRGBM(const float rgb[3], uint8_t out[4])
{
    const auto clamp01 = [](float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; };
    float m = clamp01(std::max(rgb[0], std::max(rgb[1], rgb[2])) / kRgbmRange);
    m = std::ceil(m * 255.0f) / 255.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = m > 0.0f ? static_cast<uint8_t>(clamp01(rgb[c] / (m * kRgbmRange)) * 255.0f + 0.5f) : 0;
    out[3] = static_cast<uint8_t>(m * 255.0f + 0.5f);
}

bool InputGrid(const InputWorkspace* workspace, int32_t* width, int32_t* height)
{
    if (workspace == nullptr)
        return false;
    const DataBlock& block = workspace->blocks[0];
    if (block.payload == nullptr || block.length < int32_t(sizeof(InputWorkspaceTexels)))
        return false;
    InputWorkspaceTexels texels;
    std::memcpy(&texels, block.payload, sizeof(texels));
    if (texels.width <= 0 || texels.height <= 0 || texels.width > kMaxSystemTextureSize || texels.height > kMaxSystemTextureSize)
        return false;
    *width = texels.width;
    *height = texels.height;
    return true;
}
} // namespace

void RunTaskInline(const TaskProcessor& task)
{
    while (ProcessWork(task.worker, task.threadIndex))
    {
        if (task.limiter != nullptr && task.limiter->ShouldStop())
            break;
    }
}

// What the solver reads of the kit's objects.
struct SolverAccess
{
    static void Solve(BaseUpdateManager& manager, UpdateManagerWorkerState& state);
    static void MarkChanged(BaseSystem& system);
    static void MarkAllChanged(UpdateManagerWorkerState& state);
    static void DestroySpace(SolutionSpace* space);

    // The rows of one system's output, handed out one at a time to whichever thread asks.
    class SystemRows : public ITaskWorker
    {
    public:
        SystemRows(BaseSystem& system, SolutionSpace& space, const float light[3], const float environment[3], float scale, bool directional)
            : m_Space(space), m_Scale(scale)
        {
            for (int c = 0; c < 3; ++c)
                m_Incoming[c] = light[c] + environment[c];
            m_Width = space.m_Core->header.outputWidth;
            m_Height = space.m_Core->header.outputHeight;
            IGpuTextureUpdater* updater = space.m_Textures[0]->GetTextureUpdater();
            m_Irradiance = static_cast<uint8_t*>(updater->GetTextureData(0));
            m_IrradiancePitch = updater->GetRowPitch();
            if (space.m_Textures[1] != nullptr && directional)
            {
                IGpuTextureUpdater* second = space.m_Textures[1]->GetTextureUpdater();
                m_Directionality = static_cast<uint8_t*>(second->GetTextureData(0));
                m_DirectionalityPitch = second->GetRowPitch();
            }
            const SystemAlbedoData& albedo = system.m_AlbedoData;
            int32_t gridWidth = 0, gridHeight = 0;
            if (albedo.m_Valid == 1 && InputGrid(system.m_InputWorkspace, &gridWidth, &gridHeight))
            {
                const int32_t texels = gridWidth * gridHeight;
                if (albedo.m_AlbedoBuffer != nullptr && GetBufferTexelCount(albedo.m_AlbedoBuffer) == texels)
                    m_Albedo = GetBufferTexels(albedo.m_AlbedoBuffer);
                if (albedo.m_EmissiveBuffer != nullptr && GetBufferTexelCount(albedo.m_EmissiveBuffer) == texels)
                    m_Emission = GetBufferTexels(albedo.m_EmissiveBuffer);
                m_GridWidth = gridWidth;
                m_GridHeight = gridHeight;
            }
        }

        int32_t RowsHandedOut() const { return std::min(m_NextRow.load(), m_Height); }

        bool DoWork(int32_t) override
        {
            const int32_t row = m_NextRow.fetch_add(1);
            if (row >= m_Height)
                return false;
            SolveRow(row);
            return row + 1 < m_Height;
        }

    private:
        void SolveRow(int32_t y)
        {
            uint8_t* irradiance = m_Irradiance + static_cast<ptrdiff_t>(y) * m_IrradiancePitch;
            for (int32_t x = 0; x < m_Width; ++x)
            {
                float albedo[3] = {1.0f, 1.0f, 1.0f};
                float emission[3] = {0.0f, 0.0f, 0.0f};
                if (m_Albedo != nullptr || m_Emission != nullptr)
                {
                    const int64_t gx = int64_t(x) * m_GridWidth / std::max(1, m_Width);
                    const int64_t gy = int64_t(y) * m_GridHeight / std::max(1, m_Height);
                    const int64_t texel = (gy * m_GridWidth + gx) * 4;
                    for (int c = 0; c < 3; ++c)
                    {
                        if (m_Albedo != nullptr)
                            albedo[c] = m_Albedo[texel + c];
                        if (m_Emission != nullptr)
                            emission[c] = m_Emission[texel + c];
                    }
                }
                float value[3];
                for (int c = 0; c < 3; ++c)
                    value[c] = albedo[c] * m_Incoming[c] * m_Scale + emission[c];
                if (m_Space.m_OutputFormat == kIrradianceOutputRGB9E5)
                {
                    const uint32_t packed = PackRGB9E5(value[0], value[1], value[2]);
                    std::memcpy(irradiance + x * 4, &packed, 4);
                }
                else
                {
                    PackRGBM(value, irradiance + x * 4);
                }
            }
            if (m_Directionality != nullptr)
            {
                uint8_t* directionality = m_Directionality + static_cast<ptrdiff_t>(y) * m_DirectionalityPitch;
                for (int32_t x = 0; x < m_Width; ++x)
                {
                    const uint8_t flat[4] = {128, 128, 255, 255};
                    std::memcpy(directionality + x * 4, flat, 4);
                }
            }
        }

        SolutionSpace& m_Space;
        float m_Incoming[3];
        float m_Scale;
        int32_t m_Width = 0, m_Height = 0;
        uint8_t* m_Irradiance = nullptr;
        int32_t m_IrradiancePitch = 0;
        uint8_t* m_Directionality = nullptr;
        int32_t m_DirectionalityPitch = 0;
        const float* m_Albedo = nullptr;
        const float* m_Emission = nullptr;
        int32_t m_GridWidth = 0, m_GridHeight = 0;
        std::atomic<int32_t> m_NextRow{0};
    };
};

struct EnvironmentColour
{
    float rgb[3];
};

struct UpdateManagerWorkerState
{
    // The queue: positions grow without wrapping; an entry sits at position % kRingBytes.
    // The writer's and the reader's positions on lines of their own.
    uint8_t* ring = nullptr;
    alignas(64) std::atomic<uint64_t> committed{0};
    uint64_t reserved = 0; // the writer's own
    alignas(64) std::atomic<uint64_t> read{0};
    alignas(64) std::atomic<bool> readerSleeping{false};
    std::atomic<bool> writerWaiting{false};
    alignas(64) bool commandEvent = false;
    std::mutex mutex;
    std::condition_variable readerWake;
    std::condition_variable writerWake;
    std::condition_variable flushed;
    bool quit = false;
    uint64_t flushesDone = 0;
    std::thread thread;

    // The worker's view, touched only by commands.
    std::map<Geo::GeoGuid, BaseSystem*> systems;
    std::map<Geo::GeoGuid, BaseProbeSet*> probeSets;
    std::map<Geo::GeoGuid, LightEntry> lights;
    std::map<Geo::GeoGuid, EnvironmentColour> environments; // average colours
    IndirectLightingParameters parameters;
    std::atomic<int32_t> solvesInFlight{0};

    // What executed commands published for the main thread, under mutex.
    IndirectLightingParameters publishedParameters;
    int32_t publishedLightCount = 0;
    std::vector<BaseSystem*> releasedSystems;
    std::vector<BaseProbeSet*> releasedProbeSets;
    std::vector<SolutionSpace*> releasedSpaces;

    // The main thread's view.
    std::map<Geo::GeoGuid, BaseSystem*> mainSystems;
    std::map<Geo::GeoGuid, BaseProbeSet*> mainProbeSets;
};

UpdateManagerWorker::UpdateManagerWorker(BaseUpdateManager& manager, bool threaded)
    : m_Manager(manager), m_Threaded(threaded), m_State(new UpdateManagerWorkerState)
{
    if (threaded)
        m_State->ring = static_cast<uint8_t*>(Geo::Allocate(kRingBytes, 16, "UpdateManagerWorker queue"));
    // Without its queue the manager runs commands at once, as an unthreaded one does.
    if (m_State->ring == nullptr)
        m_Threaded = false;
}

UpdateManagerWorker::~UpdateManagerWorker()
{
    Geo::Free(m_State->ring, "UpdateManagerWorker queue");
    delete m_State;
}

void* UpdateManagerWorker::ReserveCommand(size_t size)
{
    UpdateManagerWorkerState& state = *m_State;
    const size_t need = kEntryHeaderBytes + AlignUp16(size);
    if (need > kRingBytes / 2)
    {
        Geo::ReportError(Geo::kSeverityError, "UpdateManagerWorker: command larger than the queue");
        return nullptr;
    }
    const size_t offset = static_cast<size_t>(state.reserved % kRingBytes);
    const size_t skip = kRingBytes - offset < need ? kRingBytes - offset : 0;
    const auto hasRoom = [&] { return state.reserved + skip + need - state.read.load() <= kRingBytes; };
    if (!hasRoom())
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.writerWaiting.store(true);
        state.writerWake.wait(lock, hasRoom);
        state.writerWaiting.store(false);
    }
    if (skip != 0)
    {
        EntryHeader header = {static_cast<uint32_t>(skip), kEntrySkip, 0};
        std::memcpy(state.ring + offset, &header, sizeof(header));
        state.reserved += skip;
    }
    uint8_t* entry = state.ring + state.reserved % kRingBytes;
    EntryHeader header = {static_cast<uint32_t>(need), kEntryCommand, 0};
    std::memcpy(entry, &header, sizeof(header));
    state.reserved += need;
    return entry + kEntryHeaderBytes;
}

void UpdateManagerWorker::CommitCommand()
{
    m_State->committed.store(m_State->reserved);
}

void UpdateManagerWorker::SetCommandEvent(int32_t value)
{
    UpdateManagerWorkerState& state = *m_State;
    if (value == 0 || !state.readerSleeping.load())
        return;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.commandEvent = true;
    state.readerWake.notify_one();
}

BaseSystem* UpdateManagerWorker::Find(const Geo::GeoGuid& guid, BaseSystem*) const
{
    const auto found = m_State->systems.find(guid);
    return found != m_State->systems.end() ? found->second : nullptr;
}

BaseProbeSet* UpdateManagerWorker::Find(const Geo::GeoGuid& guid, BaseProbeSet*) const
{
    const auto found = m_State->probeSets.find(guid);
    return found != m_State->probeSets.end() ? found->second : nullptr;
}

void UpdateManagerWorker::UpdateLight(const LightUpdate& update)
{
    UpdateManagerWorkerState& state = *m_State;
    LightEntry entry = {};
    std::memcpy(&entry.kind, update.description, sizeof(int32_t));
    size_t bytes = 0;
    switch (entry.kind)
    {
        case kLightKindDirectional: bytes = sizeof(DirectionalLight); break;
        case kLightKindPoint: bytes = sizeof(PointLight); break;
        case kLightKindSpot: bytes = sizeof(Spotlight); break;
        default: Geo::ReportError(Geo::kSeverityError, "UpdateLight: unknown light kind"); return;
    }
    std::memcpy(entry.description, update.description, bytes);
    state.lights[update.key] = entry;
    SolverAccess::MarkAllChanged(state);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.publishedLightCount = static_cast<int32_t>(state.lights.size());
}

void SolverAccess::MarkChanged(BaseSystem& system)
{
    for (int32_t i = 0; i < system.m_SpaceCount; ++i)
        if (system.m_Spaces[i] != nullptr)
            system.m_Spaces[i]->m_SolvesSinceChange.store(0);
}

void SolverAccess::MarkAllChanged(UpdateManagerWorkerState& state)
{
    for (auto& entry : state.systems)
        MarkChanged(*entry.second);
    for (auto& entry : state.probeSets)
        entry.second->m_SolveCount = 0;
}

namespace
{
// The light every texel receives: each light taken at the world origin, facing +z.
void SumLights(const UpdateManagerWorkerState& state, float sum[3])
{
    sum[0] = sum[1] = sum[2] = 0.0f;
    for (const auto& entry : state.lights)
    {
        const LightEntry& light = entry.second;
        float weight = 0.0f;
        const auto falloff = [](const float position[4], float range, const float* table) {
            if (table == nullptr || !(range > 0.0f))
                return 0.0f;
            const float d = std::sqrt(position[0] * position[0] + position[1] * position[1] + position[2] * position[2]) / range;
            if (!(d < 1.0f))
                return 0.0f;
            const int index = std::clamp(static_cast<int>(15.0f * (1.0f - d)), 0, kFalloffTableSize - 1);
            return table[index];
        };
        if (light.kind == kLightKindDirectional)
        {
            DirectionalLight d;
            std::memcpy(&d, light.description, sizeof(d));
            weight = std::max(0.0f, -d.m_Direction[2]);
            sum[0] += d.m_Colour[0] * weight;
            sum[1] += d.m_Colour[1] * weight;
            sum[2] += d.m_Colour[2] * weight;
            continue;
        }
        if (light.kind == kLightKindPoint)
        {
            PointLight p;
            std::memcpy(&p, light.description, sizeof(p));
            weight = falloff(p.m_Position, p.m_Range, p.m_FalloffTable);
            for (int c = 0; c < 3; ++c)
                sum[c] += p.m_Colour[c] * weight;
            continue;
        }
        Spotlight s;
        std::memcpy(&s, light.description, sizeof(s));
        weight = falloff(s.m_Position, s.m_Range, s.m_FalloffTable);
        for (int c = 0; c < 3; ++c)
            sum[c] += s.m_Colour[c] * weight;
    }
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(sum[c]))
            sum[c] = 0.0f;
}

void EnvironmentOf(const UpdateManagerWorkerState& state, const Geo::GeoGuid& guid, float out[3])
{
    const auto found = state.environments.find(guid);
    for (int c = 0; c < 3; ++c)
        out[c] = found != state.environments.end() ? found->second.rgb[c] : 0.0f;
}
} // namespace

void SolverAccess::Solve(BaseUpdateManager& manager, UpdateManagerWorkerState& state)
{
    const UpdateManagerProperties& properties = manager.GetProperties();
    const bool directional = properties.m_SolveType == kSolveDirectional;
    float light[3];
    SumLights(state, light);
    const float scale = std::isfinite(state.parameters.m_IndirectOutputScale) ? state.parameters.m_IndirectOutputScale : 1.0f;
    IThreadGroup* group = properties.m_ThreadGroup;
    const int32_t threads = group != nullptr ? std::max(0, group->GetNumThreads()) : 0;
    std::vector<TaskProcessor> tasks(static_cast<size_t>(std::max(1, threads)));

    for (auto& entry : state.systems)
    {
        BaseSystem& system = *entry.second;
        SolutionSpace* space = system.m_SpaceCount > 0 ? system.m_Spaces[0] : nullptr;
        if (space == nullptr)
            continue;
        const int32_t pending = system.GetPendingUpdateCount();
        if (space->m_SolvesSinceChange.load() >= kSolvesToConverge && pending <= 0)
            continue;
        float environment[3];
        EnvironmentOf(state, system.m_EnvironmentGuid, environment);
        IGpuTextureUpdater* updaters[2] = {space->m_Textures[0]->GetTextureUpdater(),
            directional && space->m_Textures[1] != nullptr ? space->m_Textures[1]->GetTextureUpdater() : nullptr};
        for (IGpuTextureUpdater* updater : updaters)
            if (updater != nullptr)
                updater->BeginWrite();
        SystemRows rows(system, *space, light, environment, scale, directional);
        const int32_t height = space->m_Core->header.outputHeight;
        // A limiter may end a dispatch early: dispatch again until every row is written.
        while (rows.RowsHandedOut() < height)
        {
            for (size_t i = 0; i < tasks.size(); ++i)
                tasks[i] = {&rows, properties.m_Limiter, static_cast<int32_t>(i)};
            const int32_t before = rows.RowsHandedOut();
            if (threads > 0)
                group->RunOnAllWorkers(tasks.data(), "SolveIrradiance");
            else
                RunTaskInline(tasks[0]);
            // A group that ran nothing (its workers stopped) must not stall the solve.
            if (rows.RowsHandedOut() == before)
                RunTaskInline({&rows, nullptr, 0});
        }
        for (IGpuTextureUpdater* updater : updaters)
            if (updater != nullptr)
                updater->EndWrite();
        space->m_SolvesSinceChange.store(std::min(space->m_SolvesSinceChange.load() + 1, 1 << 20));
        system.SetPendingUpdateCount(pending - 1);
        space->m_IrradianceValid.store(true);
        if (updaters[1] != nullptr)
            space->m_DirectionalityValid.store(true);
        space->m_NewOutput.store(true);
        system.OnOutputWritten();
    }

    for (auto& entry : state.probeSets)
    {
        BaseProbeSet& probeSet = *entry.second;
        if (probeSet.m_SolveCount >= kSolvesToConverge)
            continue;
        float environment[3];
        EnvironmentOf(state, probeSet.m_EnvironmentGuid, environment);
        for (uint32_t p = 0; p < probeSet.m_ProbeCount; ++p)
        {
            float* coefficients = probeSet.m_Output + size_t(p) * 27;
            std::fill(coefficients, coefficients + 27, 0.0f);
            for (int c = 0; c < 3; ++c)
                coefficients[c * 9] = environment[c];
        }
        ++probeSet.m_SolveCount;
        probeSet.m_OutputVersion.fetch_add(1);
    }
}

// Systems ----------------------------------------------------------------------------------------

bool BaseSystem::SetSolutionSpaces(SolutionSpace* const* spaces, int32_t count)
{
    if (count < 0 || count > kMaxSolutionSpaces || (count > 0 && spaces == nullptr))
        return false;
    if (m_Manager != nullptr)
    {
        m_Manager->SetSystemSolutionSpaces(this, spaces, count);
        return true;
    }
    for (int32_t i = 0; i < kMaxSolutionSpaces; ++i)
        m_RequestedSpaces[i] = m_Spaces[i] = i < count ? spaces[i] : nullptr;
    m_SpaceCount = count;
    return true;
}

SolutionSpace* BaseSystem::GetSolutionSpace(int32_t index) const
{
    return index >= 0 && index < kMaxSolutionSpaces ? m_RequestedSpaces[index] : nullptr;
}

void BaseSystem::SetEnvironmentGuid(Geo::GeoGuid guid)
{
    m_EnvironmentGuid = guid;
    SolverAccess::MarkChanged(*this);
}

void BaseSystem::SetAlbedoData(const SystemAlbedoData& data)
{
    m_AlbedoData = data;
    SolverAccess::MarkChanged(*this);
}

void CpuSystem::DestroySelf()
{
    this->~CpuSystem();
    Geo::Free(this, "CpuSystem this");
}

void BaseProbeSet::SetEnvironmentGuid(Geo::GeoGuid guid)
{
    m_EnvironmentGuid = guid;
    m_SolveCount = 0;
}

void BaseProbeSet::DestroySelf()
{
    this->~BaseProbeSet();
    Geo::Free(this, "ProbeSet this");
}


// The manager -----------------------------------------------------------------------------------

template<class Operation>
void BaseUpdateManager::Enqueue(Operation operation)
{
    if (!m_Worker->IsThreaded())
    {
        operation(m_Worker);
        return;
    }
    typedef OperationCommand<Operation> QueuedCommand;
    static_assert(alignof(QueuedCommand) <= 16, "queued commands are 16-byte aligned");
    void* memory = m_Worker->ReserveCommand(sizeof(QueuedCommand));
    if (memory == nullptr)
        return;
    new (memory) QueuedCommand(operation);
    m_Worker->CommitCommand();
    m_Worker->SetCommandEvent(1);
}

BaseUpdateManager::BaseUpdateManager(const UpdateManagerProperties& properties, bool threaded)
    : m_Properties(properties), m_Worker(new UpdateManagerWorker(*this, threaded))
{
    if (!m_Worker->IsThreaded() && m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->StartWorkers();
}

BaseUpdateManager::~BaseUpdateManager()
{
    StopUpdateThread();
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    if (m_Properties.m_ThreadGroup != nullptr)
    {
        if (!m_Worker->IsThreaded())
            m_Properties.m_ThreadGroup->StopWorkers();
        m_Properties.m_ThreadGroup->DestroySelf();
        m_Properties.m_ThreadGroup = nullptr;
    }
    ReleaseQueuedObjects();
    for (auto& entry : state.systems)
    {
        BaseSystem* system = entry.second;
        for (int32_t i = 0; i < system->m_SpaceCount; ++i)
        {
            SolutionSpace* space = system->m_Spaces[i];
            if (space != nullptr && std::find(system->m_Spaces, system->m_Spaces + i, space) == system->m_Spaces + i)
                SolverAccess::DestroySpace(space);
        }
        system->m_Manager = nullptr;
        system->DestroySelf();
    }
    for (auto& entry : state.probeSets)
        entry.second->DestroySelf();
    delete m_Worker;
}

void BaseUpdateManager::DestroySelf()
{
    delete this;
}

bool BaseUpdateManager::IsThreaded() const
{
    return m_Worker->IsThreaded();
}

void BaseUpdateManager::StartUpdateThread()
{
    if (!m_Worker->IsThreaded())
        return;
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    state.thread = std::thread([this, &state] {
        pthread_setname_np(pthread_self(), "EnlightenUpdate");
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->StartWorkers();
        for (;;)
        {
            uint64_t position = state.read.load();
            const uint64_t end = state.committed.load();
            while (position < end)
            {
                uint8_t* entry = state.ring + position % kRingBytes;
                EntryHeader header;
                std::memcpy(&header, entry, sizeof(header));
                if (header.kind == kEntryCommand)
                {
                    Command* command = reinterpret_cast<Command*>(entry + kEntryHeaderBytes);
                    command->Execute(m_Worker);
                    command->~Command();
                }
                position += header.bytes;
                state.read.store(position);
                if (state.writerWaiting.load())
                {
                    std::lock_guard<std::mutex> lock(state.mutex);
                    state.writerWake.notify_one();
                }
            }
            std::unique_lock<std::mutex> lock(state.mutex);
            state.readerSleeping.store(true);
            state.readerWake.wait(lock, [&] { return state.commandEvent || state.quit || state.committed.load() != state.read.load(); });
            state.readerSleeping.store(false);
            state.commandEvent = false;
            if (state.quit && state.committed.load() == state.read.load())
                break;
        }
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->StopWorkers();
    });
}

void BaseUpdateManager::StopUpdateThread()
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    if (!state.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.quit = true;
        state.readerWake.notify_one();
    }
    state.thread.join();
}

void BaseUpdateManager::Update()
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    if (!m_Worker->IsThreaded())
    {
        SolverAccess::Solve(*this, state);
        return;
    }
    state.solvesInFlight.fetch_add(1);
    Enqueue([this, &state](UpdateManagerWorker*) {
        SolverAccess::Solve(*this, state);
        state.solvesInFlight.fetch_sub(1);
    });
}

CpuSystem* BaseUpdateManager::CreateCpuSystem()
{
    void* memory = Geo::Allocate(sizeof(CpuSystem), alignof(CpuSystem), "CpuSystem");
    return memory != nullptr ? new (memory) CpuSystem(0) : nullptr;
}

void BaseUpdateManager::Flush()
{
    if (!m_Worker->IsThreaded())
        return;
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    uint64_t target;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        target = state.flushesDone + 1;
    }
    Enqueue([&state](UpdateManagerWorker*) {
        std::lock_guard<std::mutex> lock(state.mutex);
        ++state.flushesDone;
        state.flushed.notify_all();
    });
    std::unique_lock<std::mutex> lock(state.mutex);
    state.flushed.wait(lock, [&] { return state.flushesDone >= target; });
}

bool BaseUpdateManager::IsBusy() const
{
    return m_Worker->IsThreaded() && m_Worker->m_State->solvesInFlight.load() >= kMaxSolvesInFlight;
}

void BaseUpdateManager::ReleaseQueuedObjects()
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    std::vector<BaseSystem*> systems;
    std::vector<BaseProbeSet*> probeSets;
    std::vector<SolutionSpace*> spaces;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        systems.swap(state.releasedSystems);
        probeSets.swap(state.releasedProbeSets);
        spaces.swap(state.releasedSpaces);
    }
    // Only removals the worker executed are listed: nothing here is read by a queued command.
    for (BaseSystem* system : systems)
    {
        system->m_Manager = nullptr;
        system->DestroySelf();
    }
    for (BaseProbeSet* probeSet : probeSets)
        probeSet->DestroySelf();
    for (SolutionSpace* space : spaces)
        SolverAccess::DestroySpace(space);
}

CpuSystem* BaseUpdateManager::AllocateSystem(const InputWorkspace* inputWorkspace, const void* visibilityData, int32_t)
{
    if (inputWorkspace == nullptr)
    {
        Geo::ReportError(Geo::kSeverityError, "AllocateSystem: no input workspace");
        return nullptr;
    }
    CpuSystem* system = CreateCpuSystem();
    if (system == nullptr)
        return nullptr;
    system->m_Guid = inputWorkspace->header.systemGuid;
    system->m_InputWorkspace = inputWorkspace;
    system->m_VisibilityData = visibilityData;
    return system;
}

bool BaseUpdateManager::AddSystem(BaseSystem* system)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    if (system == nullptr || system->m_Manager != nullptr || state.mainSystems.count(system->m_Guid) != 0)
        return false;
    system->m_Manager = this;
    state.mainSystems[system->m_Guid] = system;
    Enqueue([system, &state](UpdateManagerWorker*) {
        state.systems[system->m_Guid] = system;
        SolverAccess::MarkChanged(*system);
    });
    return true;
}

void BaseUpdateManager::RemoveSystem(const Geo::GeoGuid& guid, int32_t)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    const auto found = state.mainSystems.find(guid);
    if (found == state.mainSystems.end())
        return;
    BaseSystem* system = found->second;
    state.mainSystems.erase(found);
    Enqueue([guid, system, &state](UpdateManagerWorker*) {
        state.systems.erase(guid);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.releasedSystems.push_back(system);
    });
}

BaseProbeSet* BaseUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t, const float* positions, uint32_t positionCount,
    int32_t outputFormat, float* output, size_t outputBytes)
{
    const char* refusal = nullptr;
    if (core == nullptr)
        refusal = "AllocateProbeSet: no core";
    else if (outputFormat != kProbeOutputFloat27)
        refusal = "AllocateProbeSet: unsupported output format";
    else if (positions == nullptr || positionCount < core->header.probeCount)
        refusal = "AllocateProbeSet: fewer positions than probes";
    else if (output == nullptr || outputBytes / kProbeOutputBytes < core->header.probeCount)
        refusal = "AllocateProbeSet: output too small";
    if (refusal != nullptr)
    {
        Geo::ReportError(Geo::kSeverityError, refusal);
        return nullptr;
    }
    void* memory = Geo::Allocate(sizeof(BaseProbeSet), alignof(BaseProbeSet), "ProbeSet");
    if (memory == nullptr)
        return nullptr;
    BaseProbeSet* probeSet = new (memory) BaseProbeSet();
    probeSet->m_Guid = core->header.probeSetGuid;
    probeSet->m_Core = core;
    probeSet->m_ProbeCount = core->header.probeCount;
    probeSet->m_Output = output;
    probeSet->m_OutputFormat = outputFormat;
    return probeSet;
}

bool BaseUpdateManager::AddProbeSet(BaseProbeSet* probeSet)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    if (probeSet == nullptr || probeSet->m_Manager != nullptr || state.mainProbeSets.count(probeSet->m_Guid) != 0)
        return false;
    probeSet->m_Manager = this;
    state.mainProbeSets[probeSet->m_Guid] = probeSet;
    Enqueue([probeSet, &state](UpdateManagerWorker*) {
        state.probeSets[probeSet->m_Guid] = probeSet;
        probeSet->m_SolveCount = 0;
    });
    return true;
}

void BaseUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid, int32_t)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    const auto found = state.mainProbeSets.find(guid);
    if (found == state.mainProbeSets.end())
        return;
    BaseProbeSet* probeSet = found->second;
    state.mainProbeSets.erase(found);
    Enqueue([guid, probeSet, &state](UpdateManagerWorker*) {
        state.probeSets.erase(guid);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.releasedProbeSets.push_back(probeSet);
    });
}

void BaseUpdateManager::RemoveLight(const Geo::GeoGuid& key)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    Enqueue([key, &state](UpdateManagerWorker*) {
        if (state.lights.erase(key) != 0)
            SolverAccess::MarkAllChanged(state);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.publishedLightCount = static_cast<int32_t>(state.lights.size());
    });
}

void BaseUpdateManager::SetParameters(const IndirectLightingParameters& parameters)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    Enqueue([parameters, &state](UpdateManagerWorker*) {
        state.parameters = parameters;
        SolverAccess::MarkAllChanged(state);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.publishedParameters = parameters;
    });
}

void BaseUpdateManager::RefreshAll(int32_t)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    Enqueue([&state](UpdateManagerWorker*) { SolverAccess::MarkAllChanged(state); });
}

void BaseUpdateManager::InputChanged()
{
    RefreshAll(-1);
}

bool BaseUpdateManager::UpdateEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels)
{
    if (texels == nullptr || resolution < 1 || resolution > kMaxEnvironmentResolution)
    {
        Geo::ReportError(Geo::kSeverityError, "UpdateEnvironment: no texels or resolution outside 1..256");
        return false;
    }
    const size_t count = size_t(6) * size_t(resolution) * size_t(resolution);
    double sum[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += texels[i * 4 + c];
    float average[3];
    for (int c = 0; c < 3; ++c)
    {
        average[c] = static_cast<float>(sum[c] / double(count));
        if (!std::isfinite(average[c]))
            average[c] = 0.0f;
    }
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    const float r = average[0], g = average[1], b = average[2];
    Enqueue([guid, r, g, b, &state](UpdateManagerWorker*) {
        float* stored = state.environments[guid].rgb;
        stored[0] = r;
        stored[1] = g;
        stored[2] = b;
        SolverAccess::MarkAllChanged(state);
    });
    return true;
}

void BaseUpdateManager::ClearEnvironment(const Geo::GeoGuid& guid)
{
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    Enqueue([guid, &state](UpdateManagerWorker*) {
        if (state.environments.erase(guid) != 0)
            SolverAccess::MarkAllChanged(state);
    });
}

void BaseUpdateManager::SetSystemSolutionSpaces(BaseSystem* system, SolutionSpace* const* spaces, int32_t count)
{
    struct Spaces
    {
        SolutionSpace* spaces[BaseSystem::kMaxSolutionSpaces];
        int32_t count;
    } copy = {};
    for (int32_t i = 0; i < count; ++i)
        copy.spaces[i] = spaces[i];
    copy.count = count;
    for (int32_t i = 0; i < BaseSystem::kMaxSolutionSpaces; ++i)
        system->m_RequestedSpaces[i] = copy.spaces[i];
    Enqueue([system, copy](UpdateManagerWorker*) {
        for (int32_t i = 0; i < BaseSystem::kMaxSolutionSpaces; ++i)
            system->m_Spaces[i] = copy.spaces[i];
        system->m_SpaceCount = copy.count;
        SolverAccess::MarkChanged(*system);
    });
}

namespace
{
int32_t FormatCodeOf(int32_t irradianceOutputFormat, int32_t output)
{
    return output == 0 && irradianceOutputFormat == kIrradianceOutputRGB9E5 ? kGpuTextureFormatRGB9E5 : kGpuTextureFormatRGBM;
}

} // namespace

void SolverAccess::DestroySpace(SolutionSpace* space)
{
    for (IGpuTexture* texture : space->m_Textures)
        if (texture != nullptr)
            texture->DestroySelf();
    space->~SolutionSpace();
    Geo::Free(space, "SolutionSpace this");
}

SolutionSpace* BaseUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const textures[4], int32_t irradianceOutputFormat)
{
    const char* refusal = nullptr;
    int32_t width = 0, height = 0;
    if (core == nullptr || !GetTextureSize(core, kTextureKindOutput, &width, &height))
        refusal = "AllocateSystemSolutionSpace: no system core";
    else if (irradianceOutputFormat != kIrradianceOutputRGB9E5 && irradianceOutputFormat != kIrradianceOutputRGBM)
        refusal = "AllocateSystemSolutionSpace: unsupported irradiance output format";
    else if (textures == nullptr || textures[0] == nullptr || textures[0]->GetTextureUpdater() == nullptr)
        refusal = "AllocateSystemSolutionSpace: no irradiance texture";
    else
    {
        for (int32_t output = 0; output < 2 && refusal == nullptr; ++output)
        {
            IGpuTexture* texture = textures[output];
            if (texture == nullptr)
                continue;
            IGpuTextureUpdater* updater = texture->GetTextureUpdater();
            if (updater == nullptr || !updater->IsFormatCompatible(FormatCodeOf(irradianceOutputFormat, output)))
                refusal = "AllocateSystemSolutionSpace: texture format not compatible with the output";
            else if (updater->GetTextureData(0) == nullptr || updater->GetRowPitch() < int64_t(width) * 4)
                refusal = "AllocateSystemSolutionSpace: texture too small for the output";
        }
    }
    if (refusal != nullptr)
    {
        Geo::ReportError(Geo::kSeverityError, refusal);
        return nullptr;
    }
    void* memory = Geo::Allocate(sizeof(SolutionSpace), alignof(SolutionSpace), "SolutionSpace");
    if (memory == nullptr)
        return nullptr;
    SolutionSpace* space = new (memory) SolutionSpace();
    space->m_Core = core;
    for (int i = 0; i < 4; ++i)
        space->m_Textures[i] = textures[i];
    space->m_OutputFormat = irradianceOutputFormat;
    return space;
}

void BaseUpdateManager::ReleaseSolutionSpaces(SolutionSpace* const* spaces, int32_t count)
{
    if (spaces == nullptr || count <= 0)
        return;
    UpdateManagerWorkerState& state = *m_Worker->m_State;
    for (int32_t first = 0; first < count; first += BaseSystem::kMaxSolutionSpaces)
    {
        struct Batch
        {
            SolutionSpace* spaces[BaseSystem::kMaxSolutionSpaces];
        } batch = {};
        for (int32_t i = 0; i < BaseSystem::kMaxSolutionSpaces && first + i < count; ++i)
            batch.spaces[i] = spaces[first + i];
        for (auto& entry : state.mainSystems)
            for (SolutionSpace*& requested : entry.second->m_RequestedSpaces)
                for (SolutionSpace* released : batch.spaces)
                    if (released != nullptr && requested == released)
                        requested = nullptr;
        Enqueue([batch, &state](UpdateManagerWorker*) {
            for (auto& entry : state.systems)
            {
                BaseSystem& system = *entry.second;
                int32_t kept = 0;
                for (int32_t i = 0; i < system.m_SpaceCount; ++i)
                {
                    SolutionSpace* space = system.m_Spaces[i];
                    if (std::find(std::begin(batch.spaces), std::end(batch.spaces), space) == std::end(batch.spaces))
                        system.m_Spaces[kept++] = space;
                }
                for (int32_t i = kept; i < system.m_SpaceCount; ++i)
                    system.m_Spaces[i] = nullptr;
                system.m_SpaceCount = kept;
            }
            std::lock_guard<std::mutex> lock(state.mutex);
            for (SolutionSpace* space : batch.spaces)
                if (space != nullptr)
                    state.releasedSpaces.push_back(space);
        });
    }
}

bool BaseUpdateManager::IsConverged(const SolutionSpace* space) const
{
    return space != nullptr && space->m_SolvesSinceChange.load() >= kSolvesToConverge;
}

BaseSystem* BaseUpdateManager::FindSystem(const Geo::GeoGuid& guid) const
{
    const auto& systems = m_Worker->m_State->mainSystems;
    const auto found = systems.find(guid);
    return found != systems.end() ? found->second : nullptr;
}

BaseProbeSet* BaseUpdateManager::FindProbeSet(const Geo::GeoGuid& guid) const
{
    const auto& probeSets = m_Worker->m_State->mainProbeSets;
    const auto found = probeSets.find(guid);
    return found != probeSets.end() ? found->second : nullptr;
}

int32_t BaseUpdateManager::GetSystemCount() const
{
    return static_cast<int32_t>(m_Worker->m_State->mainSystems.size());
}

IndirectLightingParameters BaseUpdateManager::GetParameters() const
{
    std::lock_guard<std::mutex> lock(m_Worker->m_State->mutex);
    return m_Worker->m_State->publishedParameters;
}

int32_t BaseUpdateManager::GetLightCount() const
{
    std::lock_guard<std::mutex> lock(m_Worker->m_State->mutex);
    return m_Worker->m_State->publishedLightCount;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties) : CpuUpdateManager(properties, true)
{
    StartUpdateThread();
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    StopUpdateThread();
}
} // namespace Enlighten
