// What the graphics device does at the edges of a frame and of its life: queuing end-of-frame
// callbacks, and sending device events and plugin render events to the engine's hooks and to
// the native plugins.
#pragma once
#include <cstdint>

class EndOfFrameCallback;
class GfxDevice;

// Queues the callback for the end of this frame, or of the next one. Lock-free, any thread.
void ScheduleEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame);

// A device was initialised (event 0; the plugin interface remembers the renderer type) or is
// shutting down (event 1, device null): the graphicsDeviceEvent hooks, then every plugin's
// device-event callback under the plugin mutex (recursive: a callback may add or remove
// plugins; the list's size is read again after every call). The back ends send both events.
void InvokeGfxDeviceEventCallbacks(GfxDevice* device, int32_t rendererType, int32_t eventType);
// Every plugin's render callback with the event, each between the real device's
// BeforePluginRender and AfterPluginRender; nothing before the device exists. The base body of
// GfxDevice::InvokeNativePluginRenderCallbacks.
void InvokeNativePluginRenderCallbacks(int32_t eventID);
