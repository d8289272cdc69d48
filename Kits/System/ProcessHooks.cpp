#include "Kits/System/ProcessHooks.h"
#include <atomic>
#include <csignal>
#include <cstdlib>

namespace kits::system
{
namespace
{
std::atomic<TrapHook> s_TrapHook{nullptr};
std::atomic<ExitHook> s_ExitHook{nullptr};
}

void Trap()
{
    if (TrapHook hook = s_TrapHook.load())
    {
        hook();
        return;
    }
    abort();
}

void Exit(int status)
{
    if (ExitHook hook = s_ExitHook.load())
    {
        hook(status);
        return;
    }
    exit(status);
}

void SetTrapHook(TrapHook hook) { s_TrapHook.store(hook); }
void SetExitHook(ExitHook hook) { s_ExitHook.store(hook); }
}
