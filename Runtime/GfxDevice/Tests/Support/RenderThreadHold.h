#pragma once
// Keeps a threaded client's render thread inside one command until released. The hold starts
// once the render thread has reached it, so everything sent before has run and the recorder may
// be read from the main thread.
#include <atomic>
#include <chrono>
#include <thread>
#include "Runtime/GfxDevice/GfxDevice.h"

namespace gfxtest
{
class RenderThreadHold
{
public:
    explicit RenderThreadHold(GfxDevice& device)
    {
        s_Held = true;
        s_Reached = false;
        device.InvokeOnMainAndRenderThread([](GfxDevice&, int32_t flag) {
            if (flag == 1)
            {
                s_Reached = true;
                while (s_Held.load())
                    std::this_thread::yield();
            }
        });
        // Bounded: a client without a running render thread never reaches it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!s_Reached.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    }
    RenderThreadHold(const RenderThreadHold&) = delete;
    RenderThreadHold& operator=(const RenderThreadHold&) = delete;
    ~RenderThreadHold() { Release(); }
    void Release() { s_Held = false; }

private:
    static inline std::atomic<bool> s_Held{false};
    static inline std::atomic<bool> s_Reached{false};
};
}
