// The single-pass stereo state every device embeds: per eye the stereo matrices by kind, the
// eye's view-projection, viewport and scissor, and the images of the two stereo constant buffers
// stereo shaders read ("KestuStereoGlobals" for mono, "KestuStereoGlobals_LeftRight" per eye),
// with a saved copy; and the turning of each draw into one draw per eye (side by side), one
// instanced draw for both eyes, or one multiview draw. The back-end work (viewport, constant
// buffer uploads, the draw itself) goes through ISinglePassStereoImpl, which a device installs;
// DefaultGfxDeviceImpl does nothing. This build has no head-mounted display, so the mode stays
// off unless a caller sets it.
//
// Runs on the thread that owns the real device.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;

enum StereoMatrixKind : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3, // read only: recomputed from the projection and the view
    kStereoMatrixKind4 = 4,
    kStereoMatrixKind5 = 5, // the eye's world transform: its translation is the eye position
    kStereoMatrixKind16 = 16,
    kStereoMatrixKind17 = 17,
};

// The stereo globals as stereo shaders read them; each row holds the left eye's matrix, then the
// right eye's.
struct StereoGlobalsRecord
{
    Matrix4x4f projection[2];     // 0: device projection (kind 0 in the device convention)
    Matrix4x4f view[2];           // 128: kind 1
    Matrix4x4f inverseView[2];    // 256
    Matrix4x4f viewProjection[2]; // 384: projection x view
    Matrix4x4f kind16[2];         // 512
    Matrix4x4f kind17[2];         // 640
    Matrix4x4f kind4[2];          // 768
    Matrix4x4f kind5[2];          // 896
    Vector4f worldPosition[2];    // 1024: the kind-5 translation, then 1
    Vector4f scaleOffset[2];      // 1056: x scale, y scale, x offset, y offset
};
static_assert(sizeof(StereoGlobalsRecord) == 1088, "the stereo globals buffer is 1088 bytes");

// The records: 0 the mono one ("KestuStereoGlobals"), 1 the per-eye one.
enum StereoRecordIndex : int32_t
{
    kStereoRecordMono = 0,
    kStereoRecordLeftRight = 1,
};

// The back end of single-pass stereo. Not deleted through this interface.
class ISinglePassStereoImpl
{
public:
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual void ApplyScissorRects(const RectInt rects[2]) = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void SetActiveEye(int32_t eye, bool switching) = 0;
    // The buffer's key is its name's property index in the low 32 bits, its size in the high.
    virtual void InitStereoConstantBuffer(int32_t recordIndex, uint64_t bufferKey, const void* data) = 0;
    virtual void UploadStereoRecord(int32_t recordIndex, const StereoGlobalsRecord& record) = 0;
    virtual void UpdateStereoRecord64(int32_t recordIndex, uint32_t byteOffset, const void* data) = 0;
    virtual void UpdateStereoRecord16(int32_t recordIndex, uint32_t byteOffset, const void* data) = 0;
    virtual void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration, bool drawBothEyes) = 0;

    // Set by a back end that draws both eyes by instancing into array slices.
    uint8_t stereoInstancing = 0;

protected:
    ~ISinglePassStereoImpl() = default;
};

class DefaultGfxDeviceImpl final : public ISinglePassStereoImpl
{
public:
    void SetViewport(const RectInt&) override {}
    void ApplyScissorRects(const RectInt[2]) override {}
    void SetScissorRect(const RectInt&) override {}
    void SetActiveEye(int32_t, bool) override {}
    void InitStereoConstantBuffer(int32_t, uint64_t, const void*) override {}
    void UploadStereoRecord(int32_t, const StereoGlobalsRecord&) override {}
    void UpdateStereoRecord64(int32_t, uint32_t, const void*) override {}
    void UpdateStereoRecord16(int32_t, uint32_t, const void*) override {}
    void DrawBuffers(GfxBuffer*, uint32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*, bool) override {}
};

class SinglePassStereoSupport
{
public:
    // Eyes 0 (left) and 1 (right); eye 2 (mono, both) stands for the left eye's slots.
    static constexpr int kEyeCount = 2;

    SinglePassStereoSupport();

    // Binds the support to its device and back end (null keeps the current one): the records'
    // scale and offset, the stereo constant buffers initialised, single-pass stereo off (the
    // device's mode 0, eye mask 3, active eye 2).
    void Initialize(ISinglePassStereoImpl* impl, GfxDevice& device);
    ISinglePassStereoImpl& GetImpl() const { return *m_Impl; }
    // 0 off, 1 side by side, 2 instancing, 3 multiview: the back end's viewport follows (mode 1
    // the left eye's; leaving 1 the whole target's), the mode goes to the device, state dirty.
    void SetSinglePassStereo(int32_t mode);
    // Kinds 0, 1, 4, 5, 16 and 17 are stored in the query matrices and the record of the eye (eye
    // 2: the mono record) and uploaded; 0 also converted to the device convention, 1 with its
    // inverse and view-projection, 5 with the eye's world position. Other kinds log "Trying to
    // set an unsupported stereo matrix." and "Invalid param to SetStereoMatrix()" and change
    // nothing. With the follow-mono flag, a view for eye 2 becomes both eyes' view too.
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    // Kinds 0, 1, 3, 4, 5, 16 and 17 (eye 2 reads the left eye); others log "Trying to get an
    // unsupported stereo matrix." and leave the output as it was.
    void GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& matrix) const;
    // Recomputes the eye's view-projection (device projection x view) in the query matrices and
    // the record, and uploads the record's; eye 2 uses eye 0's query slot and the mono record.
    void UpdateEyeViewProjection(int32_t eye);
    // The device's own matrices as its setters take them, into the mono record (uploaded): the
    // view with its inverse, the projection in the device's convention, the view-projection.
    void SetViewMatrices(const Matrix4x4f& view);
    void SetProjectionMatrix(const Matrix4x4f& deviceProjection);
    void SetViewProjectionMatrix(const Matrix4x4f& viewProjection);
    void SetEyeVector(int32_t eye, const Vector4f& vector);
    const Vector4f& GetEyeVector(int32_t eye) const;
    // Stores the eye's viewport; in mode 1 with that eye active the back end applies it at once
    // unless only storing is asked.
    void SetEyeViewport(int32_t eye, const RectInt& rect, bool storeOnly = false);
    // Hands the rectangles to the back end, stores both, then sets the active eye's.
    void SetEyeScissorRects(const RectInt rects[2]);
    const RectInt& GetEyeViewport(int32_t eye) const { return m_EyeViewports[eye == 1 ? 1 : 0]; }
    const RectInt& GetEyeScissorRect(int32_t eye) const { return m_EyeScissors[eye == 1 ? 1 : 0]; }
    // The other eye becomes active: its viewport (and scissor when on) and the back end's eye.
    void SwitchEye();
    // Copies the per-eye record (and the query matrices) aside, and back with a whole upload
    // (clearing the saved flag).
    void SaveStereoGlobals();
    void RestoreStereoGlobals();
    bool HasSavedGlobals() const { return m_Saved; }
    int32_t GetActiveEye() const { return m_ActiveEye; }
    void SetBothEyesUpload(bool enabled) { m_BothEyesUpload = enabled; }
    bool GetBothEyesUpload() const { return m_BothEyesUpload; }
    bool GetDrawBothEyes() const { return m_DrawBothEyes != 0; }
    const StereoGlobalsRecord& GetRecord(int32_t recordIndex) const { return m_Records[recordIndex == kStereoRecordMono ? 0 : 1]; }

    // Around each draw: with one eye selected in modes 2 and 3 the other eye's projection and
    // view-projection are uploaded as zero (its geometry collapses) and put back after.
    void BeforeDrawCall();
    void AfterDrawCall();
    // One draw per selected eye in mode 1 (switching between them), one in modes 0 and 3, one
    // with the draw-both-eyes flag in mode 2; nothing in any other mode.
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration);

private:
    struct EyeMatrices
    {
        Matrix4x4f projection;        // as given
        Matrix4x4f deviceProjection;  // in the device's convention
        Matrix4x4f view;
        Matrix4x4f inverseView;
        Matrix4x4f viewProjection;
        Matrix4x4f kind4;
        Matrix4x4f kind5;
        Matrix4x4f kind16;
        Matrix4x4f kind17;
        Vector4f worldPosition;
    };
    static int32_t SlotOf(int32_t eye) { return eye == 1 ? 1 : 0; }
    static int32_t RecordOf(int32_t eye) { return eye == 2 ? kStereoRecordMono : kStereoRecordLeftRight; }
    int32_t GetMode() const;
    int32_t GetEyeMask() const;
    bool IsScissorEnabled() const;
    // The record's bytes of the field (64 or 16) to the back end at their offset.
    uint32_t OffsetInRecord(int32_t recordIndex, const void* field) const;
    void Upload64(int32_t recordIndex, const void* field);
    void Upload16(int32_t recordIndex, const void* field);

    GfxDevice* m_Device = nullptr;
    ISinglePassStereoImpl* m_Impl;
    DefaultGfxDeviceImpl m_DefaultImpl;
    EyeMatrices m_Eyes[kEyeCount];
    EyeMatrices m_SavedEyes[kEyeCount];
    Vector4f m_EyeVectors[kEyeCount];
    StereoGlobalsRecord m_Records[2];
    StereoGlobalsRecord m_SavedRecord;
    RectInt m_EyeViewports[kEyeCount];
    RectInt m_EyeScissors[kEyeCount];
    int32_t m_ActiveEye = 2;
    bool m_Saved = false;
    bool m_BothEyesUpload = false;
    uint8_t m_DrawBothEyes = 1;
};
