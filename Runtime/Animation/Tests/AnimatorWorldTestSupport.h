// Shared set-up of the animator tests and benchmarks that run without the managed runtime: straight
// curves, a controller that plays one clip, and a time manager on a clock the caller moves.
#pragma once
#include <string>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

// Two keys a second apart whose tangents make the curve a straight line.
template<class T>
AnimationCurveTpl<T> StraightCurve(const T& from, const T& to)
{
    KeyframeTpl<T> first(0.0f, from);
    KeyframeTpl<T> last(1.0f, to);
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = to - from;
    AnimationCurveTpl<T> curve;
    curve.AddKey(first);
    curve.AddKey(last);
    return curve;
}

// The controller's clip list is the one clip, then the controller is loaded.
inline void SetControllerClip(AnimatorController& controller, AnimationClip& clip)
{
    dynamic_array<PPtr<AnimationClip>> clips(MemLabelIdentifier::DynamicArray);
    clips.push_back(PPtr<AnimationClip>(&clip));
    controller.SetAnimationClips(clips);
    controller.PostLoad(0);
}

// A controller whose "Base Layer" has the one looping state "Run" playing the clip as "A".
inline bool CompileRunController(const char* file, const char* name, AnimatorController& controller, AnimationClip& clip)
{
    ControllerCompileOutput output;
    const std::string text = std::string(R"({"name": ")") + name + R"(", "clips": ["A"],
            "layers": [{"name": "Base Layer", "stateMachine": {"defaultState": "Run", "states": [{"name": "Run", "motion": "A", "loop": true}]}}]})";
    if (!CompileControllerText(file, text, controller, output))
        return false;
    SetControllerClip(controller, clip);
    return true;
}

// A time manager in the context from SetUp to TearDown, whose startup clock reads Seconds().
class TestTimeManager
{
public:
    void SetUp()
    {
        Seconds() = 0.0;
        SetStartupClock(&Now);
        m_Time = ProduceObject<TimeManager>();
        Restart();
        SetManagerPtrInContext(kTimeManager, m_Time);
    }
    void TearDown()
    {
        SetManagerPtrInContext(kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        m_Time = nullptr;
        SetStartupClock(nullptr);
    }

    // The clock back at 0 and the time manager started again.
    void Restart()
    {
        Seconds() = 0.0;
        m_Time->Reset();
        m_Time->ResetTime(true);
    }

    // The clock moves on and the time manager takes its frame.
    void Advance(double seconds)
    {
        Seconds() += seconds;
        m_Time->Update();
    }

    static double& Seconds()
    {
        static double s_Seconds = 0.0;
        return s_Seconds;
    }

private:
    static double Now() { return Seconds(); }

    TimeManager* m_Time = nullptr;
};

// One frame of the director's animation lists: sampled time, then the animation begin and end.
inline void DirectorAnimationFrame()
{
    DirectorSampleTime();
    DirectorUpdateAnimationBegin();
    DirectorUpdateAnimationEnd();
}
