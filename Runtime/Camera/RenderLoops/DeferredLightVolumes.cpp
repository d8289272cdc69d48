#include "Runtime/Camera/RenderLoops/DeferredLightVolumes.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"

void DrawLightQuad(GfxDevice& device, const Camera& camera, uint32_t passChannels, const Rectf& rect, float depth)
{
    const float xs[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + rect.height, rect.y + rect.height, rect.y};
    device.ImmediateBegin(kPrimitiveQuads, passChannels);
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3f corner = camera.ViewportToCameraPoint(Vector3f(xs[i], ys[i], depth));
        device.ImmediateNormal(corner.x, corner.y, corner.z);
        device.ImmediateVertex(xs[i], ys[i], 0.0f);
    }
    device.ImmediateEnd();
}
