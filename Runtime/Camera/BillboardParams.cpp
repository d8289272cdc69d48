#include "Runtime/Camera/BillboardParams.h"
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"

namespace
{
struct BillboardNames
{
    ShaderKeyword faceCameraPosition;

    BillboardNames()
    {
        // The order the names are interned in; the last three are plain material properties.
        for (const char* name : {"kestu_BillboardTangent", "kestu_BillboardNormal", "kestu_BillboardCameraParams", "kestu_BillboardInfo",
                 "kestu_BillboardSize", "kestu_BillboardImageTexCoords"})
            FastPropertyName{}.Init(name);
        faceCameraPosition = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS", kShaderKeywordTypeBuiltinModule);
    }
};

const BillboardNames& GetBillboardNames()
{
    static const BillboardNames s_Names;
    return s_Names;
}
} // namespace

ShaderKeyword GetBillboardFaceCameraPositionKeyword()
{
    return GetBillboardNames().faceCameraPosition;
}

void CalculateBillboardVectors(const Matrix4x4f& view, Vector3f& tangent, Vector3f& normal, float& angle)
{
    // The view's rows are the viewer's axes in world space.
    const Vector3f viewZ(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    const Vector3f viewX(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2));
    const Vector3f up(0.0f, 1.0f, 0.0f);
    tangent = Cross(viewZ, up);
    const float tangentLength = SqrMagnitude(tangent);
    tangent = tangentLength > 0.000001f ? tangent / std::sqrt(tangentLength) : viewX;
    normal = Cross(up, tangent);
    // A singular view (a zero scale, a script's matrix) would leave no normal at all: the values
    // would be no numbers in every billboard shader.
    const float normalLength = SqrMagnitude(normal);
    normal = normalLength < 1e-12f ? Vector3f(0.0f, 0.0f, 1.0f) : normal / std::sqrt(normalLength);
    angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += 6.2831855f;
}

void SetupBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition, const Matrix4x4f& view,
    const Vector3f& position)
{
    keywords.Set(GetBillboardFaceCameraPositionKeyword(), faceCameraPosition);
    Vector3f tangent, normal;
    float angle;
    CalculateBillboardVectors(view, tangent, normal, angle);
    builtins.dirty = 1;
    builtins.vectors[kBuiltinVectorBillboardTangent] = Vector4f(tangent.x, tangent.y, tangent.z, 0.0f);
    builtins.vectors[kBuiltinVectorBillboardNormal] = Vector4f(normal.x, normal.y, normal.z, 0.0f);
    builtins.vectors[kBuiltinVectorBillboardCameraParams] = Vector4f(position.x, position.y, position.z, angle);
}

BillboardParamsScope::BillboardParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(keywords)
    , m_Builtins(builtins)
    , m_Tangent(builtins.vectors[kBuiltinVectorBillboardTangent])
    , m_Normal(builtins.vectors[kBuiltinVectorBillboardNormal])
    , m_CameraParams(builtins.vectors[kBuiltinVectorBillboardCameraParams])
    , m_KeywordEnabled(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()))
    , m_Set(false)
{
}

BillboardParamsScope::~BillboardParamsScope()
{
    if (m_Set)
        Restore();
}

void BillboardParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& position)
{
    SetupBillboardCameraParams(m_Keywords, m_Builtins, faceCameraPosition, view, position);
    m_Set = true;
}

void BillboardParamsScope::Restore()
{
    m_Keywords.Set(GetBillboardFaceCameraPositionKeyword(), m_KeywordEnabled);
    m_Builtins.dirty = 1;
    m_Builtins.vectors[kBuiltinVectorBillboardTangent] = m_Tangent;
    m_Builtins.vectors[kBuiltinVectorBillboardNormal] = m_Normal;
    m_Builtins.vectors[kBuiltinVectorBillboardCameraParams] = m_CameraParams;
}
