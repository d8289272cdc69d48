#include "Runtime/ZarvoCompiler/ZarvoCompilerService.h"
#include <pthread.h>
#include <cstdlib>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_ZarvoCompilerService(MemLabelIdentifier::Manager);

void CreateZarvoCompilerService(void*)
{
    s_ZarvoCompilerService.SetRootNames("Managers", "ZarvoCompilerService");
    s_ZarvoCompilerService.Create<ZarvoCompilerService>();
}

void DestroyZarvoCompilerService(void*)
{
    s_ZarvoCompilerService.Destroy<ZarvoCompilerService>();
}

InitCleanupCallback s_ZarvoCompilerServiceCallbacks(&CreateZarvoCompilerService, &DestroyZarvoCompilerService, 0);

// --- Jump buffers of compiled-job entries and the thread's slot ---

jmp_buf s_JumpBuffers[kZarvoJumpBufferCount];

pthread_key_t s_JumpSlotKey;
bool s_JumpSlotKeyCreated = false;

void CreateJumpSlotKey()
{
    s_JumpSlotKeyCreated = pthread_key_create(&s_JumpSlotKey, nullptr) == 0;
}

void DeleteJumpSlotKey()
{
    if (s_JumpSlotKeyCreated)
        pthread_key_delete(s_JumpSlotKey);
    s_JumpSlotKeyCreated = false;
}

void RecreateJumpSlotKey(void*)
{
    DeleteJumpSlotKey();
    CreateJumpSlotKey();
}

struct JumpSlotKeyOwner
{
    JumpSlotKeyOwner() { CreateJumpSlotKey(); }
    ~JumpSlotKeyOwner() { DeleteJumpSlotKey(); }
};
JumpSlotKeyOwner s_JumpSlotKeyOwner;
InitCleanupCallback s_JumpSlotKeyCleanup(nullptr, &RecreateJumpSlotKey, -1000000);

// Everything with a destructor lives here, so that nothing is alive when ZarvoAbort jumps.
void ReportZarvoException(const char* exceptionName, const char* message)
{
    const basic_string text = FormatString(
        "%s: %s\nThis Exception was thrown from a job compiled with Zarvo, which has limited exception support. Turn off zarvo (Jobs -> Enable Zarvo Compiler) to inspect full exceptions & stacktraces.",
        exceptionName != nullptr ? exceptionName : "", message != nullptr ? message : "");
    LogEntry entry;
    entry.message = text.c_str();
    entry.errorNumber = 0;
    entry.file = "";
    entry.line = -1;
    entry.mode = kLogModeException | kLogModeNoStacktrace | kLogModeStacktraceSupplied | kLogModeDetailedError;
    entry.instanceID = 0;
    entry.identifier = 0;
    entry.context = nullptr;
    DispatchLogEntry(entry);
}
}

ZarvoCompilerService::ZarvoCompilerService()
    : m_Functions(MemLabelIdentifier::HashMap)
    , m_SecondMap(MemLabelIdentifier::HashMap)
    , m_Label(MemLabelIdentifier::Manager)
{
    ScriptingAddInternalCallObserver(&ZarvoCompilerService::OnInternalCallRegistered);
    RegisterFunction("zarvo_abort", reinterpret_cast<const void*>(&ZarvoAbort));
}

ZarvoCompilerService::~ZarvoCompilerService()
{
}

void ZarvoCompilerService::RegisterFunction(const char* name, const void* function)
{
    m_Functions[basic_string(name, MemLabelIdentifier::HashMap)] = function;
}

const void* ZarvoCompilerService::FindFunction(const char* name) const
{
    const FunctionMap::const_iterator found = m_Functions.Find(basic_string(core::kBorrowText, name, MemLabelIdentifier::HashMap));
    return found != m_Functions.end() ? found->value : nullptr;
}

void ZarvoCompilerService::OnInternalCallRegistered(const char* name, const void* function)
{
    // The observer stays with the scripting layer after the service is gone.
    if (ZarvoCompilerService* service = GetZarvoCompilerService())
        service->RegisterFunction(name, function);
}

ZarvoCompilerService* GetZarvoCompilerService()
{
    return s_ZarvoCompilerService.Get<ZarvoCompilerService>();
}

jmp_buf* GetZarvoJumpBuffer(uint32_t slot)
{
    return slot < kZarvoJumpBufferCount ? &s_JumpBuffers[slot] : nullptr;
}

void SetZarvoJumpSlot(uint32_t value)
{
    if (s_JumpSlotKeyCreated)
        pthread_setspecific(s_JumpSlotKey, reinterpret_cast<void*>(uintptr_t(value)));
}

uint32_t GetZarvoJumpSlot()
{
    return s_JumpSlotKeyCreated ? uint32_t(reinterpret_cast<uintptr_t>(pthread_getspecific(s_JumpSlotKey))) : 0;
}

void ZarvoAbort(const char* exceptionName, const char* message)
{
    ReportZarvoException(exceptionName, message);
    const uint32_t value = GetZarvoJumpSlot();
    const uint32_t slot = value & ~kZarvoJumpSlotFlags;
    if ((value & kZarvoJumpSlotActive) == 0 || slot >= kZarvoJumpBufferCount)
    {
        // Jumping through a buffer no entry has set would crash somewhere unrelated.
        ErrorString("ZarvoAbort: no compiled job is running on this thread; there is no jump target to return to");
        RequestProcessExit(1);
        std::abort();
    }
    longjmp(s_JumpBuffers[slot], 1);
}
