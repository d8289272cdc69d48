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

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--frames N] [--frame-seconds s1,s2,...] [--time-scale S]\n", program);
    return 2;
}
}

int main(int argc, char** argv)
{
    int frames = 1;
    std::vector<double> seconds;
    bool setScale = false;
    float scale = 1.0f;
    for (int i = 1; i < argc; ++i)
    {
        if (i + 1 >= argc)
            return Usage(argv[0]);
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--frame-seconds") == 0)
        {
            if (!ParseSeconds(argv[++i], seconds))
                return Usage(argv[0]);
        }
        else if (std::strcmp(argv[i], "--time-scale") == 0)
        {
            setScale = true;
            scale = std::strtof(argv[++i], nullptr);
        }
        else
            return Usage(argv[0]);
    }
    if (frames < 0 || frames > 1000000)
        return Usage(argv[0]);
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
