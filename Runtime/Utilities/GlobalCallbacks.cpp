#include "Runtime/Utilities/GlobalCallbacks.h"
#include <new>

GlobalCallbacks& GlobalCallbacks::Get()
{
    alignas(GlobalCallbacks) static unsigned char s_Storage[sizeof(GlobalCallbacks)];
    static GlobalCallbacks* const s_Instance = new (s_Storage) GlobalCallbacks();
    return *s_Instance;
}
