// The audio source's script setters and the legacy delay from real C#: the levels a script sets
// are clamped to their ranges, a level that is not a number is refused, and the deprecation
// warning of Play(delay) comes before the receiver check.
#include <gtest/gtest.h>
#include <kits/fmod/fmod_kit_test.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/Scripting/AudioScriptingTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/ScopedEnvironment.h"

namespace
{
std::string CallSetter(ScriptingObjectPtr source, const char* name, float value)
{
    ScriptingClassPtr klass = FindScriptingClass(audioscripting::kFixtureAssembly, "KestuTests.Audio", "AudioBindingScripts");
    ScriptingInvocation invocation(ScriptingClassGetMethod(klass, name, 2));
    invocation.Arguments().AddObject(source);
    invocation.Arguments().AddFloat(value);
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    return exception != nullptr ? "<exception>" : std::string(text.c_str());
}

std::string PlayWithDelay(ScriptingObjectPtr source, double delay)
{
    ScriptingInvocation invocation(audioscripting::Method("PlayForm", 3));
    invocation.Arguments().AddObject(source);
    invocation.Arguments().AddInt(1);
    invocation.Arguments().AddDouble(delay);
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    return exception != nullptr ? "<exception>" : std::string(text.c_str());
}

class AudioBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kits::fmod::SetFaults(nullptr);
        m_Manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
        m_Manager->PostLoad(0);
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        const char* const components[] = {"Transform", "AudioSource", nullptr};
        m_GameObject = CreateGameObjectWithComponents("Source", components);
        m_Source = m_GameObject->QueryComponent<AudioSource>();
        ASSERT_NE(nullptr, m_Source);
        m_Wrapper.AcquireStrong(GetOrCreateScriptingWrapper(m_Source));
    }
    void TearDown() override
    {
        m_Wrapper.Release();
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        DestroySingleObject(m_Manager);
    }

    float ReverbZoneMix() const
    {
        EXPECT_EQ(1, m_Source->m_ReverbZoneMixCustomCurve.GetKeyCount());
        return m_Source->m_ReverbZoneMixCustomCurve.GetKey(0).value;
    }

    ScopedEnvironment m_Output{"KESTU_FMOD_OUTPUT", "nosound_nrt"};
    AudioManager* m_Manager = nullptr;
    GameObject* m_GameObject = nullptr;
    AudioSource* m_Source = nullptr;
    ScriptingGCHandle m_Wrapper;
};
}

TEST_F(AudioBindings, Table)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* setter;
        float value;
        float stored;
        const char* error;
    };
    const Case cases[] = {
        {"SetVolume", 3.0f, 1.0f, nullptr},
        {"SetVolume", -1.0f, 0.0f, nullptr},
        {"SetVolume", 0.25f, 0.25f, nullptr},
        {"SetVolume", nan, 0.25f, "AudioSource.volume: the value is not a number; the source keeps its old value."},
        {"SetReverbZoneMix", 2.0f, 1.1f, nullptr},
        {"SetReverbZoneMix", -0.5f, 0.0f, nullptr},
        {"SetReverbZoneMix", 1.05f, 1.05f, nullptr},
        {"SetReverbZoneMix", nan, 1.05f, "AudioSource.reverbZoneMix: the value is not a number; the source keeps its old value."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.value));
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ("", CallSetter(m_Wrapper.Resolve(), c.setter, c.value));
        EXPECT_EQ(c.stored, std::string(c.setter) == "SetVolume" ? m_Source->m_Volume : ReverbZoneMix());
        EXPECT_EQ(c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}, log.Messages());
    }

    // A script time that is not a number never reaches the clock.
    {
        LogCollector log(LogCollector::kQuietConsole);
        m_Source->SetScheduledTime(99.0);
        ScriptingInvocation invocation(audioscripting::Method("PlayForm", 3));
        invocation.Arguments().AddObject(m_Wrapper.Resolve());
        invocation.Arguments().AddInt(3);
        invocation.Arguments().AddDouble(std::numeric_limits<double>::quiet_NaN());
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ("", std::string(ScriptingStringToUTF8(invocation.InvokeReturningString(&exception)).c_str()));
        EXPECT_FALSE(m_Source->GetScheduledNode().IsInList());
        EXPECT_EQ(std::vector<std::string>{"AudioSource.PlayScheduled: the time is not a number; the call is ignored."}, log.Messages());
    }

    // The legacy delay warns before the receiver is checked: a destroyed source warns with
    // instance 0, then raises.
    ScriptingGCHandle stale;
    stale.AcquireStrong(m_Wrapper.Resolve());
    DestroyObjectHighLevel(m_GameObject);
    m_GameObject = nullptr;
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ("NullReferenceException", PlayWithDelay(stale.Resolve(), 44100.0));
        ASSERT_EQ(std::vector<std::string>{"Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"}, log.Messages());
        EXPECT_EQ(0, log.Entries()[0].instanceID);
        EXPECT_EQ("NullReferenceException", CallSetter(stale.Resolve(), "SetVolume", 0.5f));
    }
    stale.Release();
}
