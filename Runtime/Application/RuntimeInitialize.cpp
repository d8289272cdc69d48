#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
bool s_RuntimeInitialized = false;
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = true;
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    // Creates every allocator and the main thread's 1 MB scratch stack.
    MemoryManager::InitializeMainThreadTempAllocator();

    CreateFileSystem();

    // The build units' static initialise callbacks, in ascending order.
    ExecuteInitializations();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    // The clean-up callbacks in reverse order; thread-local slot keys are re-created last.
    ExecuteCleanups();

    ResetWorkingDirectory();
    DestroyFileSystem();
    // The default loop and any installed one.
    CleanupPlayerLoop();

    MemoryManager::FrameMaintenance(true);
    // Last: destroys the allocators; the bootstrap allocator serves every later request.
    MemoryManager::ThreadCleanup();
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}
