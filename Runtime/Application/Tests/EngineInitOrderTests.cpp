// The order of the engine's start and stop, read from the state of its services at each hook
// the steps offer: class callbacks, module load and unload, and the global callback lists.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
std::vector<std::pair<std::string, std::string>> s_OrderLog;

// One letter per service that exists: J job system, A managed attribute manager, R async read
// manager, M numbered messages, P persistent manager, D preload manager, S screen manager,
// C the player core's loop systems, G engine graphics.
std::string OrderServices()
{
    std::string letters;
    if (IsJobQueueCreated())
        letters += 'J';
    if (GetManagedAttributeManager() != nullptr)
        letters += 'A';
    if (GetAsyncReadManagerPtr() != nullptr)
        letters += 'R';
    if (GetMessageHandler().GetBaseType() != nullptr)
        letters += 'M';
    if (GetPersistentManagerPtr() != nullptr)
        letters += 'P';
    if (GetPreloadManagerPtr() != nullptr)
        letters += 'D';
    if (GetScreenManagerPtr() != nullptr)
        letters += 'S';
    if (g_PlayerLoopCallbacks[PlayerLoopSystem::Initialization_PlayerUpdateTime] != nullptr)
        letters += 'C';
    if (IsEngineGraphicsInitialized())
        letters += 'G';
    return letters;
}

void OrderNote(const char* point)
{
    s_OrderLog.emplace_back(point, OrderServices());
}

// A class of its own whose class callbacks note the state.
class OrderProbe
{
public:
    static TypeRecord s_TypeRecord;
};
TypeRecord OrderProbe::s_TypeRecord;

void RegisterOrderProbe()
{
    TypeRegistrationDesc desc;
    desc.init.base = TypeOf<Object>();
    desc.init.className = "EngineOrderProbe";
    desc.init.classNamespace = "";
    desc.init.module = "Core";
    desc.init.classID = 1000999;
    desc.init.isAbstract = true;
    desc.type = &OrderProbe::s_TypeRecord;
    desc.initializeCallback = [] { OrderNote("class initialize"); };
    desc.postInitializeCallback = [] { OrderNote("class post-initialize"); };
    desc.cleanupCallback = [] { OrderNote("class cleanup"); };
    RegisterTypeInGlobalRegistry(desc);
}

void NoteModuleLoad() { OrderNote("module load"); }
void NoteModuleUnload() { OrderNote("module unload"); }
void NoteEarlyManagers() { OrderNote("early managers loaded"); }
void NoteEngineGraphics() { OrderNote("engine graphics"); }
void NotePlayerGraphics() { OrderNote("player graphics"); }
void NotePlayerQuit() { OrderNote("player quit"); }
void NoteBeforeWorldDestroyed() { OrderNote("before objects destroyed"); }
void NoteAfterWorldDestroyed() { OrderNote("after objects destroyed"); }

class EngineInitOrder : public filetest::FreshFileSystemTest
{
};
}

TEST_F(EngineInitOrder, StartAndStopFollowTheFixedSteps)
{
    playertest::WritePlayerDataOrFail(m_Temp.Path());
    RegisterOrderProbe();
    g_PlayerLoopCallbacks[PlayerLoopSystem::Initialization_PlayerUpdateTime] = nullptr;
    ModuleRegistry& modules = GetModuleRegistry();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    const std::pair<CallbackArray<>*, void (*)()> hooks[] = {
        {&modules.moduleLoad, &NoteModuleLoad},
        {&modules.moduleUnload, &NoteModuleUnload},
        {&callbacks.afterEngineInitializedNoGraphics, &NoteEarlyManagers},
        {&callbacks.afterEngineGraphicsInitialized, &NoteEngineGraphics},
        {&callbacks.afterPlayerGraphicsInitialized, &NotePlayerGraphics},
        {&callbacks.beforePlayerCleanup, &NotePlayerQuit},
        {&callbacks.beforeWorldDestroyed, &NoteBeforeWorldDestroyed},
        {&callbacks.afterWorldDestroyed, &NoteAfterWorldDestroyed},
    };
    for (const auto& [list, note] : hooks)
        list->Register(note);
    s_OrderLog.clear();
    {
        LogCollector quiet(LogCollector::kQuietConsole);
        filetest::ConsoleCapture console;
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        GfxDeviceRecorderScope recorder;
        ASSERT_NE(nullptr, InitializeGfxDevice());
        GfxDeviceRecorder* device = GfxDeviceRecorderScope::Device();
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(PlayerInitEngineGraphics());
        GetPreloadManager();
        ShutdownPlayer();
        OrderNote("after shutdown");
        // The device finished its work before the objects went.
        EXPECT_EQ(1u, device->CountCalls("Finish"));
        DestroyGfxDevice();
    }
    for (const auto& [list, note] : hooks)
        list->Unregister(note);

    const std::vector<std::pair<std::string, std::string>> expected = {
        // Modules load after the job system, attribute manager, async reads and messages, and
        // before the screen manager; the classes initialise after it, before the loop systems.
        {"module load", "JARMP"},
        {"class initialize", "JARMPS"},
        {"early managers loaded", "JARMPSC"},
        // Graphics: classes post-initialise before the stage is marked done.
        {"class post-initialize", "JARMPSC"},
        {"engine graphics", "JARMPSCG"},
        {"player graphics", "JARMPSCG"},
        {"player quit", "JARMPDSCG"},
        // Preload manager gone before the engine's cleanup starts.
        {"before objects destroyed", "JARMPSCG"},
        {"after objects destroyed", "JARMPSCG"},
        // Attribute manager and messages gone before the class cleanup, which precedes the
        // module unload; then graphics, screen manager and workers.
        {"class cleanup", "JRPSCG"},
        {"module unload", "JRPSCG"},
        // Persistent manager, async reads and the job system after the engine's cleanup.
        {"after shutdown", "C"},
    };
    EXPECT_EQ(expected, s_OrderLog);
}
