#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"

BaseBehaviourManager::~BaseBehaviourManager() = default;

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t sortKey)
{
    m_Lists[sortKey].pending.PushBack(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        entry.second.main.SpliceBack(entry.second.pending);
}

void BaseBehaviourManager::CommonUpdate(UpdateMethod method)
{
    ManagedTempMemScope scope;
    IntegrateLists();
    // A key added during the pass is visited when it sorts later; its main list is empty.
    ForEachBehaviour([method](Behaviour* behaviour) { (behaviour->*method)(); });
}

void BehaviourManager::Update()
{
    CommonUpdate(&Behaviour::Update);
}

void FixedBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::FixedUpdate);
}

void LateBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::LateUpdate);
}

void UpdateManager::Update()
{
    CommonUpdate(&Behaviour::Update);
}

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;
}

BaseBehaviourManager& GetBehaviourManager() { return *s_BehaviourManager; }
BaseBehaviourManager& GetFixedBehaviourManager() { return *s_FixedBehaviourManager; }
BaseBehaviourManager& GetLateBehaviourManager() { return *s_LateBehaviourManager; }
BaseBehaviourManager& GetUpdateManager() { return *s_UpdateManager; }

void InitializeBehaviourManagers()
{
    if (s_BehaviourManager != nullptr)
        return;
    s_BehaviourManager = KESTU_NEW(BehaviourManager, MemLabelIdentifier::Manager);
    s_FixedBehaviourManager = KESTU_NEW(FixedBehaviourManager, MemLabelIdentifier::Manager);
    s_LateBehaviourManager = KESTU_NEW(LateBehaviourManager, MemLabelIdentifier::Manager);
    s_UpdateManager = KESTU_NEW(UpdateManager, MemLabelIdentifier::Manager);
}

void CleanupBehaviourManagers()
{
    KESTU_DELETE(s_BehaviourManager, MemLabelIdentifier::Manager);
    KESTU_DELETE(s_FixedBehaviourManager, MemLabelIdentifier::Manager);
    KESTU_DELETE(s_LateBehaviourManager, MemLabelIdentifier::Manager);
    KESTU_DELETE(s_UpdateManager, MemLabelIdentifier::Manager);
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
    s_UpdateManager = nullptr;
}
