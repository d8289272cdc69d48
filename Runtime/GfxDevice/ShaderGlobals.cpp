#include "Runtime/GfxDevice/ShaderGlobals.h"
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

namespace
{
ShaderPassContext* s_GlobalShaderPassContext = nullptr;

// The built-in vector indices of the time values, in table order from _Time.
constexpr int kTimeVector = 75;
constexpr int kLastTimeVector = 76;
constexpr int kSinTimeVector = 77;
constexpr int kCosTimeVector = 78;
constexpr int kPiTimeVector = 79;
constexpr int kDeltaTimeVector = 80;
constexpr float kPi = 3.1415927f;

// Limited to [0.005, 0.2]; a value that is not a number takes the lower end.
float LimitedDelta(float delta)
{
    if (!(delta >= 0.005f))
        return 0.005f;
    return delta < 0.2f ? delta : 0.2f;
}
} // namespace

void InitializeShaderGlobals()
{
    // No shader program is compiled: there is no global state to set up.
}

void CreateGlobalShaderPassContext()
{
    if (s_GlobalShaderPassContext == nullptr)
        s_GlobalShaderPassContext = KESTU_NEW(ShaderPassContext, MemLabelIdentifier::Shader, MemLabelIdentifier::Shader);
}

void DestroyGlobalShaderPassContext()
{
    KESTU_DELETE(s_GlobalShaderPassContext, MemLabelIdentifier::Shader);
    s_GlobalShaderPassContext = nullptr;
}

ShaderPassContext* GetGlobalShaderPassContext()
{
    return s_GlobalShaderPassContext;
}

ShaderPropertySheet* GetGlobalShaderPropertySheet()
{
    return s_GlobalShaderPassContext != nullptr ? &s_GlobalShaderPassContext->properties : nullptr;
}

void SetBuiltinTimeParams(float t)
{
    if (!IsGfxDeviceCreated())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (t < 0.0f)
        t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float sdt = time != nullptr ? time->GetSmoothDeltaTime() : 0.0f;
    const float last = t - dt;
    const float c = LimitedDelta(dt);
    const float s = LimitedDelta(sdt);

    BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    builtins.dirty = 1;
    builtins.vectors[kTimeVector] = Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t);
    builtins.vectors[kLastTimeVector] = Vector4f(last * 0.05f, last, 2.0f * last, 3.0f * last);
    builtins.vectors[kSinTimeVector] = Vector4f(sinf(t / 8.0f), sinf(t / 4.0f), sinf(t / 2.0f), sinf(t));
    builtins.vectors[kCosTimeVector] = Vector4f(cosf(t / 8.0f), cosf(t / 4.0f), cosf(t / 2.0f), cosf(t));
    builtins.vectors[kPiTimeVector] = Vector4f(fmodf(t, kPi), fmodf(2.0f * t, kPi), fmodf(3.0f * t, kPi), fmodf(4.0f * t, kPi));
    builtins.vectors[kDeltaTimeVector] = Vector4f(c, 1.0f / c, s, 1.0f / s);
}

void ClearShaderFrameState()
{
    // No per-frame shader lists are kept yet.
}
