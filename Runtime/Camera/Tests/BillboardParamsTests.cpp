// The billboard built-ins: the plane turned towards the viewer, the keyword, and the scope that
// puts the camera's values back after a shadow pass.
#include "Runtime/Camera/BillboardParams.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"

using cameratest::ExpectVectorNear;

namespace
{
// A view whose rows are the viewer's x, y and z axes in world space.
Matrix4x4f ViewWithAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix4x4f view = Matrix4x4f::identity;
    view.SetBasisTransposed(x, y, z);
    return view;
}
} // namespace

TEST(BillboardParams, ThePlaneFacesTheViewer)
{
    const struct
    {
        const char* name;
        Matrix4x4f view;
        Vector3f tangent, normal;
        float angle;
    } cases[] = {
        {"identity", Matrix4x4f::identity, {-1, 0, 0}, {0, 0, 1}, 1.5707964f},
        {"z axis towards -z", ViewWithAxes({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {1, 0, 0}, {0, 0, -1}, 4.712389f},
        // Straight down: the view's z axis is parallel to up, and its x axis is the tangent.
        {"looking down", ViewWithAxes({0.6f, 0, 0.8f}, {0, 0, 1}, {0, 1, 0}), {0.6f, 0, 0.8f}, {0.8f, 0, -0.6f}, std::atan2(-0.6f, 0.8f) + 6.2831855f},
        // A singular view has no plane: the normal falls back to +z rather than no number.
        {"singular", Matrix4x4f(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), {0, 0, 0}, {0, 0, 1}, 0.0f},
    };
    for (const auto& c : cases)
    {
        Vector3f tangent, normal;
        float angle = -1.0f;
        CalculateBillboardVectors(c.view, tangent, normal, angle);
        SCOPED_TRACE(c.name);
        ExpectVectorNear(c.tangent, tangent, 1e-6f);
        ExpectVectorNear(c.normal, normal, 1e-6f);
        EXPECT_NEAR(c.angle, angle, 1e-6f);
    }
}

TEST(BillboardParams, SetupWritesTheThreeValuesAndTheKeyword)
{
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues builtins;
    builtins.dirty = 0;
    SetupBillboardCameraParams(keywords, builtins, true, Matrix4x4f::identity, Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()));
    EXPECT_EQ(1, builtins.dirty);
    EXPECT_EQ(Vector4f(-1, 0, 0, 0), builtins.vectors[kBuiltinVectorBillboardTangent]);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), builtins.vectors[kBuiltinVectorBillboardNormal]);
    EXPECT_EQ(Vector4f(1, 2, 3, 1.5707964f), builtins.vectors[kBuiltinVectorBillboardCameraParams]);
    SetupBillboardCameraParams(keywords, builtins, false, Matrix4x4f::identity, Vector3f());
    EXPECT_FALSE(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()));
}

// A shadow pass between two camera renders leaves the camera's values exactly as they were; a
// scope that was never set restores nothing.
TEST(BillboardParams, AScopePutsTheCamerasValuesBack)
{
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues builtins;
    SetupBillboardCameraParams(keywords, builtins, false, ViewWithAxes({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), Vector3f(4, 5, 6));
    const ShaderKeywordSet cameraKeywords = keywords;
    const Vector4f cameraValues[3] = {builtins.vectors[kBuiltinVectorBillboardNormal], builtins.vectors[kBuiltinVectorBillboardTangent],
        builtins.vectors[kBuiltinVectorBillboardCameraParams]};
    {
        BillboardParamsScope scope(keywords, builtins);
        scope.Set(true, Matrix4x4f::identity, Vector3f(7, 8, 9));
        EXPECT_TRUE(keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword()));
        EXPECT_EQ(Vector4f(7, 8, 9, 1.5707964f), builtins.vectors[kBuiltinVectorBillboardCameraParams]);
    }
    EXPECT_TRUE(cameraKeywords == keywords);
    EXPECT_EQ(cameraValues[0], builtins.vectors[kBuiltinVectorBillboardNormal]);
    EXPECT_EQ(cameraValues[1], builtins.vectors[kBuiltinVectorBillboardTangent]);
    EXPECT_EQ(cameraValues[2], builtins.vectors[kBuiltinVectorBillboardCameraParams]);

    builtins.dirty = 0;
    {
        BillboardParamsScope unused(keywords, builtins);
        builtins.vectors[kBuiltinVectorBillboardTangent] = Vector4f(9, 9, 9, 9);
    }
    EXPECT_EQ(0, builtins.dirty);
    EXPECT_EQ(Vector4f(9, 9, 9, 9), builtins.vectors[kBuiltinVectorBillboardTangent]);
}
