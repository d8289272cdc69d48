// kestu_frame_sim [--frames N] [--frame-seconds s1,s2,...] [--time-scale S]
// Runs N frames of the engine's player loop, with the player core's systems (time manager,
// input manager, delayed calls, update managers, event queue, end-of-frame callbacks), on a
// scripted clock: frame i takes s_i real seconds (the last value repeats).
// --time-scale is handed to TimeManager::SetTimeScale before the first frame. Prints one line
// per frame and every log message.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Tools/Common/ToolUsage.h"

namespace
{
double s_Now = 0.0;
double ScriptedNow() { return s_Now; }

int s_FixedSteps = 0;

// A slot the player core leaves empty, so that the tool sees every fixed step.
void CountFixedStep() { ++s_FixedSteps; }

void PrintLog(void*, const LogEntry& entry, LogType, bool)
{
    std::printf("log: %s\n", entry.message);
}

bool ParseSeconds(const char* text, std::vector<double>& seconds)
{
    while (*text != '\0')
    {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end == text || !(value >= 0.0))
            return false;
        seconds.push_back(value);
        text = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0')
            return false;
    }
    return !seconds.empty();
}

constexpr const char* kFrameSimUsage = "[--frames N] [--frame-seconds s1,s2,...] [--time-scale S]";
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kFrameSimUsage);
    int frames = 1;
    std::vector<double> seconds;
    bool setScale = false;
    float scale = 1.0f;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const bool known = std::strcmp(argument, "--frames") == 0 || std::strcmp(argument, "--frame-seconds") == 0 ||
                           std::strcmp(argument, "--time-scale") == 0;
        if (!known)
            return ToolUsageError(argv[0], kFrameSimUsage, "unknown argument '%s'", argument);
        if (i + 1 >= argc)
            return ToolUsageError(argv[0], kFrameSimUsage, "'%s' needs a value", argument);
        const char* value = argv[++i];
        char* end = nullptr;
        if (std::strcmp(argument, "--frames") == 0)
        {
            const long parsed = std::strtol(value, &end, 10);
            if (end == value || *end != 0 || parsed < 0 || parsed > 1000000)
                return ToolUsageError(argv[0], kFrameSimUsage, "'--frames' takes a count from 0 to 1000000, not '%s'", value);
            frames = int(parsed);
        }
        else if (std::strcmp(argument, "--frame-seconds") == 0)
        {
            if (!ParseSeconds(value, seconds))
                return ToolUsageError(argv[0], kFrameSimUsage, "'--frame-seconds' takes seconds separated by commas, not '%s'", value);
        }
        else
        {
            setScale = true;
            scale = std::strtof(value, &end);
            if (end == value || *end != 0)
                return ToolUsageError(argv[0], kFrameSimUsage, "'--time-scale' takes a number, not '%s'", value);
        }
    }
    if (seconds.empty())
        seconds.push_back(1.0 / 60.0);

    RuntimeInitialize();
    SetStartupClock(&ScriptedNow);
    GlobalCallbacks::Get().logMessage.Register(nullptr, &PrintLog, nullptr);
    // The build's classes, the behaviour managers and the player core's systems.
    InitializeEngineNoGraphics();

    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(IsWorldPlaying());
    SetManagerPtrInContext(kTimeManager, time);
    InputManager* input = ProduceObject<InputManager>();
    input->Reset();
    SetManagerPtrInContext(kInputManager, input);
    DelayedCallManager* delayed = ProduceObject<DelayedCallManager>();
    SetManagerPtrInContext(kDelayedCallManager, delayed);
    g_PlayerLoopCallbacks[PlayerLoopSystem::FixedUpdate_ClearLines] = &CountFixedStep;

    if (setScale)
        time->SetTimeScale(scale);
    std::printf("max fixed steps per frame %d\n", time->GetMaxFixedStepsPerFrame());
    for (int frame = 0; frame < frames; ++frame)
    {
        s_Now += seconds[size_t(frame) < seconds.size() ? size_t(frame) : seconds.size() - 1];
        s_FixedSteps = 0;
        PlayerLoop();
        std::printf("frame %d: time %.8g delta %.8g fixed steps %d\n", frame + 1, time->GetCurTime(), double(time->GetDeltaTime()), s_FixedSteps);
    }

    // Destroys the managers with every other object.
    CleanupEngine();
    ShutdownJobSystem();
    GlobalCallbacks::Get().logMessage.Unregister(&PrintLog, nullptr);
    SetStartupClock(nullptr);
    RuntimeCleanup();
    return 0;
}
