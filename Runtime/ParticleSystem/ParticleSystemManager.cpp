#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
ParticleSystemManager* s_ParticleSystemManager = nullptr;
// Virtual-time runs draw the same seeds run after run.
constexpr uint32_t kVirtualTimeSeed = 0x7A11C0DEu;
}

ParticleSystemManager::ParticleSystemManager(MemLabelId label)
    : m_Playing(label)
    , m_RenderFence(0)
    , m_RenderJobHandles(CreateAtomicStack())
    , m_SeedGenerator(0)
{
    if (m_Playing.capacity() < 32)
        m_Playing.reserve(32);
    if (systeminfo::IsVirtualTime())
        m_SeedGenerator = Rand(kVirtualTimeSeed);
    else
        InitializeGlobalRandomSeed(&m_SeedGenerator);
}

ParticleSystemManager::~ParticleSystemManager() noexcept
{
    while (AtomicNode* node = m_RenderJobHandles->Pop())
    {
        ParticleJobHandleNode* entry = static_cast<ParticleJobHandleNode*>(node);
        entry->handle.Clear();
        FreeMemoryNoThrow(entry, MemLabelIdentifier::TempJobAlloc);
    }
    DestroyAtomicStack(m_RenderJobHandles);
}

ParticleSystemManager* GetParticleSystemManagerPtr()
{
    return s_ParticleSystemManager;
}

ParticleSystemManager& GetParticleSystemManager()
{
    return *s_ParticleSystemManager;
}

void CreateParticleSystemManager()
{
    if (s_ParticleSystemManager == nullptr)
        s_ParticleSystemManager = KESTU_NEW(ParticleSystemManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager);
}

void DestroyParticleSystemManager()
{
    KESTU_DELETE(s_ParticleSystemManager, MemLabelIdentifier::Manager);
    s_ParticleSystemManager = nullptr;
}
