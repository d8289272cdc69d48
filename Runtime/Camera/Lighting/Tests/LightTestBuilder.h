// Lights for the forward-lighting tests (this system registers no light class): shared light
// data with a transform, colours and range, and the frame's active lights pointing at them.
#pragma once
#include <cmath>
#include <deque>
#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Math/Matrix4x4.h"

namespace lighttest
{
class LightBuilder
{
public:
    // A light of the type at the position, its forward axis along forward (unit length), with the
    // shader colour and final colour both colour.
    ActiveLight& Add(int32_t type, const Vector3f& position, const Vector3f& forward = Vector3f(0, 0, 1), float range = 10.0f,
        const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1), int32_t renderMode = 0)
    {
        SharedLightData& data = m_Data.emplace_back(MemLabelIdentifier::Renderer);
        data.m_Type = type;
        data.m_Range = range;
        data.m_RenderMode = renderMode;
        data.m_FinalColor = color;
        data.m_LightRecord.color = color;
        SetTransform(data, position, forward);
        UpdateLightRecord(data, data.m_LightRecord);
        data.m_LightRecord.color = color;
        ActiveLight& light = lights.lights.push_back();
        light = ActiveLight();
        light.light = &data;
        light.type = type;
        light.renderMode = renderMode;
        light.cullingMask = 0xFFFFFFFFu;
        light.position = position;
        light.range = range;
        // Pushing may move the array: the caller takes the reference before the next Add.
        return light;
    }

    static void SetTransform(SharedLightData& data, const Vector3f& position, const Vector3f& forward)
    {
        const Vector3f up = std::fabs(forward.y) > 0.99f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        Vector3f right = Cross(up, forward);
        right = right / std::sqrt(Dot(right, right));
        const Vector3f up2 = Cross(forward, right);
        data.m_LocalToWorld.SetAxesAndPosition(position, right, up2, forward);
        InvertMatrix4x4Full(data.m_LocalToWorld, data.m_WorldToLocal);
    }

    // The object's list: entry i names active light index[i] with importance[i].
    static std::vector<PerObjectLightEntry> List(std::initializer_list<std::pair<int32_t, float>> entries)
    {
        std::vector<PerObjectLightEntry> list;
        for (const auto& e : entries)
            list.push_back(PerObjectLightEntry{e.first, e.second});
        return list;
    }

    ActiveLights lights;

private:
    std::deque<SharedLightData> m_Data;
};
}
