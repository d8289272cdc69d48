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

// The map exists from engine initialisation (order -10) to clean-up. A null pointer is stored
// like any other, so a later registration under that GUID is ignored.
PluginInterfaceRegistry& GetPluginInterfaceRegistry();

// The graphics interface, registered at engine initialisation (order 0).
constexpr uint64_t kPluginGraphicsInterfaceGUIDHigh = 0x7CBA0A9CA4DDB544ull;
constexpr uint64_t kPluginGraphicsInterfaceGUIDLow = 0x8C5AD4926EB17B11ull;

// The device events of InvokeGfxDeviceEventCallbacks: 0 initialise, 1 shutdown.
typedef void (*PluginGraphicsDeviceEventCallback)(int32_t eventType);

struct PluginGraphicsInterface
{
    // The renderer code of the last device-initialise event.
    int32_t (*GetRenderer)();
    // Into the engine's device-event list (128 entries; a full list logs and refuses).
    void (*RegisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
    // Reserves count consecutive plugin event IDs and answers the first.
    int32_t (*ReserveEventIDRange)(int32_t count);
};
