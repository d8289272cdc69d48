// The registry through which native plugins find engine services: interface pointers keyed by
// 128-bit GUIDs (two 64-bit words, high first). The first registration of a GUID wins.
#pragma once
#include <cstdint>

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

// A table of four functions, in this order, as plugins receive it.
struct PluginInterfaceRegistry
{
    void* (*GetInterface)(const PluginInterfaceGUID* guid);
    void (*RegisterInterface)(const PluginInterfaceGUID* guid, void* pointer);
    void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* pointer);
};

// The map exists from engine initialisation (order -10) to clean-up.
PluginInterfaceRegistry& GetPluginInterfaceRegistry();
