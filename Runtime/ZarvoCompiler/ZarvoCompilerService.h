// The engine side of jobs compiled by the Zarvo job compiler: compiled code cannot call engine
// functions directly and looks them up by name here. The registry holds "zarvo_abort" and
// mirrors every internal call the scripting layer registers while the service exists.
//
// Compiled jobs are entered through a jump buffer: the entry stores its slot's index in the
// thread's slot (SetZarvoJumpSlot), calls setjmp on the slot's buffer and then the compiled
// code. ZarvoAbort logs the compiled code's exception and long-jumps back to that entry. The
// jump skips every frame in between without unwinding it, so only frames without destructors
// (no engine strings, locks, scopes or temporary allocations alive) may lie between a compiled
// job's entry and ZarvoAbort. Without an entry on the calling thread ZarvoAbort logs and ends
// the process through the engine's exit hook instead of jumping.
#pragma once
#include <csetjmp>
#include <cstdint>
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Utilities/BasicString.h"

class ZarvoCompilerService
{
public:
    ZarvoCompilerService();
    ~ZarvoCompilerService();
    ZarvoCompilerService(const ZarvoCompilerService&) = delete;
    ZarvoCompilerService& operator=(const ZarvoCompilerService&) = delete;

    // Inserts or overwrites.
    void RegisterFunction(const char* name, const void* function);
    // The function registered under the name, or null.
    const void* FindFunction(const char* name) const;

    // Installed as the scripting layer's internal-call observer.
    static void OnInternalCallRegistered(const char* name, const void* function);

private:
    typedef HashMap<basic_string, const void*> FunctionMap;
    FunctionMap m_Functions;
    FunctionMap m_SecondMap; // nothing fills it
    MemLabelId m_Label;
};

// The service between runtime initialisation and clean-up; null outside.
ZarvoCompilerService* GetZarvoCompilerService();

// Compiled code's exception report. Never returns.
[[noreturn]] void ZarvoAbort(const char* exceptionName, const char* message);

// The jump-buffer table of compiled-job entries.
constexpr uint32_t kZarvoJumpBufferCount = 128;
// The thread's slot value: the slot index with this bit set while a compiled job runs.
constexpr uint32_t kZarvoJumpSlotActive = 1u << 30;
constexpr uint32_t kZarvoJumpSlotFlags = (1u << 29) | (1u << 30);
// Null for an index outside the table.
jmp_buf* GetZarvoJumpBuffer(uint32_t slot);
// Stores the calling thread's slot value (0: no compiled job runs on this thread).
void SetZarvoJumpSlot(uint32_t value);
uint32_t GetZarvoJumpSlot();
