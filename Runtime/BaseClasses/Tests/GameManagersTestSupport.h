// The manager classes of the global managers file: the engine's own where they exist, stand-ins
// registered under the real names and ClassIDs for the rest. Shared by the ManagerTable and
// GameManagers suites.
#pragma once
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

namespace gamemanagers_test
{
using ::InputManager;
using ::TagManager;
using ::TimeManager;

#define KESTU_TEST_MANAGER(Name, Base)                                               \
    class Name : public Base                                                         \
    {                                                                                \
        REGISTER_CLASS(Name, Base);                                                  \
                                                                                     \
    public:                                                                          \
        Name(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}       \
    };

KESTU_TEST_MANAGER(PlayerSettings, GlobalGameManager)
KESTU_TEST_MANAGER(GraphicsSettings, GlobalGameManager)
KESTU_TEST_MANAGER(BuildSettings, GlobalGameManager)
KESTU_TEST_MANAGER(QualitySettings, GlobalGameManager)
KESTU_TEST_MANAGER(RuntimeInitializeOnLoadManager, GlobalGameManager)
KESTU_TEST_MANAGER(RenderSettings, LevelGameManager)
// A name that differs from a slot's class name ("AudioManager") only in letter case.
KESTU_TEST_MANAGER(audiomanager, GlobalGameManager)

#undef KESTU_TEST_MANAGER

// Registers the manager classes, the stand-ins above, PreloadData and their bases, numbers
// the types and fills the manager table's class records. Safe to call from every test.
void RegisterManagerClasses();
}
