// What the threaded client keeps per recording: the stream it writes, which shader stages the
// last program binding set, the stencil reference, whether the recording may run only once, and
// where per-draw values sit in the recorded bytes.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"

class ThreadedStreamBuffer;

struct GfxClientRecordingContext
{
    ThreadedStreamBuffer* stream = nullptr;
    bool stageActive[kShaderTypeCount] = {};
    bool shadersSet = false;
    // Set by operations whose effect must not be repeated (uploads, destruction, naming): a
    // display list recorded with it runs once and is dropped.
    bool oneShot = false;
    int32_t stencilRef = 0;
    ParameterPatchInfo patchInfo;

    // Back to the state of a fresh recording (the stream stays).
    void Reset()
    {
        for (bool& active : stageActive)
            active = false;
        shadersSet = false;
        oneShot = false;
        stencilRef = 0;
        for (int kind = 0; kind < kParameterPatchKindCount; ++kind)
        {
            patchInfo.patches[kind].clear();
            patchInfo.totals[kind] = 0;
        }
    }
};
