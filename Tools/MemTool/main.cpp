// kestu_memtool <command>
//   oom            asks for an impossible block that may not fail: the out-of-memory report
//                  prints and the process ends by SIGTRAP (exit code 3 if it survives)
//   after-cleanup  shuts the runtime down, then allocates and frees under several labels;
//                  prints which allocator served them and exits 0 when all went well
#include <cstdio>
#include <cstring>
#include <string>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Tools/Common/ToolUsage.h"

// The sanitizer's allocator must answer an impossible request with null, as the system does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace
{
// Freed by a static destructor, after the runtime is gone.
std::string* s_LateString = nullptr;
struct LateFree
{
    ~LateFree() { delete s_LateString; }
} s_LateFree;

int OutOfMemory()
{
    RuntimeInitialize();
    void* block = KESTU_MALLOC(MemLabelIdentifier::Default, size_t(1) << 52);
    printf("out-of-memory report did not stop the process (block %p)\n", block);
    return 3;
}

int AfterCleanup()
{
    RuntimeInitialize();
    void* early = KESTU_MALLOC(MemLabelIdentifier::NewDelete, 32);
    s_LateString = new std::string(100, 'x');
    RuntimeCleanup();

    int failures = 0;
    const MemLabelId labels[] = {MemLabelIdentifier::Default, MemLabelIdentifier::TempAlloc, MemLabelIdentifier::TempJobAlloc,
                                 MemLabelIdentifier::NewDelete, MemLabelIdentifier::BaseObject, MemLabelIdentifier::Texture};
    for (MemLabelId label : labels)
    {
        void* block = KESTU_MALLOC(label, 64);
        block = KESTU_REALLOC(label, block, 4096);
        BaseAllocator* owner = GetMemoryManager().FindAllocatorContaining(block);
        printf("%s served by %s\n", GetMemLabelName(label), owner ? owner->GetName() : "nobody");
        if (owner != GetMemoryManager().GetBootstrapAllocator())
            ++failures;
        KESTU_FREE(label, block);
    }
    int* number = new int(7);
    delete number;
    KESTU_FREE(MemLabelIdentifier::NewDelete, early);
    printf("%s\n", failures == 0 ? "after cleanup: ok" : "after cleanup: FAILED");
    return failures == 0 ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], "oom|after-cleanup");
    if (argc == 2 && strcmp(argv[1], "oom") == 0)
        return OutOfMemory();
    if (argc == 2 && strcmp(argv[1], "after-cleanup") == 0)
        return AfterCleanup();
    if (argc < 2)
        return ToolUsageError(argv[0], "oom|after-cleanup", "the check (oom or after-cleanup) is missing");
    if (argc > 2)
        return ToolUsageError(argv[0], "oom|after-cleanup", "unexpected argument '%s'", argv[2]);
    return ToolUsageError(argv[0], "oom|after-cleanup", "unknown check '%s'", argv[1]);
}
