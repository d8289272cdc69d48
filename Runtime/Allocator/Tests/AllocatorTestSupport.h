// Shared helpers of the allocator tests.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"

// Records the main thread and creates the allocators once (the test binary starts bare).
void InitializeMemoryManagerForTests();

// Everything the callback prints to standard output (the log's console included).
std::string CaptureOutput(const std::function<void()>& callback);

// Replaces the debug-break hook for its lifetime and records the modes it was called with.
class ScopedBreakRecorder
{
public:
    ScopedBreakRecorder();
    ~ScopedBreakRecorder();
    const std::vector<int>& Modes() const;
};

// Runs a program with arguments; returns its wait status and what it wrote to stdout and stderr.
int RunProcess(const std::vector<std::string>& arguments, std::string& output);

// Name of the allocator that owns ptr, or "nobody".
std::string OwnerName(const void* ptr);

// Death tests that need a fresh manager re-execute the test binary.
#define KESTU_FRESH_PROCESS_DEATH_TEST() GTEST_FLAG_SET(death_test_style, "threadsafe")

// The address and thread sanitizers catch faults themselves and end the process their own way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KESTU_ADDRESS_SANITIZER)
#define KESTU_SANITIZER_HANDLES_FAULTS 1
#else
#define KESTU_SANITIZER_HANDLES_FAULTS 0
#endif

// Remembers every request, for checking what the manager hands to an allocator.
class RecordingAllocator : public BaseAllocator
{
public:
    explicit RecordingAllocator(const char* name) : BaseAllocator(name) {}
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

    size_t lastSize = 0;
    size_t lastAlignment = 0;
    int liveBlocks = 0;
    bool failAll = false;

private:
    std::vector<std::pair<void*, size_t>> m_Blocks;
};
