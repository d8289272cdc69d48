// The system: set-up before init, start and shut-down (the DSP clock survives them), the block
// loop every output shares, the non-real-time time source and the kit's hooks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "internal.h"
#include "Kits/Sim/SimClock.h"

namespace kits::fmod
{
namespace
{
// Channel handles name their system by its index here.
std::mutex g_RegistryMutex;
SystemImpl* g_Registry[256] = {};

// Shorter blocks are mixed at this length.
constexpr unsigned int kMinimumBlockLength = 64;

// DSP plug-in handles start here, apart from the output plug-ins' small numbers.
constexpr unsigned int kDspPluginHandleBase = 0x10000;

// At most this much audio per System::update: a time source that leaps never blocks the caller
// without bound.
constexpr double kMaxSecondsPerUpdate = 60.0;

int ChannelsOf(FMOD_SPEAKERMODE mode, int raw)
{
    switch (mode)
    {
    case FMOD_SPEAKERMODE_RAW: return raw != 0 ? raw : 2;
    case FMOD_SPEAKERMODE_MONO: return 1;
    case FMOD_SPEAKERMODE_QUAD: return 4;
    case FMOD_SPEAKERMODE_SURROUND: return 5;
    case FMOD_SPEAKERMODE_5POINT1: return 6;
    case FMOD_SPEAKERMODE_7POINT1: return 8;
    case FMOD_SPEAKERMODE_STEREO:
    case FMOD_SPEAKERMODE_PROLOGIC: break;
    }
    return 2;
}

FMOD_OUTPUTTYPE ResolveAutomatic(FMOD_OUTPUTTYPE type)
{
    if (type != FMOD_OUTPUTTYPE_AUTODETECT)
        return type;
    const char* chosen = getenv("KESTU_FMOD_OUTPUT");
    if (chosen == nullptr)
        return FMOD_OUTPUTTYPE_NOSOUND;
    if (strcmp(chosen, "wav") == 0)
        return FMOD_OUTPUTTYPE_WAVWRITER;
    if (strcmp(chosen, "nosound_nrt") == 0)
        return FMOD_OUTPUTTYPE_NOSOUND_NRT;
    if (strcmp(chosen, "wav_nrt") == 0)
        return FMOD_OUTPUTTYPE_WAVWRITER_NRT;
    return FMOD_OUTPUTTYPE_NOSOUND;
}

// In virtual time the mix follows the simulator's clock instead of the wall clock.
FMOD_OUTPUTTYPE Resolve(FMOD_OUTPUTTYPE type)
{
    const FMOD_OUTPUTTYPE output = ResolveAutomatic(type);
    if (!kits::sim::IsVirtualTime())
        return output;
    if (output == FMOD_OUTPUTTYPE_NOSOUND)
        return FMOD_OUTPUTTYPE_NOSOUND_NRT;
    if (output == FMOD_OUTPUTTYPE_WAVWRITER)
        return FMOD_OUTPUTTYPE_WAVWRITER_NRT;
    return output;
}

// A plug-in description kept at index: the same description registered again keeps its place.
template <class Description>
FMOD_RESULT KeepPlugin(Vector<Description>& kept, const Description& description, size_t limit, size_t& index)
{
    for (index = 0; index < kept.size(); ++index)
    {
        if (memcmp(&kept[index], &description, sizeof(Description)) == 0)
            return FMOD_OK;
    }
    if (kept.size() >= limit)
        return FMOD_ERR_MEMORY;
    kept.push_back(description);
    return FMOD_OK;
}

double SimulatorSeconds(void*)
{
    return kits::sim::Uptime();
}

bool CopyPath(char* target, size_t capacity, const char* path)
{
    if (path == nullptr)
    {
        target[0] = 0;
        return true;
    }
    if (strlen(path) >= capacity)
        return false;
    snprintf(target, capacity, "%s", path);
    return true;
}

bool FiniteVector(const FMOD_VECTOR* vector)
{
    return vector == nullptr || (Finite(vector->x) && Finite(vector->y) && Finite(vector->z));
}

void OpenTrace(SystemImpl& system)
{
    if (system.trace == nullptr && system.traceFile[0] != 0)
        system.trace = fopen(system.traceFile, "w");
}

void CloseTrace(SystemImpl& system)
{
    if (system.trace != nullptr)
        fclose(system.trace);
    system.trace = nullptr;
}

// Frees everything init made (API lock held, no block running). Units made by createDSP are
// handed back for their release callbacks.
void Teardown(SystemImpl& system, Vector<Unit*>& released)
{
    for (ChannelSlot& slot : system.slots)
    {
        if (slot.state == SlotState::Free)
            continue;
        DisconnectAll(slot.source, true, true);
        FreeUnit(slot.source);
        g_LiveChannels.fetch_sub(1);
    }
    system.slots.clear();
    system.freeSlots.clear();
    system.events.clear();
    system.pendingOpens.clear(); // their sounds go with the others
    for (SoundImpl* sound : system.sounds)
        FreeSound(sound);
    system.sounds.clear();
    FreeGraph(system, released);
    for (GroupImpl* group : system.groups)
        FreeGroup(group);
    system.groups.clear();
    if (system.master != nullptr)
        FreeGroup(system.master);
    system.master = nullptr;
    if (system.outputUnit != nullptr)
    {
        DisconnectAll(system.outputUnit, true, true);
        FreeUnit(system.outputUnit);
    }
    system.outputUnit = nullptr;
    Free(system.scratch, FMOD_MEMORY_DSP_BUFFER);
    system.scratch = nullptr;
    system.plan.clear();
    system.planInputs.clear();
    system.voices.clear();
    CloseOutput(system);
    CloseTrace(system);
    if (system.simulatorClock)
        system.timeSource = nullptr;
    system.simulatorClock = false;
    system.initialized = false;
}

// The calls that set the system up before init answer FMOD_ERR_INITIALIZED afterwards.
template <class Body>
FMOD_RESULT BeforeInit(FMOD::System* handle, Body&& body, const char* call = __builtin_FUNCTION())
{
    CountCall(call);
    SystemImpl& system = *Impl(handle);
    ApiLock lock(system.api);
    if (system.initialized)
        return FMOD_ERR_INITIALIZED;
    return body(system);
}

template <class Body>
FMOD_RESULT WithSystem(FMOD::System* handle, Body&& body, const char* call = __builtin_FUNCTION())
{
    CountCall(call);
    SystemImpl& system = *Impl(handle);
    ApiLock lock(system.api);
    return body(system);
}
}

SystemImpl* LockRegistered(int index, ApiLock& lock)
{
    std::lock_guard<std::mutex> registry(g_RegistryMutex);
    SystemImpl* system = index >= 0 && index < 256 ? g_Registry[index] : nullptr;
    if (system != nullptr)
        lock = ApiLock(system->api);
    return system;
}

bool WaitForBlock(SystemImpl& system, ApiLock& lock)
{
    if (!system.blockInFlight)
        return true;
    if (pthread_equal(system.mixingThread, pthread_self()))
        return false;
    const uint64_t serial = system.blockSerial;
    system.blockDone.wait(lock, [&] { return !system.blockInFlight || system.blockSerial != serial; });
    return true;
}

void FinishRelease(Unit* unit)
{
    if (unit->desc.release != nullptr)
        unit->desc.release(&unit->state);
    FreeUnit(unit);
    g_LiveDsps.fetch_sub(1);
}

void Trace(SystemImpl& system, const char* what, uint64_t frame, const SoundImpl* sound)
{
    if (system.trace == nullptr)
        return;
    fprintf(system.trace, "%s %llu %s %u\n", what, static_cast<unsigned long long>(frame), sound != nullptr ? sound->name : "<dsp>", sound != nullptr ? sound->fileOffset : 0u);
    fflush(system.trace);
}

void MixOneBlock(SystemImpl& system)
{
    std::lock_guard<std::mutex> mixing(system.mixing);
    bool realTime;
    {
        ApiLock lock(system.api);
        realTime = system.RealTime();
    }
    if (!realTime)
        FillStreams(system); // without a stream thread the streams decode ahead before each block
    uint64_t clock;
    {
        ApiLock lock(system.api);
        if (!system.initialized)
            return;
        for (Unit* unit : system.retired)
        {
            if (unit->kind == UnitKind::Source && unit->capacity == system.outputChannels)
            {
                FreeFeed(unit->feed);
                unit->feed = nullptr;
                unit->slot = -1;
                system.sourcePool.push_back(unit);
            }
            else
                FreeUnit(unit);
        }
        system.retired.clear();
        if (system.planDirty)
        {
            BuildPlan(system, system.plan, system.planInputs);
            system.planDirty = false;
        }
        else
        {
            for (PlanInput& input : system.planInputs)
                input.mix = input.connection->mix;
            for (PlanStep& step : system.plan)
                step.bypass = step.unit->bypass;
        }
        clock = system.clock.load(std::memory_order_relaxed);
        VoicePass(system, clock);
        system.blockInFlight = true;
        system.mixingThread = pthread_self();
    }
    // Callbacks run without the API lock: they may call the kit, and releases wait for this block.
    RunPlan(system);
    WriteOutput(system, system.outputUnit->buffer, clock);
    Vector<Unit*> released;
    Vector<SoundImpl*> sounds;
    {
        ApiLock lock(system.api);
        system.clock.store(clock + system.block, std::memory_order_release);
        system.blockInFlight = false;
        ++system.blockSerial;
        released.swap(system.releaseAfterBlock);
        sounds.swap(system.soundsAfterBlock);
    }
    system.blockDone.notify_all();
    system.streamWake.notify_one(); // the streams' frames went: decode more
    for (Unit* unit : released)
        FinishRelease(unit);
    if (!sounds.empty())
    {
        ApiLock lock(system.api);
        WaitForStreamPass(system, lock);
    }
    for (SoundImpl* sound : sounds)
        FreeSound(sound);
}

FMOD_RESULT MixBlocks(FMOD::System* handle, int blocks)
{
    CountCall();
    if (handle == nullptr || blocks < 0)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *Impl(handle);
    {
        ApiLock lock(system.api);
        if (!system.initialized)
            return FMOD_ERR_UNINITIALIZED;
        if (system.RealTime() || system.output == FMOD_OUTPUTTYPE_PLUGIN)
            return FMOD_ERR_UNSUPPORTED; // the mixer thread paces those; a plug-in reads its blocks
    }
    for (int i = 0; i < blocks; ++i)
        MixOneBlock(system);
    return FMOD_OK;
}

FMOD_RESULT SkipBlocks(FMOD::System* handle, uint64_t blocks)
{
    CountCall();
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *Impl(handle);
    std::lock_guard<std::mutex> mixing(system.mixing);
    ApiLock lock(system.api);
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    const uint64_t clock = system.clock.load();
    if (blocks > (UINT64_MAX - clock) / system.block)
        return FMOD_ERR_INVALID_PARAM;
    system.clock.store(clock + blocks * system.block);
    return FMOD_OK;
}

FMOD_RESULT SetTimeSource(FMOD::System* handle, TimeSource now, void* user)
{
    CountCall();
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const double start = now != nullptr ? now(user) : 0.0;
    SystemImpl& system = *Impl(handle);
    ApiLock lock(system.api);
    system.timeSource = now;
    system.timeUser = user;
    system.anchorTime = start;
    system.anchorClock = system.clock.load();
    system.defaultElapsed = 0.0;
    return FMOD_OK;
}

FMOD_RESULT SetOutputFile(FMOD::System* handle, const char* path)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return BeforeInit(handle, [&](SystemImpl& system) {
        return CopyPath(system.outputFile, sizeof(system.outputFile), path) ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    });
}

FMOD_RESULT SetMonoWav(FMOD::System* handle, bool mono)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return BeforeInit(handle, [&](SystemImpl& system) {
        system.monoWav = mono;
        return FMOD_OK;
    });
}

FMOD_RESULT FlushOutputFile(FMOD::System* handle)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl& system = *Impl(handle);
    std::lock_guard<std::mutex> mixing(system.mixing);
    return WithSystem(handle, [&](SystemImpl& locked) {
        FlushOutput(locked);
        return FMOD_OK;
    });
}

FMOD_RESULT SetTraceFile(FMOD::System* handle, const char* path)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithSystem(handle, [&](SystemImpl& system) {
        if (!CopyPath(system.traceFile, sizeof(system.traceFile), path))
            return FMOD_ERR_INVALID_PARAM;
        CloseTrace(system);
        if (system.initialized)
            OpenTrace(system);
        return FMOD_OK;
    });
}

void ChangeDevices()
{
    std::lock_guard<std::mutex> registry(g_RegistryMutex);
    for (SystemImpl* system : g_Registry)
    {
        if (system == nullptr)
            continue;
        ApiLock lock(system->api);
        system->devicesChanged = true;
    }
}

FMOD_RESULT SwitchOutput(SystemImpl& system, FMOD_OUTPUTTYPE output, unsigned int plugin)
{
    // The old output's thread, workers and plug-in end first; the clock goes on.
    StopMixerThread(system);
    StopWorkers(system);
    StopPlugin(system);
    FMOD_RESULT result;
    int driver;
    {
        std::lock_guard<std::mutex> mixing(system.mixing);
        ApiLock lock(system.api);
        if (!system.initialized)
            return FMOD_ERR_UNINITIALIZED;
        CloseOutput(system);
        system.output = Resolve(output);
        system.outputPlugin = plugin;
        result = OpenOutput(system);
        if (result != FMOD_OK)
            system.output = FMOD_OUTPUTTYPE_NOSOUND_NRT; // silent, and no thread
        driver = system.driver;
    }
    if (system.output == FMOD_OUTPUTTYPE_PLUGIN)
    {
        result = StartPlugin(system, driver, FMOD_INIT_NORMAL, nullptr);
        if (result != FMOD_OK)
        {
            ApiLock lock(system.api);
            system.output = FMOD_OUTPUTTYPE_NOSOUND_NRT;
        }
    }
    if (system.RealTime())
    {
        if (!StartMixerThread(system))
            return FMOD_ERR_OUTPUT_INIT;
        ApiLock lock(system.api);
        EnsureWorkers(system);
        return result;
    }
    const FMOD_RESULT anchored = SetTimeSource(&system, system.timeSource, system.timeUser); // counting from now
    return result != FMOD_OK ? result : anchored;
}

FMOD_RESULT InvalidatePlan(FMOD::System* handle)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return WithSystem(handle, [&](SystemImpl& system) {
        system.planDirty = true;
        return FMOD_OK;
    });
}
}

namespace FMOD
{
using namespace kits::fmod;

FMOD_RESULT System_Create(System** system)
{
    CountCall();
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    LoadFaultsFromEnvironment();
    *system = nullptr;
    SystemImpl* made = New<SystemImpl>();
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    {
        std::lock_guard<std::mutex> registry(g_RegistryMutex);
        for (int i = 0; i < 256 && made->registrySlot < 0; ++i)
        {
            if (g_Registry[i] == nullptr)
            {
                g_Registry[i] = made;
                made->registrySlot = i;
            }
        }
    }
    if (made->registrySlot < 0)
    {
        Delete(made);
        return FMOD_ERR_MEMORY; // 256 live systems
    }
    CopyPath(made->outputFile, sizeof(made->outputFile), getenv("KESTU_FMOD_WAV"));
    CopyPath(made->traceFile, sizeof(made->traceFile), getenv("KESTU_FMOD_TRACE"));
    const char* mono = getenv("KESTU_FMOD_WAV_MONO");
    made->monoWav = mono != nullptr && strcmp(mono, "1") == 0;
    g_LiveSystems.fetch_add(1);
    *system = made;
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    SystemImpl* system = Impl(this);
    close();
    CountCall();
    {
        std::lock_guard<std::mutex> registry(g_RegistryMutex);
        g_Registry[system->registrySlot] = nullptr;
    }
    // A call that found the system in the registry holds its lock by now: let it finish.
    {
        ApiLock lock(system->api);
    }
    FreePlugin(*system);
    Delete(system);
    g_LiveSystems.fetch_sub(1);
    return FMOD_OK;
}

FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata)
{
    CountCall();
    SystemImpl& system = *Impl(this);
    {
        ApiLock lock(system.api);
        if (system.initialized)
            return FMOD_ERR_INITIALIZED;
        if (maxchannels < 1 || maxchannels > 4095)
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT fault = InjectedFault(FaultCall::Init, 0);
        if (fault != FMOD_OK)
            return fault;
        system.output = Resolve(system.outputType);
        if (!system.RealTime() && system.timeSource == nullptr && kits::sim::IsVirtualTime())
        {
            system.timeSource = &SimulatorSeconds;
            system.timeUser = nullptr;
            system.simulatorClock = true;
        }
        system.outputChannels = ChannelsOf(system.speakerMode, system.rawOutputChannels);
        system.block = system.blockLength;
        system.scratch = static_cast<float*>(Allocate(size_t(system.block) * 8 * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
        system.slots.assign(size_t(maxchannels), ChannelSlot());
        system.freeSlots.clear();
        for (int i = maxchannels - 1; i >= 0; --i)
            system.freeSlots.push_back(i);
        system.events.reserve(size_t(maxchannels) * 2);
        system.delivering.reserve(size_t(maxchannels) * 2);
        system.voices.reserve(size_t(maxchannels));
        system.ranking.reserve(size_t(maxchannels));
        system.outputUnit = NewUnit(system, UnitKind::Output, system.outputChannels);
        system.master = system.outputUnit != nullptr ? NewGroup(system, "Master", nullptr) : nullptr;
        system.planDirty = true;
        FMOD_RESULT result = system.scratch != nullptr && system.master != nullptr ? OpenOutput(system) : FMOD_ERR_MEMORY;
        if (result != FMOD_OK)
        {
            Vector<Unit*> none;
            Teardown(system, none);
            return result;
        }
        OpenTrace(system);
        system.anchorClock = system.clock.load();
        system.defaultElapsed = 0.0;
        system.initialized = true;
        if (system.output == FMOD_OUTPUTTYPE_PLUGIN)
        {
            lock.unlock();
            const FMOD_RESULT started = StartPlugin(system, system.driver, flags, extradriverdata);
            if (started != FMOD_OK)
                close();
            return started;
        }
        if (!system.RealTime())
        {
            lock.unlock();
            return SetTimeSource(this, system.timeSource, system.timeUser); // counting from now
        }
    }
    if (!StartMixerThread(system))
    {
        close();
        return FMOD_ERR_OUTPUT_INIT;
    }
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    CountCall();
    SystemImpl& system = *Impl(this);
    StopMixerThread(system);
    StopWorkers(system);
    StopPlugin(system);
    Vector<Unit*> released;
    {
        std::lock_guard<std::mutex> mixing(system.mixing);
        ApiLock lock(system.api);
        if (!system.initialized)
            return FMOD_OK;
        Teardown(system, released);
    }
    for (Unit* unit : released)
        FinishRelease(unit);
    return FMOD_OK;
}

FMOD_RESULT System::update()
{
    CountCall();
    SystemImpl& system = *Impl(this);
    TimeSource source;
    void* user;
    bool realTime, plugin;
    {
        ApiLock lock(system.api);
        if (!system.initialized)
            return FMOD_ERR_UNINITIALIZED;
        source = system.timeSource;
        user = system.timeUser;
        realTime = system.RealTime();
        plugin = system.output == FMOD_OUTPUTTYPE_PLUGIN;
    }
    // In order: the non-blocking opens without an opener thread, the rolloff callback's answers,
    // the mix (non-real-time outputs up to the time source; a plug-in output reads its own), then
    // the queued callbacks.
    RunPendingOpens(system);
    AskRolloffs(system);
    if (plugin)
        UpdatePlugin(system);
    else if (!realTime)
    {
        const double now = source != nullptr ? source(user) : 0.0; // called unlocked: it is the caller's
        uint64_t target, blocks;
        {
            ApiLock lock(system.api);
            double elapsed;
            if (system.timeSource != nullptr)
                elapsed = now - system.anchorTime;
            else
                elapsed = system.defaultElapsed += 1.0 / 60.0;
            target = system.anchorClock + SaturateToU64(elapsed * double(system.rate));
            blocks = uint64_t(kMaxSecondsPerUpdate * system.rate) / system.block;
        }
        for (uint64_t i = 0; i < blocks && system.clock.load() + system.block <= target; ++i)
            MixOneBlock(system);
    }
    DeliverEvents(system);
    FMOD_SYSTEM_CALLBACK callback = nullptr;
    {
        ApiLock lock(system.api);
        if (system.devicesChanged)
            callback = system.callback;
        system.devicesChanged = false;
    }
    if (callback != nullptr)
        callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    bool running = false;
    const FMOD_RESULT checked = WithSystem(this, [&](SystemImpl& system) {
        if (output != FMOD_OUTPUTTYPE_AUTODETECT && (output < FMOD_OUTPUTTYPE_NOSOUND || output > FMOD_OUTPUTTYPE_WAVWRITER_NRT))
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT fault = InjectedFault(FaultCall::Output, int(output));
        if (fault != FMOD_OK)
            return fault;
        system.outputType = output;
        running = system.initialized;
        return FMOD_OK;
    });
    return checked == FMOD_OK && running ? SwitchOutput(*Impl(this), output, 0) : checked;
}

FMOD_RESULT System::setOutputByPlugin(unsigned int handle)
{
    bool running = false;
    const FMOD_RESULT checked = WithSystem(this, [&](SystemImpl& system) {
        if (handle == 0 || handle > system.outputPlugins.size())
            return FMOD_ERR_INVALID_PARAM;
        system.outputType = FMOD_OUTPUTTYPE_PLUGIN;
        system.outputPlugin = handle;
        running = system.initialized;
        return FMOD_OK;
    });
    return checked == FMOD_OK && running ? SwitchOutput(*Impl(this), FMOD_OUTPUTTYPE_PLUGIN, handle) : checked;
}

FMOD_RESULT System::getOutputByPlugin(unsigned int* handle)
{
    return WithSystem(this, [&](SystemImpl& system) {
        const FMOD_OUTPUTTYPE output = system.initialized ? system.output : system.outputType;
        return Out(handle, output == FMOD_OUTPUTTYPE_PLUGIN ? system.outputPlugin : 0u);
    });
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    return WithSystem(this, [&](SystemImpl& system) {
        return Out(output, system.initialized ? system.output : system.outputType);
    });
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    if (numdrivers != nullptr && PluginDriver(*Impl(this), 0, numdrivers, nullptr, 0))
        return FMOD_OK; // a plug-in output tells its own devices
    return WithSystem(this, [&](SystemImpl&) {
        if (numdrivers == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        *numdrivers = DriverCount();
        return FMOD_OK;
    });
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    int drivers = 0;
    if (PluginDriver(*Impl(this), id, &drivers, name, namelen))
    {
        if (guid != nullptr)
            *guid = FMOD_GUID{};
        return id >= 0 && id < drivers ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    }
    return WithSystem(this, [&](SystemImpl& system) {
        Driver driver;
        if (!DriverAt(id, system.initialized ? system.output : Resolve(system.outputType), driver))
            return FMOD_ERR_INVALID_PARAM;
        if (name != nullptr && namelen > 0)
            snprintf(name, size_t(namelen), "%s", driver.name.c_str());
        if (guid != nullptr)
            *guid = driver.guid;
        return FMOD_OK;
    });
}

FMOD_RESULT System::getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    return WithSystem(this, [&](SystemImpl& system) {
        Driver driver;
        if (!DriverAt(id, system.initialized ? system.output : Resolve(system.outputType), driver))
            return FMOD_ERR_INVALID_PARAM;
        if (caps != nullptr)
            *caps = driver.caps;
        if (controlpaneloutputrate != nullptr)
            *controlpaneloutputrate = driver.rate;
        if (controlpanelspeakermode != nullptr)
            *controlpanelspeakermode = driver.speakerMode;
        return FMOD_OK;
    });
}

FMOD_RESULT System::setDriver(int driver)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (driver < 0 || driver >= DriverCount())
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT fault = InjectedFault(FaultCall::Driver, driver);
        if (fault != FMOD_OK)
            return fault;
        system.driver = driver;
        return FMOD_OK;
    });
}

FMOD_RESULT System::getDriver(int* driver)
{
    return WithSystem(this, [&](SystemImpl& system) {
        return Out(driver, system.driver);
    });
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    return BeforeInit(this, [&](SystemImpl& system) {
        if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode > FMOD_SPEAKERMODE_PROLOGIC)
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT fault = InjectedFault(FaultCall::SpeakerMode, int(speakermode));
        if (fault != FMOD_OK)
            return fault;
        system.speakerMode = speakermode;
        return FMOD_OK;
    });
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    return WithSystem(this, [&](SystemImpl& system) {
        return Out(speakermode, system.speakerMode);
    });
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    return BeforeInit(this, [&](SystemImpl& system) {
        if (bufferlength == 0 || bufferlength > 8192 || numbuffers < 2 || numbuffers > 64)
            return FMOD_ERR_INVALID_PARAM;
        system.blockLength = std::max(bufferlength, kMinimumBlockLength); // getDSPBufferSize tells the length in use
        system.numBuffers = numbuffers;
        return FMOD_OK;
    });
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (bufferlength != nullptr)
            *bufferlength = system.initialized ? system.block : system.blockLength;
        if (numbuffers != nullptr)
            *numbuffers = system.numBuffers;
        return FMOD_OK;
    });
}

FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod)
{
    return BeforeInit(this, [&](SystemImpl& system) {
        if (samplerate < 8000 || samplerate > 192000 || BytesPerSample(format) == 0 || numoutputchannels < 0 || numoutputchannels > 8 || maxinputchannels < 0 ||
            maxinputchannels > 8 || resamplemethod < FMOD_DSP_RESAMPLER_NOINTERP || resamplemethod > FMOD_DSP_RESAMPLER_SPLINE)
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT fault = InjectedFault(FaultCall::Rate, samplerate);
        if (fault != FMOD_OK)
            return fault;
        system.rate = samplerate;
        system.format = format;
        system.rawOutputChannels = numoutputchannels;
        system.maxInputChannels = maxinputchannels != 0 ? maxinputchannels : 8;
        system.resampler = resamplemethod;
        return FMOD_OK;
    });
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (samplerate != nullptr)
            *samplerate = system.rate;
        if (format != nullptr)
            *format = system.format;
        if (numoutputchannels != nullptr)
            *numoutputchannels = system.initialized ? system.outputChannels : ChannelsOf(system.speakerMode, system.rawOutputChannels);
        if (maxinputchannels != nullptr)
            *maxinputchannels = system.maxInputChannels;
        if (resamplemethod != nullptr)
            *resamplemethod = system.resampler;
        if (bits != nullptr)
            *bits = BytesPerSample(system.format) * 8;
        return FMOD_OK;
    });
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    return BeforeInit(this, [&](SystemImpl& system) {
        if (numsoftwarechannels < 0 || numsoftwarechannels > 4095)
            return FMOD_ERR_INVALID_PARAM;
        system.softwareChannels = numsoftwarechannels;
        return FMOD_OK;
    });
}

FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels)
{
    return WithSystem(this, [&](SystemImpl& system) {
        return Out(numsoftwarechannels, system.softwareChannels);
    });
}

FMOD_RESULT System::setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (settings == nullptr || settings->cbsize != int(sizeof(FMOD_ADVANCEDSETTINGS)))
            return FMOD_ERR_INVALID_PARAM;
        system.advanced = *settings; // the stack sizes apply to threads started from now on
        return FMOD_OK;
    });
}

FMOD_RESULT System::getAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (settings == nullptr || settings->cbsize != int(sizeof(FMOD_ADVANCEDSETTINGS)))
            return FMOD_ERR_INVALID_PARAM;
        *settings = system.advanced;
        settings->cbsize = int(sizeof(FMOD_ADVANCEDSETTINGS));
        return FMOD_OK;
    });
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    return WithSystem(this, [&](SystemImpl& system) {
        const FMOD_TIMEUNIT units = FMOD_TIMEUNIT_MS | FMOD_TIMEUNIT_PCM | FMOD_TIMEUNIT_PCMBYTES | FMOD_TIMEUNIT_RAWBYTES;
        if (filebuffersize == 0 || (filebuffersizetype & ~units) != 0 || __builtin_popcount(filebuffersizetype) != 1)
            return FMOD_ERR_INVALID_PARAM;
        system.streamBufferSize = filebuffersize;
        system.streamBufferUnit = filebuffersizetype;
        return FMOD_OK;
    });
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
    FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int blockalign)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (userasyncread != nullptr || userasynccancel != nullptr)
            return FMOD_ERR_UNSUPPORTED;
        if (useropen != nullptr && userread == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        system.fileOpen = useropen;
        system.fileClose = userclose;
        system.fileRead = userread;
        system.fileSeek = userseek;
        return FMOD_OK;
    });
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    return WithSystem(this, [&](SystemImpl& system) {
        system.callback = callback;
        return FMOD_OK;
    });
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    return WithSystem(this, [&](SystemImpl& system) {
        system.rolloff = callback;
        return FMOD_OK;
    });
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (!Finite(dopplerscale) || !Finite(distancefactor) || !Finite(rolloffscale) || dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f)
            return FMOD_ERR_INVALID_PARAM;
        system.dopplerScale = dopplerscale;
        system.distanceFactor = distancefactor;
        system.rolloffScale = rolloffscale;
        return FMOD_OK;
    });
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    return WithSystem(this, [&](SystemImpl& system) {
        const FMOD_VECTOR* vectors[4] = {pos, vel, forward, up};
        if (listener != 0)
            return FMOD_ERR_INVALID_PARAM;
        for (const FMOD_VECTOR* vector : vectors)
        {
            if (!FiniteVector(vector))
                return FMOD_ERR_INVALID_PARAM;
        }
        for (int i = 0; i < 4; ++i)
        {
            if (vectors[i] != nullptr)
                system.listener[i] = *vectors[i];
        }
        return FMOD_OK;
    });
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (listener != 0)
            return FMOD_ERR_INVALID_PARAM;
        FMOD_VECTOR* vectors[4] = {pos, vel, forward, up};
        for (int i = 0; i < 4; ++i)
        {
            if (vectors[i] != nullptr)
                *vectors[i] = system.listener[i];
        }
        return FMOD_OK;
    });
}

FMOD_RESULT System::registerOutput(FMOD_OUTPUT_DESCRIPTION* description, unsigned int* handle)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (description == nullptr || handle == nullptr || description->version != FMOD_OUTPUT_PLUGIN_VERSION || description->init == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        size_t index = 0;
        const FMOD_RESULT result = KeepPlugin(system.outputPlugins, *description, 64, index);
        *handle = unsigned(index + 1); // output handles count from 1
        return result;
    });
}

FMOD_RESULT System::registerDSP(FMOD_DSP_DESCRIPTION* description, unsigned int* handle)
{
    return WithSystem(this, [&](SystemImpl& system) {
        if (description == nullptr || handle == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        size_t index = 0;
        const FMOD_RESULT result = KeepPlugin(system.dspPlugins, *description, 4096, index);
        *handle = kDspPluginHandleBase + unsigned(index);
        return result;
    });
}

FMOD_RESULT System::createDSPByPlugin(unsigned int handle, DSP** dsp)
{
    FMOD_DSP_DESCRIPTION description;
    {
        CountCall();
        SystemImpl& system = *Impl(this);
        ApiLock lock(system.api);
        if (handle < kDspPluginHandleBase || handle - kDspPluginHandleBase >= system.dspPlugins.size())
        {
            if (dsp != nullptr)
                *dsp = nullptr;
            return FMOD_ERR_INVALID_PARAM;
        }
        description = system.dspPlugins[handle - kDspPluginHandleBase];
    }
    return createDSP(&description, dsp);
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    CountCall();
    const uint64_t clock = Impl(this)->clock.load(std::memory_order_acquire); // one read: never a torn pair
    if (hi != nullptr)
        *hi = unsigned(clock >> 32);
    if (lo != nullptr)
        *lo = unsigned(clock);
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(unsigned int* version)
{
    CountCall();
    return Out(version, FMOD_VERSION);
}
}
