#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

IMPLEMENT_REGISTER_CLASS(GameManager, 9, .isAbstract = true);
IMPLEMENT_REGISTER_CLASS(GlobalGameManager, 6, .isAbstract = true);
IMPLEMENT_REGISTER_CLASS(LevelGameManager, 3, .isAbstract = true);

GameManager::GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
GameManager::~GameManager() = default;

void GameManager::CleanupBeforeDestroy()
{
    ManagerTable& table = GetManagerTable();
    for (Object*& slot : table.m_Managers)
        if (slot == this)
            slot = nullptr;
    Object::CleanupBeforeDestroy();
}

GlobalGameManager::GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
GlobalGameManager::~GlobalGameManager() = default;
const char* GlobalGameManager::GetName() const { return GetType()->className; }

LevelGameManager::LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
LevelGameManager::~LevelGameManager() = default;
const char* LevelGameManager::GetName() const { return GetType()->className; }
