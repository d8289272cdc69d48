// Test and benchmark set-up from the module declarations (Runtime/Utilities/ModuleDeclaration.h):
// a test names the modules it needs and gets exactly those (with the modules they depend on),
// registered the way start-up registers them, with its own classes beside them.
//
//     const TestModules kTransformTestModules = {
//         .modules = {"Transform"},
//         .classes = {DeclareClass<MessageJournal>("MessageJournal")},
//         .gameObjects = true,
//         .messageHandlers = &RegisterJournalHandlers,
//     };
//     SetUpTestModules(kTransformTestModules);
#pragma once
#include <initializer_list>
#include "Runtime/Utilities/ModuleDeclaration.h"

class MessageHandler;

struct TestModules
{
    // The modules the test needs; their dependencies come along, and every later walk of the
    // declarations sees these alone. None leaves the walks as they are (a binary whose harness
    // registered the build's classes the player's way).
    std::initializer_list<const char*> modules;
    // The test's own classes, registered after the modules' ones: test-only classes, or
    // stand-ins under a module class's ClassID or name, which then take its place.
    std::initializer_list<DeclaredClass> classes;
    // A world of game objects over the registered classes (SetUpTestGameObjects), with the
    // caller's message handlers; with activeScene, an empty scene is made active when none is,
    // and new roots join it.
    bool gameObjects = false;
    void (*messageHandlers)(MessageHandler& handler) = nullptr;
    bool activeScene = false;
    // The module registry's entries (the component requirements), and with loadModules its load
    // list too: the modules' player-loop systems filled and their loads run. Each once per
    // process, as at start-up, with the modules selected then.
    bool registerModules = false;
    bool loadModules = false;
    // The modules' internal calls.
    bool internalCalls = false;
};

// Registers the modules' classes in the known-class table's order, then the test's classes,
// numbers the types and sets up what else the description asks for. Once per process for each
// description (two with the same contents are one). Called again after other descriptions were set up,
// it gives the walks its modules back and, with gameObjects, its message handlers (suites run in
// any order). A module name the build does not declare ends the process with a logged error.
void SetUpTestModules(const TestModules& modules);

// The modules' unloads, when a test loaded them: at the end of the process, as the engine's
// shutdown runs them, so that the threads a module started (the GI's) are gone before the
// allocators are.
void UnloadTestModules();

// Every module declaration selected again, as a process starts: the test main runs it after each
// test, so that a test's narrower selection reaches no later test (those set up their own).
void ResetTestModuleSelection();

// The world of game objects over the classes registered so far: the types numbered, the active
// game-object lists, the post-load order, and the messages numbered with Transform's and
// RectTransform's handlers (when registered) and the caller's. Safe to run again: a binary whose
// other suites number the types again or empty the message handler runs it before each test.
void SetUpTestGameObjects(void (*messageHandlers)(MessageHandler& handler) = nullptr);
