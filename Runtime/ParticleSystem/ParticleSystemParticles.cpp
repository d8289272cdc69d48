#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
size_t RoundUpToFour(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// The most one request may ask of the allocator (its overflow bound for 16-byte alignment).
constexpr uint64_t kLargestAllocation = uint64_t(SIZE_MAX) - 15 - 65537;

// Red in the low byte.
uint32_t PackColor(ColorRGBA32 color)
{
    return uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24;
}

ColorRGBA32 UnpackColor(uint32_t packed)
{
    return ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
}
}

ParticleSystemParticles* ParticleSystemParticles::Create(MemLabelId label)
{
    return KESTU_NEW(ParticleSystemParticles, label, label);
}

ParticleSystemParticles::ParticleSystemParticles(MemLabelId label)
    : lightFlags(label)
    , particleFlags(label)
    , trailPoints(nullptr)
    , trailWriteIndex(label)
    , trailStart(label)
    , trailCount(label)
    , trailEntriesPerParticle(0)
    , trailCapacity(0)
    , collisionEvents(label)
    , m_Label(label)
    , m_RefCount(1)
    , m_SharedModules(nullptr)
    , m_Count(0)
    , m_Capacity(0)
    , m_ExtraFloatStreamCount(0)
    , m_UsesAxisOfRotation(false)
    , m_UsesAngularVelocity(false)
    , uses3DRotation(false)
    , uses3DSize(false)
    , m_UsesNoiseSize(false)
    , m_UsesEmitterVelocity(false)
    , m_UsesNoiseStreamA(false)
    , m_UsesNoiseStreamB(false)
    , m_UsesSpeedModifier(false)
    , m_UsesLightFlags(false)
    , m_UsesTrailHistory(false)
    , m_UsesRibbonGroup(false)
    , m_UsesCustomData{false, false}
    , m_CollisionEventsEnabled(false)
    , m_ParticleFlagsEnabled(false)
{
    // The arrays take the owner's label (an empty array swapped in carries it).
    ForEachStream([label](auto& stream) {
        typename std::remove_reference_t<decltype(stream)> labelled(label);
        stream.swap(labelled);
    });
}

ParticleSystemParticles::~ParticleSystemParticles()
{
    if (trailPoints != nullptr)
        FreeMemory(trailPoints, m_Label);
}

void ParticleSystemParticles::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ParticleSystemModules::Destroy(m_SharedModules, m_Label);
    KESTU_DELETE(this, m_Label);
}

template<class Function>
void ParticleSystemParticles::ForEachStream(Function function)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        function(position[axis]);
        function(velocity[axis]);
        function(animatedVelocity[axis]);
        function(rotation[axis]);
        function(size[axis]);
        function(axisOfRotation[axis]);
        function(angularVelocity[axis]);
        function(noiseSize[axis]);
        function(emitterVelocity[axis]);
        function(noiseStreamA[axis]);
        function(noiseStreamB[axis]);
    }
    function(color);
    function(randomSeed);
    function(agePercent);
    function(invStartLifetime);
    function(speedModifier);
    function(ribbonGroup);
    for (ParticleFloatStream(&stream)[4] : customData)
        for (ParticleFloatStream& component : stream)
            function(component);
    for (ParticleFloatStream& extra : subEmitterAccumulator)
        function(extra);
}

template<class Function>
void ParticleSystemParticles::ForEachStreamInUse(Function function)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        function(position[axis]);
        function(velocity[axis]);
        function(animatedVelocity[axis]);
    }
    function(rotation[2]);
    function(size[0]);
    function(color);
    function(randomSeed);
    function(agePercent);
    function(invStartLifetime);
    if (uses3DRotation)
    {
        function(rotation[0]);
        function(rotation[1]);
    }
    if (uses3DSize)
    {
        function(size[1]);
        function(size[2]);
    }
    if (m_UsesAngularVelocity)
    {
        function(angularVelocity[2]);
        if (uses3DRotation)
        {
            function(angularVelocity[0]);
            function(angularVelocity[1]);
        }
    }
    if (m_UsesNoiseSize)
    {
        function(noiseSize[0]);
        if (uses3DSize)
        {
            function(noiseSize[1]);
            function(noiseSize[2]);
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_UsesAxisOfRotation)
            function(axisOfRotation[axis]);
        if (m_UsesEmitterVelocity)
            function(emitterVelocity[axis]);
        if (m_UsesNoiseStreamA)
            function(noiseStreamA[axis]);
        if (m_UsesNoiseStreamB)
            function(noiseStreamB[axis]);
    }
    if (m_UsesSpeedModifier)
        function(speedModifier);
    if (m_UsesRibbonGroup)
        function(ribbonGroup);
    for (int stream = 0; stream < 2; ++stream)
    {
        if (m_UsesCustomData[stream])
            for (ParticleFloatStream& component : customData[stream])
                function(component);
    }
    for (int i = 0; i < m_ExtraFloatStreamCount; ++i)
        function(subEmitterAccumulator[i]);
}

void ParticleSystemParticles::FillStream(ParticleFloatStream& stream, float value)
{
    stream.reserve(m_Capacity, true);
    stream.resize_uninitialized(m_Count);
    std::fill(stream.begin(), stream.end(), value);
}

void ParticleSystemParticles::FillStream(ParticleUIntStream& stream, uint32_t value)
{
    stream.reserve(m_Capacity, true);
    stream.resize_uninitialized(m_Count);
    std::fill(stream.begin(), stream.end(), value);
}

void ParticleSystemParticles::CopyStream(ParticleFloatStream& stream, const ParticleFloatStream& source)
{
    stream.reserve(m_Capacity, true);
    stream.resize_uninitialized(m_Count);
    if (m_Count != 0)
        std::memcpy(stream.data(), source.data(), m_Count * sizeof(float));
}

// ---- sizes ----

void ParticleSystemParticles::SetParticleCount(size_t n)
{
    const size_t old = m_Count;
    const size_t room = RoundUpToFour(n);
    ForEachStreamInUse([n, room](auto& stream) {
        if (stream.capacity() < room)
            stream.reserve(room, true);
        stream.resize_uninitialized(n);
    });
    m_Count = n;
    m_Capacity = std::max(m_Capacity, room);
    for (int stream = 0; stream < 2; ++stream)
    {
        if (m_UsesCustomData[stream])
            for (ParticleFloatStream& component : customData[stream])
                std::fill(component.begin() + std::min(old, n), component.end(), 0.0f);
    }
    if (m_UsesLightFlags)
        lightFlags.resize(n);
    if (m_ParticleFlagsEnabled)
        particleFlags.resize(n);
    if (m_UsesTrailHistory)
    {
        if (n > trailCapacity && !SetTrailHistoryLayout(room, -1))
            m_UsesTrailHistory = false;
        else if (n > old)
            ResetTrailHistories(old, n);
    }
}

bool ParticleSystemParticles::TrySetCapacity(size_t n)
{
    const size_t room = RoundUpToFour(std::max(n, m_Count));
    if (room > m_Capacity)
    {
        // The growth as one block first: a request the allocator refuses leaves the storage as
        // it was instead of ending the process inside a stream's reallocation.
        size_t streams = 0;
        ForEachStreamInUse([&streams](auto&) { ++streams; });
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(uint64_t(room - m_Capacity), uint64_t(streams) * sizeof(float), &bytes) || bytes > kLargestAllocation)
            return false;
        if (bytes != 0)
        {
            void* probe = AllocateMemoryWithOptions(size_t(bytes), 16, m_Label, AllocateOptionMayFail, __FILE__, __LINE__);
            if (probe == nullptr)
                return false;
            FreeMemory(probe, m_Label);
        }
    }
    SetCapacity(n);
    return true;
}

void ParticleSystemParticles::SetCapacity(size_t n)
{
    const size_t room = RoundUpToFour(std::max(n, m_Count));
    m_Capacity = room;
    ForEachStreamInUse([room](auto& stream) { stream.reserve(room, true); });
    if (m_UsesLightFlags)
        lightFlags.resize(room);
    if (m_ParticleFlagsEnabled)
        particleFlags.resize(room);
    if (m_UsesTrailHistory && !SetTrailHistoryLayout(room, -1))
        m_UsesTrailHistory = false;
}

void ParticleSystemParticles::CopyParticle(size_t destination, size_t source)
{
    Assert(destination < m_Count && source < m_Count);
    if (destination >= m_Count || source >= m_Count || destination == source)
        return;
    ForEachStreamInUse([destination, source](auto& stream) { stream[destination] = stream[source]; });
    if (m_UsesLightFlags)
        lightFlags.set(destination, lightFlags.test(source));
    if (m_ParticleFlagsEnabled)
        particleFlags.set(destination, particleFlags.test(source));
    if (m_UsesTrailHistory)
    {
        const size_t entries = size_t(trailEntriesPerParticle);
        std::memcpy(trailPoints + destination * entries, trailPoints + source * entries, entries * sizeof(ParticleTrailPoint));
        trailWriteIndex[destination] = trailWriteIndex[source];
        trailStart[destination] = trailStart[source];
        trailCount[destination] = trailCount[source];
    }
}

void ParticleSystemParticles::KillParticle(size_t index, size_t& count)
{
    Assert(index < count && count <= m_Count);
    if (index >= count || count > m_Count)
        return;
    const size_t last = count - 1;
    if (index != last)
        CopyParticle(index, last);
    count = last;
}

// ---- records ----

void ParticleSystemParticles::GetParticle(size_t index, ParticleSystemParticle& p) const
{
    Assert(index < m_Count);
    const size_t i = index;
    p.position = Vector3f(position[0][i], position[1][i], position[2][i]);
    p.velocity = Vector3f(velocity[0][i], velocity[1][i], velocity[2][i]);
    p.animatedVelocity = Vector3f(animatedVelocity[0][i], animatedVelocity[1][i], animatedVelocity[2][i]);
    p.emitterVelocity = m_UsesEmitterVelocity ? Vector3f(emitterVelocity[0][i], emitterVelocity[1][i], emitterVelocity[2][i]) : Vector3f(0.0f, 0.0f, 0.0f);
    p.axisOfRotation = m_UsesAxisOfRotation ? Vector3f(axisOfRotation[0][i], axisOfRotation[1][i], axisOfRotation[2][i]) : Vector3f(0.0f, 0.0f, 1.0f);
    p.rotation = uses3DRotation ? Vector3f(rotation[0][i], rotation[1][i], rotation[2][i]) : Vector3f(0.0f, 0.0f, rotation[2][i]);
    if (!m_UsesAngularVelocity)
        p.angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    else if (uses3DRotation)
        p.angularVelocity = Vector3f(angularVelocity[0][i], angularVelocity[1][i], angularVelocity[2][i]);
    else
        p.angularVelocity = Vector3f(0.0f, 0.0f, angularVelocity[2][i]);
    const float sizeX = size[0][i];
    p.startSize = uses3DSize ? Vector3f(sizeX, size[1][i], size[2][i]) : Vector3f(sizeX, sizeX, sizeX);
    p.color = UnpackColor(color[i]);
    p.randomSeed = randomSeed[i];
    p.startLifetime = 1.0f / invStartLifetime[i];
    p.remainingLifetime = p.startLifetime * (1.0f - agePercent[i] * 0.01f);
    for (int e = 0; e < kMaxExtraFloatStreams; ++e)
        p.extra[e] = e < m_ExtraFloatStreamCount ? subEmitterAccumulator[e][i] : 0.0f;
    p.flags = (uses3DSize ? kParticleFlag3DSize : 0u) | (uses3DRotation ? kParticleFlag3DRotation : 0u);
}

void ParticleSystemParticles::GetParticles(ParticleSystemParticle* particles, size_t n, size_t first) const
{
    Assert(first <= m_Count && n <= m_Count - first);
    const size_t end = first < m_Count ? first + std::min(n, m_Count - first) : first;
    for (size_t i = first; i < end; ++i)
        GetParticle(i, particles[i - first]);
}

void ParticleSystemParticles::SetParticles(const ParticleSystemParticle* particles, size_t n, size_t first)
{
    Assert(first <= m_Count && n <= m_Count - first);
    const size_t end = first < m_Count ? first + std::min(n, m_Count - first) : first;
    for (size_t i = first; i < end; ++i)
    {
        const ParticleSystemParticle& p = particles[i - first];
        for (int axis = 0; axis < 3; ++axis)
        {
            position[axis][i] = p.position[axis];
            velocity[axis][i] = p.velocity[axis];
            animatedVelocity[axis][i] = p.animatedVelocity[axis];
            if (m_UsesAxisOfRotation)
                axisOfRotation[axis][i] = p.axisOfRotation[axis];
            if (m_UsesEmitterVelocity)
                emitterVelocity[axis][i] = p.emitterVelocity[axis];
        }
        rotation[2][i] = p.rotation.z;
        if (uses3DRotation)
        {
            rotation[0][i] = p.rotation.x;
            rotation[1][i] = p.rotation.y;
        }
        if (m_UsesAngularVelocity)
        {
            angularVelocity[2][i] = p.angularVelocity.z;
            if (uses3DRotation)
            {
                angularVelocity[0][i] = p.angularVelocity.x;
                angularVelocity[1][i] = p.angularVelocity.y;
            }
        }
        size[0][i] = p.startSize.x;
        if (uses3DSize)
        {
            size[1][i] = p.startSize.y;
            size[2][i] = p.startSize.z;
        }
        color[i] = PackColor(p.color);
        randomSeed[i] = p.randomSeed;
        const float start = p.startLifetime;
        const float remaining = p.remainingLifetime;
        const bool endless = start == 0.0f || !std::isfinite(start);
        if (endless)
            agePercent[i] = 0.0f;
        else if (!(remaining > 0.0f))
            agePercent[i] = kParticleAgePercentDead;
        else
            agePercent[i] = (start - remaining) / start * 100.0f;
        // A lifetime that is not a number never ages, as an infinite one.
        invStartLifetime[i] = std::isnan(start) ? 0.0f : 1.0f / start;
        for (int e = 0; e < m_ExtraFloatStreamCount; ++e)
            subEmitterAccumulator[e][i] = p.extra[e];
        if (m_ParticleFlagsEnabled)
            particleFlags.reset(i);
    }
}

// ---- optional streams ----

void ParticleSystemParticles::AddAxisOfRotation()
{
    if (m_UsesAxisOfRotation)
        return;
    m_UsesAxisOfRotation = true;
    FillStream(axisOfRotation[0], 0.0f);
    FillStream(axisOfRotation[1], 1.0f);
    FillStream(axisOfRotation[2], 0.0f);
}

void ParticleSystemParticles::AddAngularVelocity()
{
    if (m_UsesAngularVelocity)
        return;
    m_UsesAngularVelocity = true;
    FillStream(angularVelocity[2], 0.0f);
    if (uses3DRotation)
    {
        FillStream(angularVelocity[0], 0.0f);
        FillStream(angularVelocity[1], 0.0f);
    }
}

void ParticleSystemParticles::Add3DRotation()
{
    if (uses3DRotation)
        return;
    uses3DRotation = true;
    FillStream(rotation[0], 0.0f);
    FillStream(rotation[1], 0.0f);
    if (m_UsesAngularVelocity)
    {
        for (ParticleFloatStream& axis : angularVelocity)
            FillStream(axis, 0.0f);
    }
}

void ParticleSystemParticles::Add3DSize()
{
    if (uses3DSize)
        return;
    uses3DSize = true;
    CopyStream(size[1], size[0]);
    CopyStream(size[2], size[0]);
    if (m_UsesNoiseSize)
    {
        CopyStream(noiseSize[1], noiseSize[0]);
        CopyStream(noiseSize[2], noiseSize[0]);
    }
}

void ParticleSystemParticles::AddNoiseSize()
{
    if (m_UsesNoiseSize)
        return;
    m_UsesNoiseSize = true;
    FillStream(noiseSize[0], 0.0f);
    if (uses3DSize)
    {
        FillStream(noiseSize[1], 0.0f);
        FillStream(noiseSize[2], 0.0f);
    }
}

void ParticleSystemParticles::AddEmitterVelocityAtBirth()
{
    if (m_UsesEmitterVelocity)
        return;
    m_UsesEmitterVelocity = true;
    for (ParticleFloatStream& axis : emitterVelocity)
        FillStream(axis, 0.0f);
}

void ParticleSystemParticles::AddNoiseStreamA()
{
    if (m_UsesNoiseStreamA)
        return;
    m_UsesNoiseStreamA = true;
    for (ParticleFloatStream& axis : noiseStreamA)
        FillStream(axis, 0.0f);
}

void ParticleSystemParticles::AddNoiseStreamB()
{
    if (m_UsesNoiseStreamB)
        return;
    m_UsesNoiseStreamB = true;
    for (ParticleFloatStream& axis : noiseStreamB)
        FillStream(axis, 0.0f);
}

void ParticleSystemParticles::AddSpeedModifier()
{
    if (m_UsesSpeedModifier)
        return;
    m_UsesSpeedModifier = true;
    FillStream(speedModifier, 1.0f);
}

void ParticleSystemParticles::AddLightFlags()
{
    if (m_UsesLightFlags)
        return;
    m_UsesLightFlags = true;
    lightFlags.resize(0);
    lightFlags.resize(m_Capacity);
}

void ParticleSystemParticles::AddTrailHistory()
{
    if (m_UsesTrailHistory)
        return;
    if (!SetTrailHistoryLayout(m_Capacity, -1))
        return;
    m_UsesTrailHistory = true;
    ResetTrailHistories(0, trailCapacity);
}

void ParticleSystemParticles::AddRibbonGroup()
{
    if (m_UsesRibbonGroup)
        return;
    m_UsesRibbonGroup = true;
    FillStream(ribbonGroup, 0u);
}

void ParticleSystemParticles::AddCustomData(int stream)
{
    Assert(stream == 0 || stream == 1);
    if ((stream != 0 && stream != 1) || m_UsesCustomData[stream])
        return;
    m_UsesCustomData[stream] = true;
    for (ParticleFloatStream& component : customData[stream])
        FillStream(component, 0.0f);
}

void ParticleSystemParticles::SetExtraFloatStreamCount(int n)
{
    n = std::clamp(n, 0, kMaxExtraFloatStreams);
    for (int i = m_ExtraFloatStreamCount; i < n; ++i)
        FillStream(subEmitterAccumulator[i], 0.0f);
    m_ExtraFloatStreamCount = n;
}

void ParticleSystemParticles::SetCollisionEventsEnabled(bool enabled)
{
    m_CollisionEventsEnabled = enabled;
    if (!enabled)
        collisionEvents.clear();
}

void ParticleSystemParticles::SetParticleFlagsEnabled(bool enabled)
{
    if (!enabled)
        particleFlags.resize(0);
    else if (!m_ParticleFlagsEnabled)
    {
        particleFlags.resize(0);
        particleFlags.resize(m_Count);
    }
    m_ParticleFlagsEnabled = enabled;
}

// ---- trail history ----

void ParticleSystemParticles::ResetTrailHistories(size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        ResetTrailHistory(i);
}

void ParticleSystemParticles::ResetTrailHistory(size_t index)
{
    Assert(index < trailWriteIndex.size());
    if (index >= trailWriteIndex.size())
        return;
    trailWriteIndex[index] = trailEntriesPerParticle - 1;
    trailStart[index] = 0;
    trailCount[index] = 0;
}

bool ParticleSystemParticles::SetTrailHistoryLayout(size_t capacity, int entriesPerParticle)
{
    const int32_t oldEntries = trailEntriesPerParticle;
    const int32_t entries = std::max<int32_t>(entriesPerParticle < 0 ? oldEntries : entriesPerParticle, kMinTrailEntriesPerParticle);
    if (capacity == trailCapacity && entries == oldEntries)
        return true;

    uint64_t pointCount = 0;
    if (__builtin_mul_overflow(uint64_t(capacity), uint64_t(entries), &pointCount) || pointCount > kLargestAllocation / sizeof(ParticleTrailPoint))
    {
        ErrorStringMsg("The trail history of %zu particles with %d points each is too large; the trails keep their old layout.", capacity, int(entries));
        return false;
    }
    ParticleTrailPoint* points = nullptr;
    if (pointCount != 0)
    {
        points = static_cast<ParticleTrailPoint*>(AllocateMemoryWithOptions(size_t(pointCount) * sizeof(ParticleTrailPoint), 16, m_Label,
            AllocateOptionMayFail, __FILE__, __LINE__));
        if (points == nullptr)
        {
            ErrorStringMsg("Out of memory for the trail history of %zu particles with %d points each; the trails keep their old layout.", capacity, int(entries));
            return false;
        }
    }
    if (trailWriteIndex.size() < capacity)
    {
        trailWriteIndex.resize_initialized(capacity, entries - 1, true);
        trailStart.resize_initialized(capacity, 0, true);
        trailCount.resize_initialized(capacity, 0, true);
    }

    // Each particle's newest points, oldest first, to the start of its new slot.
    const size_t kept = std::min(trailCapacity, capacity);
    for (size_t p = 0; p < kept; ++p)
    {
        const int64_t held = oldEntries > 0 ? std::clamp<int64_t>(trailCount[p], 0, oldEntries) : 0;
        const int64_t count = std::min<int64_t>(held, entries);
        const int64_t oldStart = oldEntries > 0 ? ((trailStart[p] % oldEntries) + oldEntries) % oldEntries : 0;
        for (int64_t k = 0; k < count; ++k)
        {
            const int64_t from = (oldStart + held - count + k) % oldEntries;
            points[p * size_t(entries) + size_t(k)] = trailPoints[p * size_t(oldEntries) + size_t(from)];
        }
        trailStart[p] = 0;
        trailCount[p] = count;
        trailWriteIndex[p] = (count - 1 + entries) % entries;
    }
    if (trailPoints != nullptr)
        FreeMemory(trailPoints, m_Label);
    trailPoints = points;
    trailCapacity = capacity;
    trailEntriesPerParticle = entries;
    ResetTrailHistories(kept, capacity);
    return true;
}
