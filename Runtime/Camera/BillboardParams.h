// The built-in values billboard shaders read: a plane turned towards the viewer (tangent and
// normal in world space), the viewer's position with the plane's angle about the up axis, and
// the keyword "BILLBOARD_FACE_CAMERA_POS" that makes billboards face the viewer's position
// rather than its direction. Written for every camera set-up; a scope lets a shadow pass write
// its own and put the camera's back.
#pragma once
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"

struct BuiltinShaderParamValues;

// Positions of the three values in the device's block of built-in vectors.
constexpr int kBuiltinVectorBillboardNormal = 108;
constexpr int kBuiltinVectorBillboardTangent = 109;
constexpr int kBuiltinVectorBillboardCameraParams = 110;

// The keyword's index (registered, with the billboard property names, on first use).
ShaderKeyword GetBillboardFaceCameraPositionKeyword();

// From the view matrix (world to view): the tangent (the view's z axis crossed with up, or the
// view's x axis when they are parallel), the normal up x tangent, and the tangent's angle about
// up in [0, 2 pi).
void CalculateBillboardVectors(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle);
// Sets or clears the keyword and writes the three values, marking the block changed.
void SetupBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition, const Matrix4x4f& view,
    const Vector3f& position);

// Keeps the keyword and the three values as they were at construction; once Set, the destructor
// puts them back.
class BillboardParamsScope
{
public:
    BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
    ~BillboardParamsScope();
    BillboardParamsScope(const BillboardParamsScope&) = delete;
    BillboardParamsScope& operator=(const BillboardParamsScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& position);
    void Restore();

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Builtins;
    Vector4f m_Tangent;
    Vector4f m_Normal;
    Vector4f m_CameraParams;
    bool m_KeywordEnabled;
    bool m_Set;
};
