// The particle system component, so far without simulation or drawing: it keeps its start
// colour (serialized) and what scripts did to it: whether it plays, how many particles were
// emitted since the last clearing stop, and counters of plays and stops. Every play also takes the next
// number of one process-wide sequence, so the order of plays can be read back.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Color.h"

class ParticleSystem : public Kestu::Component
{
    REGISTER_CLASS(ParticleSystem, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    // "startColor" (a constant colour).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // With children, every particle system in the transform hierarchy below plays too.
    void Play(bool withChildren);
    // Stops emitting; clearing also drops the emitted particles.
    void Stop(bool withChildren, bool clear);
    // Adds particles at once, playing or not; a count below 1 adds none.
    void Emit(int32_t count);

    bool IsPlaying() const { return m_IsPlaying; }
    int32_t GetParticleCount() const { return m_ParticleCount; }
    int32_t GetPlayCount() const { return m_PlayCount; }
    int32_t GetStopCount() const { return m_StopCount; }
    // The sequence number of the last play, 0 before the first.
    uint64_t GetLastPlaySerial() const { return m_LastPlaySerial; }

    const ColorRGBAf& GetStartColor() const { return m_StartColor; }
    void SetStartColor(const ColorRGBAf& color) { m_StartColor = color; }

private:
    ColorRGBAf m_StartColor;
    bool m_IsPlaying = false;
    int32_t m_ParticleCount = 0;
    int32_t m_PlayCount = 0;
    int32_t m_StopCount = 0;
    uint64_t m_LastPlaySerial = 0;
};
