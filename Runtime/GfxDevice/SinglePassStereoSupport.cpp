#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/StereoConstantBufferKeys.h"

namespace
{
bool IsStoredStereoKind(int32_t kind)
{
    switch (kind)
    {
        case kStereoMatrixProjection:
        case kStereoMatrixView:
        case kStereoMatrixKind4:
        case kStereoMatrixKind5:
        case kStereoMatrixKind16:
        case kStereoMatrixKind17:
            return true;
        default:
            return false;
    }
}

const Matrix4x4f& ZeroMatrix()
{
    static const Matrix4x4f s_Zero = [] {
        Matrix4x4f zero;
        std::memset(zero.GetPtr(), 0, sizeof(float) * 16);
        return zero;
    }();
    return s_Zero;
}

int32_t BufferNameOf(StereoConstantBuffer buffer)
{
    return int32_t(uint32_t(GetStereoConstantBufferKey(buffer)));
}
} // namespace

SinglePassStereoSupport::SinglePassStereoSupport() : m_Impl(&m_DefaultImpl)
{
    std::memset(static_cast<void*>(m_Eyes), 0, sizeof(m_Eyes));
    std::memset(static_cast<void*>(m_SavedEyes), 0, sizeof(m_SavedEyes));
    std::memset(static_cast<void*>(m_EyeVectors), 0, sizeof(m_EyeVectors));
    std::memset(static_cast<void*>(m_Records), 0, sizeof(m_Records));
    std::memset(static_cast<void*>(&m_SavedRecord), 0, sizeof(m_SavedRecord));
}

int32_t SinglePassStereoSupport::GetMode() const
{
    return m_Device != nullptr ? m_Device->m_State.singlePassStereo : 0;
}

int32_t SinglePassStereoSupport::GetEyeMask() const
{
    return m_Device != nullptr ? m_Device->m_State.stereoEyeMask : 3;
}

bool SinglePassStereoSupport::IsScissorEnabled() const
{
    return m_Device != nullptr && m_Device->IsScissorEnabled();
}

uint32_t SinglePassStereoSupport::OffsetInRecord(int32_t recordIndex, const void* field) const
{
    return uint32_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&m_Records[recordIndex]));
}

void SinglePassStereoSupport::Upload64(int32_t recordIndex, const void* field)
{
    m_Impl->UpdateStereoRecord64(recordIndex, OffsetInRecord(recordIndex, field), field);
}

void SinglePassStereoSupport::Upload16(int32_t recordIndex, const void* field)
{
    m_Impl->UpdateStereoRecord16(recordIndex, OffsetInRecord(recordIndex, field), field);
}

void SinglePassStereoSupport::Initialize(ISinglePassStereoImpl* impl, GfxDevice& device)
{
    if (impl != nullptr)
        m_Impl = impl;
    m_Device = &device;
    StereoGlobalsRecord& mono = m_Records[kStereoRecordMono];
    StereoGlobalsRecord& leftRight = m_Records[kStereoRecordLeftRight];
    mono.scaleOffset[0] = mono.scaleOffset[1] = Vector4f(1, 1, 0, 0);
    leftRight.scaleOffset[0] = Vector4f(0.5f, 1, 0, 0);
    leftRight.scaleOffset[1] = Vector4f(0.5f, 1, 0.5f, 0);
    m_Impl->InitStereoConstantBuffer(kStereoRecordMono, GetStereoConstantBufferKey(kStereoGlobals), &mono);
    m_Impl->InitStereoConstantBuffer(kStereoRecordLeftRight, GetStereoConstantBufferKey(kStereoGlobalsLeftRight), &leftRight);
    // The per-eye buffers of each mono buffer: the device binds them in its place for an eye.
    device.SetBindingIds(BufferNameOf(kStereoGlobalsLeftRight), BufferNameOf(kStereoGlobalsLeftRight), BufferNameOf(kStereoGlobals), int32_t(sizeof(StereoGlobalsRecord)), nullptr);
    if (m_Impl->stereoInstancing == 0)
    {
        int32_t index[4] = {0, 0, 0, 0};
        device.UpdateConstantBuffer(BufferNameOf(kStereoEyeIndex), index, int32_t(sizeof(index)));
        device.UpdateConstantBuffer(BufferNameOf(kStereoEyeIndexLeft), index, int32_t(sizeof(index)));
        index[0] = 1;
        device.UpdateConstantBuffer(BufferNameOf(kStereoEyeIndexRight), index, int32_t(sizeof(index)));
        device.SetBindingIds(BufferNameOf(kStereoEyeIndexLeft), BufferNameOf(kStereoEyeIndexRight), BufferNameOf(kStereoEyeIndex), int32_t(sizeof(index)), nullptr);
    }
    else
    {
        const float zero[8] = {};
        const float leftRightIndices[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        device.UpdateConstantBuffer(BufferNameOf(kStereoEyeIndices), zero, int32_t(sizeof(zero)));
        device.UpdateConstantBuffer(BufferNameOf(kStereoEyeIndicesLeftRight), leftRightIndices, int32_t(sizeof(leftRightIndices)));
        device.SetBindingIds(BufferNameOf(kStereoEyeIndicesLeftRight), BufferNameOf(kStereoEyeIndicesLeftRight), BufferNameOf(kStereoEyeIndices), int32_t(sizeof(zero)), nullptr);
    }
    device.m_State.singlePassStereo = 0;
    m_ActiveEye = 2;
    device.m_State.stereoEyeMask = 3;
    device.m_State.stateDirty = true;
    m_Saved = false;
}

void SinglePassStereoSupport::SetSinglePassStereo(int32_t mode)
{
    const int32_t previous = GetMode();
    if (mode == 0)
    {
        if (previous == 1 && m_Device != nullptr)
            m_Impl->SetViewport(RectInt(0, 0, m_Device->GetActiveRenderTargetWidth(), m_Device->GetActiveRenderTargetHeight()));
        m_ActiveEye = 2;
    }
    else
    {
        if (mode == 1)
            m_Impl->SetViewport(m_EyeViewports[0]);
        m_ActiveEye = 0;
    }
    if (m_Device == nullptr)
        return;
    m_Device->m_State.singlePassStereo = mode;
    m_Device->m_State.stateDirty = true;
}

void SinglePassStereoSupport::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    if (!IsStoredStereoKind(kind))
    {
        ErrorString("Trying to set an unsupported stereo matrix.");
        ErrorString("Invalid param to SetStereoMatrix()");
        return;
    }
    const int32_t slot = SlotOf(eye);
    EyeMatrices& matrices = m_Eyes[slot];
    const int32_t recordIndex = RecordOf(eye);
    StereoGlobalsRecord& record = m_Records[recordIndex];
    switch (kind)
    {
        case kStereoMatrixProjection:
            matrices.projection = matrix;
            matrices.deviceProjection = matrix;
            if (m_Device != nullptr)
                m_Device->CalculateDeviceProjectionMatrix(matrices.deviceProjection, GetGraphicsCaps().usesMinusOneToOneClipDepth, m_Device->GetInvertProjectionMatrix());
            record.projection[slot] = matrices.deviceProjection;
            Upload64(recordIndex, &record.projection[slot]);
            break;
        case kStereoMatrixView:
            matrices.view = matrix;
            InvertMatrix4x4Affine(matrix, matrices.inverseView);
            record.view[slot] = matrix;
            record.inverseView[slot] = matrices.inverseView;
            Upload64(recordIndex, &record.view[slot]);
            Upload64(recordIndex, &record.inverseView[slot]);
            UpdateEyeViewProjection(eye);
            break;
        case kStereoMatrixKind4:
        case kStereoMatrixKind5:
        case kStereoMatrixKind16:
        case kStereoMatrixKind17:
        {
            Matrix4x4f* const recordRows[] = {record.kind4, record.kind5, record.kind16, record.kind17};
            Matrix4x4f* const queryFields[] = {&matrices.kind4, &matrices.kind5, &matrices.kind16, &matrices.kind17};
            const int32_t row = kind == kStereoMatrixKind4 ? 0 : kind == kStereoMatrixKind5 ? 1 : kind == kStereoMatrixKind16 ? 2 : 3;
            *queryFields[row] = recordRows[row][slot] = matrix;
            Upload64(recordIndex, &recordRows[row][slot]);
            if (kind == kStereoMatrixKind5)
            {
                matrices.worldPosition = record.worldPosition[slot] = Vector4f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3), 1.0f);
                Upload16(recordIndex, &record.worldPosition[slot]);
            }
            break;
        }
        default:
            break;
    }
    if (eye == 2 && m_BothEyesUpload && kind == kStereoMatrixView)
    {
        SetStereoMatrix(0, kStereoMatrixView, matrix);
        SetStereoMatrix(1, kStereoMatrixView, matrix);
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
    const int32_t slot = SlotOf(eye);
    EyeMatrices& matrices = m_Eyes[slot];
    MultiplyMatrices4x4f(matrices.deviceProjection, matrices.view, matrices.viewProjection);
    const int32_t recordIndex = RecordOf(eye);
    StereoGlobalsRecord& record = m_Records[recordIndex];
    MultiplyMatrices4x4f(record.projection[slot], record.view[slot], record.viewProjection[slot]);
    Upload64(recordIndex, &record.viewProjection[slot]);
}

void SinglePassStereoSupport::SetViewMatrices(const Matrix4x4f& view)
{
    StereoGlobalsRecord& record = m_Records[kStereoRecordMono];
    record.view[0] = view;
    InvertMatrix4x4Affine(view, record.inverseView[0]);
    Upload64(kStereoRecordMono, &record.view[0]);
    Upload64(kStereoRecordMono, &record.inverseView[0]);
}

void SinglePassStereoSupport::SetProjectionMatrix(const Matrix4x4f& deviceProjection)
{
    StereoGlobalsRecord& record = m_Records[kStereoRecordMono];
    record.projection[0] = deviceProjection;
    Upload64(kStereoRecordMono, &record.projection[0]);
}

void SinglePassStereoSupport::SetViewProjectionMatrix(const Matrix4x4f& viewProjection)
{
    StereoGlobalsRecord& record = m_Records[kStereoRecordMono];
    record.viewProjection[0] = viewProjection;
    Upload64(kStereoRecordMono, &record.viewProjection[0]);
}

void SinglePassStereoSupport::SetEyeVector(int32_t eye, const Vector4f& vector)
{
    m_EyeVectors[SlotOf(eye)] = vector;
}

const Vector4f& SinglePassStereoSupport::GetEyeVector(int32_t eye) const
{
    return m_EyeVectors[SlotOf(eye)];
}

void SinglePassStereoSupport::SetEyeViewport(int32_t eye, const RectInt& rect, bool storeOnly)
{
    const int32_t slot = SlotOf(eye);
    m_EyeViewports[slot] = rect;
    if (!storeOnly && GetMode() == 1 && m_ActiveEye == slot)
        m_Impl->SetViewport(rect);
}

void SinglePassStereoSupport::SetEyeScissorRects(const RectInt rects[2])
{
    m_Impl->ApplyScissorRects(rects);
    m_EyeScissors[0] = rects[0];
    m_EyeScissors[1] = rects[1];
    m_Impl->SetScissorRect(m_EyeScissors[SlotOf(m_ActiveEye)]);
}

void SinglePassStereoSupport::SwitchEye()
{
    m_ActiveEye = m_ActiveEye == 0 ? 1 : 0;
    m_Impl->SetViewport(m_EyeViewports[m_ActiveEye]);
    if (IsScissorEnabled())
        m_Impl->SetScissorRect(m_EyeScissors[m_ActiveEye]);
    m_Impl->SetActiveEye(m_ActiveEye, true);
}

void SinglePassStereoSupport::SaveStereoGlobals()
{
    std::memcpy(static_cast<void*>(m_SavedEyes), m_Eyes, sizeof(m_Eyes));
    m_SavedRecord = m_Records[kStereoRecordLeftRight];
    m_Saved = true;
}

void SinglePassStereoSupport::RestoreStereoGlobals()
{
    if (!m_Saved)
        return;
    std::memcpy(static_cast<void*>(m_Eyes), m_SavedEyes, sizeof(m_Eyes));
    m_Records[kStereoRecordLeftRight] = m_SavedRecord;
    m_Impl->UploadStereoRecord(kStereoRecordLeftRight, m_Records[kStereoRecordLeftRight]);
    m_Saved = false;
}

void SinglePassStereoSupport::BeforeDrawCall()
{
    const int32_t mode = GetMode();
    const int32_t mask = GetEyeMask();
    if (mask != 3 && (mode == 2 || mode == 3))
    {
        m_DrawBothEyes = mask == 1 ? 0 : 1;
        // The eye not drawn: the right one for the left-only mask, else the left one.
        const int32_t hidden = mask == 1 ? 1 : 0;
        const StereoGlobalsRecord& record = m_Records[kStereoRecordLeftRight];
        m_Impl->UpdateStereoRecord64(kStereoRecordLeftRight, OffsetInRecord(kStereoRecordLeftRight, &record.projection[hidden]), ZeroMatrix().GetPtr());
        m_Impl->UpdateStereoRecord64(kStereoRecordLeftRight, OffsetInRecord(kStereoRecordLeftRight, &record.viewProjection[hidden]), ZeroMatrix().GetPtr());
        if (mask == 2)
        {
            m_Impl->SetViewport(m_EyeViewports[1]);
            if (IsScissorEnabled())
                m_Impl->SetScissorRect(m_EyeScissors[1]);
        }
    }
    m_Impl->SetActiveEye(m_ActiveEye, false);
}

void SinglePassStereoSupport::AfterDrawCall()
{
    const int32_t mode = GetMode();
    const int32_t mask = GetEyeMask();
    if (mask == 3 || (mode != 2 && mode != 3))
        return;
    m_DrawBothEyes = 1;
    const int32_t hidden = mask == 1 ? 1 : 0;
    StereoGlobalsRecord& record = m_Records[kStereoRecordLeftRight];
    Upload64(kStereoRecordLeftRight, &record.projection[hidden]);
    Upload64(kStereoRecordLeftRight, &record.viewProjection[hidden]);
    if (mask == 2)
    {
        m_Impl->SetViewport(m_EyeViewports[0]);
        if (IsScissorEnabled())
            m_Impl->SetScissorRect(m_EyeScissors[0]);
    }
}

void SinglePassStereoSupport::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    switch (GetMode())
    {
        case 1:
        {
            // No native rendering plug-in is registered in this program, so none takes over the
            // two eyes: each selected eye is drawn on its own.
            const int32_t mask = GetEyeMask();
            const int32_t active = m_ActiveEye == 1 ? 1 : 0;
            if ((mask & (1 << active)) != 0)
                m_Impl->DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, false);
            if ((mask & (1 << (1 - active))) != 0)
            {
                SwitchEye();
                m_Impl->DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, false);
            }
            break;
        }
        case 0:
        case 3:
            m_Impl->DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, false);
            break;
        case 2:
            m_Impl->DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, m_DrawBothEyes != 0);
            break;
        default:
            break;
    }
}
