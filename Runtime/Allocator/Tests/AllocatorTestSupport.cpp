#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Impossible requests must come back as null from the sanitizer's allocator, as from the system's.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

void InitializeMemoryManagerForTests()
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    MemoryManager::InitializeMainThreadTempAllocator();
}

std::string CaptureOutput(const std::function<void()>& callback)
{
    fflush(stdout);
    testing::internal::CaptureStdout();
    callback();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

namespace
{
std::vector<int> s_BreakModes;
void RecordBreak(int32_t mode) { s_BreakModes.push_back(mode); }
}

ScopedBreakRecorder::ScopedBreakRecorder()
{
    s_BreakModes.clear();
    SetDebugBreakHook(RecordBreak);
}

ScopedBreakRecorder::~ScopedBreakRecorder() { SetDebugBreakHook(nullptr); }
const std::vector<int>& ScopedBreakRecorder::Modes() const { return s_BreakModes; }

int RunProcess(const std::vector<std::string>& arguments, std::string& output)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output.clear();
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, size_t(count));
    close(pipeFds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::string OwnerName(const void* ptr)
{
    BaseAllocator* owner = GetMemoryManager().FindAllocatorContaining(ptr);
    return owner ? owner->GetName() : "nobody";
}

void* RecordingAllocator::Allocate(size_t size, size_t alignment)
{
    lastSize = size;
    lastAlignment = alignment;
    if (failAll)
        return nullptr;
    void* block = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    m_Blocks.emplace_back(block, size);
    ++liveBlocks;
    return block;
}

void* RecordingAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    void* block = Allocate(size, alignment);
    if (block != nullptr && ptr != nullptr)
    {
        memcpy(block, ptr, std::min(size, GetPtrSize(ptr)));
        Deallocate(ptr);
    }
    return block;
}

void RecordingAllocator::Deallocate(void* ptr)
{
    auto it = std::find_if(m_Blocks.begin(), m_Blocks.end(), [ptr](const auto& block) { return block.first == ptr; });
    if (it == m_Blocks.end())
        return;
    m_Blocks.erase(it);
    free(ptr);
    --liveBlocks;
}

bool RecordingAllocator::Contains(const void* ptr) const
{
    return std::any_of(m_Blocks.begin(), m_Blocks.end(), [ptr](const auto& block) { return block.first == ptr; });
}

size_t RecordingAllocator::GetPtrSize(const void* ptr) const
{
    auto it = std::find_if(m_Blocks.begin(), m_Blocks.end(), [ptr](const auto& block) { return block.first == ptr; });
    return it == m_Blocks.end() ? 0 : it->second;
}
