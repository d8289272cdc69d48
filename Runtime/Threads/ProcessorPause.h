// The processor's spin-wait hint: tells the core that the thread is polling, which saves power
// and lets a sibling hardware thread run. No operation where there is no such instruction.
#pragma once

inline void ProcessorPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}
