#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace directortest
{
namespace
{
// The director's module loaded as at start-up: its player-loop systems fill their slots.
const TestModules kDirectorTestModules = {.modules = {"Director"}, .loadModules = true};

void SetUpDirectorModules()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SetUpTestModules(kDirectorTestModules);
    ManagerTable::InitializeClasses();
    GetTypeRegistry().CallInitializeClassCallbacks();
}

double s_Now = 0.0;
double ScriptedNow()
{
    return s_Now;
}
}

std::vector<std::string>& RecordedHooks()
{
    static std::vector<std::string> s_Hooks;
    return s_Hooks;
}

void RecordHook(const dynamic_array<PlayableOutput*>& outputs, int32_t list)
{
    std::string entry = std::to_string(list);
    if (outputs.size() > 1)
        entry += "x" + std::to_string(outputs.size());
    RecordedHooks().push_back(entry);
}

void DirectorTest::SetUp()
{
    SetUpDirectorModules();
    RecordedHooks().clear();
}

void DirectorTest::TearDown()
{
    DirectorManager& director = GetDirectorManager();
    director.DestroyAllGraphs();
    director.SetPaused(false);
    SetIAudio(nullptr);
    SetScriptingRaiseHook(nullptr);
}

PlayableGraph* DirectorTest::MakeGraph(RecordingPlayable** source, RecordingOutput** output)
{
    PlayableGraph* graph = PlayableGraph::Create("Test");
    RecordingPlayable* playable = graph->CreatePlayable<RecordingPlayable>();
    RecordingOutput* out = graph->CreateOutput<RecordingOutput>("Output");
    out->SetSourcePlayable(playable);
    if (source != nullptr)
        *source = playable;
    if (output != nullptr)
        *output = out;
    return graph;
}

void DirectorTest::PrepareFrame(PlayableGraph& graph, double dt)
{
    graph.AdvanceFrameId();
    graph.PrepareFrame(kEvaluationUpdate, 0, 0, false, dt);
}

ScriptedTime::ScriptedTime()
{
    s_Now = 0.0;
    SetStartupClock(&ScriptedNow);
    m_Time = ProduceObject<TimeManager>();
    m_Time->Reset();
    m_Time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, m_Time);
}

ScriptedTime::~ScriptedTime()
{
    SetManagerPtrInContext(kTimeManager, nullptr);
    DestroySingleObject(m_Time);
    SetStartupClock(nullptr);
}

void ScriptedTime::Frame(double seconds)
{
    s_Now += seconds;
    m_Time->Update();
}
}
