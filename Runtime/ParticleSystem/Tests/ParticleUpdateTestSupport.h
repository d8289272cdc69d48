// Shared by the update tests: a time manager on a scripted clock, real job workers, and
// helpers that give a system particles and run its update.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"

namespace particletest
{
class ParticleUpdateTest : public ParticleComponentTest
{
protected:
    static constexpr int kWorkers = 8;

    void SetUp() override
    {
        ParticleComponentTest::SetUp();
        if (!IsJobQueueCreated())
            CreateJobQueue("Job", "Job.Worker", kWorkers);
    }
    void TearDown() override
    {
        if (m_Time != nullptr)
        {
            SetManagerPtrInContext(kTimeManager, nullptr);
            DestroySingleObject(m_Time);
            SetStartupClock(nullptr);
            m_Time = nullptr;
        }
        ParticleComponentTest::TearDown();
    }

    // A time manager whose frames last exactly frameSeconds (after the reset frames).
    TimeManager& StartClock(float frameSeconds)
    {
        s_Now = 0.0;
        SetStartupClock(&Now);
        m_Time = ProduceObject<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerPtrInContext(kTimeManager, m_Time);
        m_FrameSeconds = frameSeconds;
        for (int i = 0; i < 4; ++i)
            NextFrame();
        return *m_Time;
    }
    void NextFrame()
    {
        s_Now += m_FrameSeconds;
        m_Time->Update();
    }

    // count particles at the origin with the velocity, lifetime and seeds 1000 + i.
    static void GiveParticles(ParticleSystem& system, size_t count, const Vector3f& velocity, float lifetime = 1000.0f)
    {
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.SetParticleCount(count);
        for (size_t i = 0; i < count; ++i)
        {
            ParticleSystemParticle particle = {};
            particle.position = Vector3f(float(i), 0.0f, 0.0f);
            particle.velocity = velocity;
            particle.startSize = Vector3f(1.0f, 1.0f, 1.0f);
            particle.startLifetime = particle.remainingLifetime = lifetime;
            particle.randomSeed = uint32_t(1000 + i);
            particles.SetParticles(&particle, 1, i);
        }
    }

    // A world-space parent's child system that bursts count particles, listed as the parent's
    // sub-emitter of the kind.
    ParticleSystem& AddBurstSubEmitter(ParticleSystem& parent, int32_t kind, float count)
    {
        parent.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        ParticleSystem& child = MakeSystem("Child", parent.GetGameObject().QueryTransform());
        ParticleSystemEmissionData& emission = child.GetModules().emission.GetData();
        emission.rateOverTime.Initialize(kMinMaxCurveScalar, 0.0f);
        emission.burstCount = 1;
        emission.bursts[0].countCurve.Initialize(kMinMaxCurveScalar, count);
        SubModule& sub = parent.GetModules().sub;
        sub.enabled = true;
        SubEmitterData entry;
        entry.emitter = &child;
        entry.type = kind;
        sub.subEmitters.push_back(entry);
        return child;
    }

    // One update of dt on this thread.
    static void Update(ParticleSystem& system, float dt, uint32_t flags = 0)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), dt);
        UpdateSystem(data, flags, 0);
    }

    TimeManager* m_Time = nullptr;

private:
    static double Now() { return s_Now; }
    static inline double s_Now = 0.0;
    float m_FrameSeconds = 0.0f;
};
} // namespace particletest
