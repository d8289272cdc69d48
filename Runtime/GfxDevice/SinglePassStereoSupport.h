// The single-pass stereo state every device embeds: per eye the stereo matrices by kind, the
// eye's view-projection and its 16-byte eye vector, with a saved copy of the matrices. This
// build has no head-mounted display, so the mode stays off unless a caller sets it; the device
// forwards its stereo operations here.
#pragma once
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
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

class SinglePassStereoSupport
{
public:
    // Eyes 0 (left) and 1 (right); eye 2 (mono, both) stands for the left eye's slots.
    static constexpr int kEyeCount = 2;

    SinglePassStereoSupport();

    // Binds the support to its device with single-pass stereo off (the device's mode 0, eye
    // mask 3, active eye 2).
    void Initialize(GfxDevice& device);
    // 0 off, 1 side by side, 2 instancing: stores the mode in the device, state dirty.
    void SetSinglePassStereo(int32_t mode);
    // Kinds 0, 1, 4, 5, 16 and 17 are stored (0 also as the device projection, 1 with its
    // view-projection); others log "Trying to set an unsupported stereo matrix.". With the
    // both-eyes upload flag set, eye 2 also recomputes the view-projection of eyes 0 and 1.
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    // Kinds 0, 1, 3, 4, 5, 16 and 17 (eye 2 reads the left eye); others log "Trying to get an
    // unsupported stereo matrix." and leave the output as it was.
    void GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f& matrix) const;
    // Recomputes the eye's view-projection (device projection × view); eye 2 uses eye 0.
    void UpdateEyeViewProjection(int32_t eye);
    void SetEyeVector(int32_t eye, const Vector4f& vector);
    const Vector4f& GetEyeVector(int32_t eye) const;
    // Copies the matrices aside, and back (clearing the saved flag).
    void SaveStereoMatrices();
    void RestoreStereoMatrices();
    bool HasSavedMatrices() const { return m_Saved; }
    int32_t GetActiveEye() const { return m_ActiveEye; }
    void SetBothEyesUpload(bool enabled) { m_BothEyesUpload = enabled; }
    bool GetBothEyesUpload() const { return m_BothEyesUpload; }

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

    GfxDevice* m_Device = nullptr;
    EyeMatrices m_Eyes[kEyeCount];
    EyeMatrices m_SavedEyes[kEyeCount];
    Vector4f m_EyeVectors[kEyeCount];
    int32_t m_ActiveEye = 2;
    bool m_Saved = false;
    bool m_BothEyesUpload = false;
};
