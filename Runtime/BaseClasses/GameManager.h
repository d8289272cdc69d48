// Project-wide settings and services are single objects derived from GameManager: those that
// exist once per player derive from GlobalGameManager and live in the global managers file,
// those that belong to a scene derive from LevelGameManager. Each lives in one slot of the
// manager table (Runtime/BaseClasses/ManagerContext.h) while it exists, and leaves it when it
// is destroyed.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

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

// The global managers file: the manager of table slot i is its object with local identifier
// i + 1. Its asset file holds the PreloadData as local identifier 1.
constexpr const char* kGlobalGameManagersPath = "globalgamemanagers";
constexpr const char* kGlobalGameManagersAssetsPath = "globalgamemanagers.assets";

// Before graphics: loads slots 0, 1, 10, 6, 11 and 16 and stops at the first that is missing or
// of the wrong class (its slot stays empty). Returns the error text, empty on success.
basic_string LoadEarlyGlobalGameManagers(const char* path);
// The remaining global managers whose slot bit is set in indexMask and whose class the build
// registers, then the PreloadData's assets and the whole asset file. An object of the wrong
// class is reported and leaves its slot empty. Returns the error text, empty on success.
basic_string LoadGlobalGameManagers(const char* path, const char* assetPath, uint32_t indexMask);
// The asset list (instance IDs) of a PreloadData; null for null and for any other object.
// Implemented beside PreloadData (Runtime/PreloadManager).
const dynamic_array<int32_t>* GetPreloadDataAssets(Object* object);
