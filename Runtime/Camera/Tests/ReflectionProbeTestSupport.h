// Shared by the reflection probe suites: probes on game objects over a recording device, a fresh
// probes manager with real-time probes allowed, render settings of the test's own, and a probe
// renderer that records what the manager asks of the camera side.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace probetest
{
// "faces <probe> <mask>", "convolve <probe> <first mip>" and "blend <probe>", the probe found as
// the enabled one holding the set (sets are shared, so their textures' names do not tell).
class RecordingProbeRenderer : public IReflectionProbeRenderer
{
public:
    void RenderFaces(ProbeTextureSet& set, ReflectionProbe& probe, uint32_t faceMask, bool) override
    {
        calls.push_back("faces " + std::string(probe.GetName()) + " " + std::to_string(faceMask));
        if (duringFaces)
            duringFaces(set, probe);
    }
    void Convolve(ProbeTextureSet& set, uint32_t, int32_t firstMip, int32_t, bool) override
    {
        calls.push_back("convolve " + HolderOf([&](const ProbeTextureSet* held) { return held == &set; }) + " " + std::to_string(firstMip));
    }
    void Blend(RenderTexture* source, RenderTexture*, RenderTexture*, float) override
    {
        calls.push_back("blend " + HolderOf([&](const ProbeTextureSet* held) { return held != nullptr && held->faces == source; }));
    }

    template<class Match>
    static std::string HolderOf(Match match)
    {
        for (const ReflectionProbe* probe : GetReflectionProbes()->GetEnabledProbes())
            if (match(probe->GetTextureSet()))
                return probe->GetName();
        return "none";
    }
    // The calls since the last Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    std::function<void(ProbeTextureSet&, ReflectionProbe&)> duringFaces;
};

class ProbeTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        InitializeGfxDevice();
        InitBuiltinTextures();
        m_HadManager = GetReflectionProbes() != nullptr;
        CleanupReflectionProbes();
        InitializeReflectionProbes();
        GetReflectionProbes()->SetProbeRenderer(&m_Renderer);
        m_SavedQuality = GetQualitySettings().GetCurrent();
        GetQualitySettings().GetCurrent().realtimeReflectionProbes = true;
        m_Settings = ProduceObject<RenderSettings>();
        m_Settings->Reset();
        m_PreviousSettings = GetManagerPtrFromContext(kRenderSettings);
        SetManagerPtrInContext(kRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        for (size_t i = 0; i < m_Probes.size(); ++i)
            if (InstanceIDMapFind(m_ProbeIDs[i]) == m_Probes[i])
                DestroyObjectHighLevel(m_Probes[i]);
        m_Probes.clear();
        m_ProbeIDs.clear();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        m_Objects.clear();
        SetManagerPtrInContext(kRenderSettings, m_PreviousSettings);
        DestroySingleObject(m_Settings);
        GetQualitySettings().GetCurrent() = m_SavedQuality;
        CleanupReflectionProbes();
        if (m_HadManager)
            InitializeReflectionProbes();
        DestroyGfxDevice();
        cameratest::CameraTest::TearDown();
    }

    // An enabled probe on an active game object, with the settings applied before it is enabled.
    ReflectionProbe& MakeProbe(const char* name, int32_t mode = kReflectionProbeModeBaked, int32_t refresh = kReflectionProbeRefreshOnLoad,
        int32_t slicing = kReflectionProbeAllFacesOneFrame)
    {
        const char* const components[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        gameObject->Deactivate(0);
        Kestu::Component* component = AddComponentByName(*gameObject, "ReflectionProbe");
        ReflectionProbe& probe = *static_cast<ReflectionProbe*>(component);
        probe.m_Mode = mode;
        probe.m_RefreshMode = refresh;
        probe.m_TimeSlicingMode = slicing;
        probe.m_Resolution = 16;
        gameObject->Activate();
        m_Probes.push_back(gameObject);
        m_ProbeIDs.push_back(gameObject->GetInstanceID());
        return probe;
    }

    template<class T>
    T& Own(T* object)
    {
        m_Objects.push_back(object);
        return *object;
    }

    static ReflectionProbes& Manager() { return *GetReflectionProbes(); }
    // Runs the given number of frames of the manager; the answers of each.
    std::vector<bool> RunFrames(int count)
    {
        std::vector<bool> answers;
        for (int i = 0; i < count; ++i)
            answers.push_back(Manager().Update());
        return answers;
    }

    GfxDeviceRecorderScope m_Factory;
    RecordingProbeRenderer m_Renderer;
    RenderSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    QualitySetting m_SavedQuality;
    bool m_HadManager = false;
    std::vector<GameObject*> m_Probes;
    std::vector<int32_t> m_ProbeIDs;
    std::vector<Object*> m_Objects;
};
} // namespace probetest
