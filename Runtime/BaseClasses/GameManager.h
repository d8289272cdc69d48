// Project-wide settings and services are single objects derived from GameManager: those that
// exist once per player derive from GlobalGameManager and live in the global managers file,
// those that belong to a scene derive from LevelGameManager. Each lives in one slot of the
// manager table (Runtime/BaseClasses/ManagerContext.h) while it exists, and leaves it when it
// is destroyed.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"

class GameManager : public Object
{
    REGISTER_CLASS(GameManager, Object);

public:
    GameManager(MemLabelId label, ObjectCreationMode mode);
    ~GameManager() override;

    // Empties every table slot that holds this manager.
    void CleanupBeforeDestroy() override;
};

class GlobalGameManager : public GameManager
{
    REGISTER_CLASS(GlobalGameManager, GameManager);

public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode);
    ~GlobalGameManager() override;

    // The class's registered name ("TimeManager").
    const char* GetName() const override;
};

class LevelGameManager : public GameManager
{
    REGISTER_CLASS(LevelGameManager, GameManager);

public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode);
    ~LevelGameManager() override;

    const char* GetName() const override;
};

