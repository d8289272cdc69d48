#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

SinglePassStereoSupport::SinglePassStereoSupport()
{
    std::memset(static_cast<void*>(m_Eyes), 0, sizeof(m_Eyes));
    std::memset(static_cast<void*>(m_SavedEyes), 0, sizeof(m_SavedEyes));
}

void SinglePassStereoSupport::Initialize(GfxDevice& device)
{
    m_Device = &device;
    m_ActiveEye = 2;
    m_Saved = false;
}

void SinglePassStereoSupport::SetSinglePassStereo(int32_t mode)
{
    m_ActiveEye = mode == 0 ? 2 : 0;
    if (m_Device == nullptr)
        return;
    m_Device->m_State.singlePassStereo = mode;
    m_Device->m_State.stateDirty = true;
}

void SinglePassStereoSupport::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    EyeMatrices& matrices = m_Eyes[SlotOf(eye)];
    switch (kind)
    {
        case kStereoMatrixProjection:
            matrices.projection = matrix;
            matrices.deviceProjection = matrix;
            if (m_Device != nullptr)
                m_Device->CalculateDeviceProjectionMatrix(matrices.deviceProjection, GetGraphicsCaps().usesMinusOneToOneClipDepth, m_Device->GetInvertProjectionMatrix());
            break;
        case kStereoMatrixView:
            matrices.view = matrix;
            InvertMatrix4x4Affine(matrix, matrices.inverseView);
            UpdateEyeViewProjection(eye);
            break;
        case kStereoMatrixKind4: matrices.kind4 = matrix; break;
        case kStereoMatrixKind5:
            matrices.kind5 = matrix;
            matrices.worldPosition = Vector4f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3), 1.0f);
            break;
        case kStereoMatrixKind16: matrices.kind16 = matrix; break;
        case kStereoMatrixKind17: matrices.kind17 = matrix; break;
        default:
            ErrorString("Trying to set an unsupported stereo matrix.");
            return;
    }
    if (eye == 2 && m_BothEyesUpload)
    {
        UpdateEyeViewProjection(0);
        UpdateEyeViewProjection(1);
    }
}

void SinglePassStereoSupport::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& matrix) const
{
    const EyeMatrices& matrices = m_Eyes[SlotOf(eye)];
    switch (kind)
    {
        case kStereoMatrixProjection: matrix = matrices.projection; break;
        case kStereoMatrixView: matrix = matrices.view; break;
        case kStereoMatrixViewProjection: matrix = matrices.viewProjection; break;
        case kStereoMatrixKind4: matrix = matrices.kind4; break;
        case kStereoMatrixKind5: matrix = matrices.kind5; break;
        case kStereoMatrixKind16: matrix = matrices.kind16; break;
        case kStereoMatrixKind17: matrix = matrices.kind17; break;
        default: ErrorString("Trying to get an unsupported stereo matrix."); break;
    }
}

void SinglePassStereoSupport::UpdateEyeViewProjection(int32_t eye)
{
    EyeMatrices& matrices = m_Eyes[SlotOf(eye)];
    MultiplyMatrices4x4f(matrices.deviceProjection, matrices.view, matrices.viewProjection);
}

void SinglePassStereoSupport::SetEyeVector(int32_t eye, const Vector4f& vector)
{
    m_EyeVectors[SlotOf(eye)] = vector;
}

const Vector4f& SinglePassStereoSupport::GetEyeVector(int32_t eye) const
{
    return m_EyeVectors[SlotOf(eye)];
}

void SinglePassStereoSupport::SaveStereoMatrices()
{
    std::memcpy(static_cast<void*>(m_SavedEyes), m_Eyes, sizeof(m_Eyes));
    m_Saved = true;
}

void SinglePassStereoSupport::RestoreStereoMatrices()
{
    if (!m_Saved)
        return;
    std::memcpy(static_cast<void*>(m_Eyes), m_SavedEyes, sizeof(m_Eyes));
    m_Saved = false;
}
