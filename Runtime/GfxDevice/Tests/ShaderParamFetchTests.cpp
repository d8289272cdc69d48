#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/Tests/SheetTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// The recorder as the main-thread device, with its built-in texture environments set.
class FetchTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { sheettest::SetUpSheetTestModules(); }
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }

    BuiltinShaderParamValues& Builtins() { return m_Device.GetBuiltinParamValues(); }
    void SetBuiltinTexture(const char* name, TextureID id, int32_t dimension)
    {
        int32_t* values = Builtins().texEnvs[FastPropertyName(name).index & 0x3FFFFFFF].values;
        values[0] = int32_t(id);
        values[1] = dimension;
    }

    GfxDeviceRecorder m_Device;
};


const TextureBinding* TextureOf(const FetchedParamValue& fetched)
{
    return static_cast<const TextureBinding*>(fetched.value);
}
} // namespace

SHEET_TEST_F(ShaderParamFetch, ValuesComeFromTheLocalSheetThenTheGlobalOneThenTheDeviceThenADefault, FetchTest)
{
    ShaderPropertySheet local;
    ShaderPropertySheet global;
    const FastPropertyName both("_FetchBoth");
    const FastPropertyName globalOnly("_FetchGlobal");
    local.SetFloat(FastPropertyName("_FetchPad"), 9.0f);
    local.SetFloat(both, 1.0f);
    global.SetFloat(both, 2.0f);
    global.SetFloat(globalOnly, 3.0f);
    Matrix4x4f scaled = Matrix4x4f::identity;
    scaled.m_Data[0] = 5.0f;
    global.SetMatrix(FastPropertyName("_FetchMatrix"), scaled);
    Builtins().vectors[75] = Vector4f(0.25f, 5, 10, 15);

    struct Case
    {
        const char* what;
        FetchedParamValue fetched;
        const void* value;
        int32_t offset;
        int32_t count;
        ShaderParamSource source;
    };
    const float zeros[4] = {};
    const Case cases[] = {
        {"local beats global", FetchFloatParamValue(&local, &global, both), local.GetValueBytes() + 4, 4, 1, kShaderParamSourceLocal},
        {"global only", FetchFloatParamValue(&local, &global, globalOnly), global.GetValueBytes() + 4, 4, 1, kShaderParamSourceGlobal},
        {"no local sheet", FetchFloatParamValue(nullptr, &global, both), global.GetValueBytes(), 0, 1, kShaderParamSourceGlobal},
        {"a float named by _Time", FetchFloatParamValue(&local, &global, FastPropertyName("_Time")), &Builtins().vectors[75], 75, 1,
         kShaderParamSourceBuiltin},
        {"a built-in array", FetchVectorParamValue(nullptr, nullptr, FastPropertyName("kestu_LightColor")), &Builtins().vectors[0], 0, 8,
         kShaderParamSourceBuiltin},
        {"a matrix", FetchMatrixParamValue(&local, &global, FastPropertyName("_FetchMatrix")), global.GetValueBytes() + 8, 8, 1,
         kShaderParamSourceGlobal},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value, c.fetched.value) << c.what;
        EXPECT_EQ(c.offset, c.fetched.valueOffset) << c.what;
        EXPECT_EQ(c.count, c.fetched.count) << c.what;
        EXPECT_EQ(c.source, c.fetched.source) << c.what;
    }
    EXPECT_EQ(0.25f, *static_cast<const float*>(FetchFloatParamValue(&local, &global, FastPropertyName("_Time")).value));

    // Defaults: float 0, vector zero, matrix identity; a name of -1 gives the fixed record.
    struct Default
    {
        FetchedParamValue fetched;
        ShaderParamSource source;
        bool identity;
    };
    const FastPropertyName absent("_FetchAbsent");
    const Default defaults[] = {
        {FetchFloatParamValue(&local, &global, absent), kShaderParamSourceDefault, false},
        {FetchVectorParamValue(&local, &global, absent), kShaderParamSourceDefault, false},
        {FetchMatrixParamValue(&local, &global, absent), kShaderParamSourceDefault, true},
        {FetchVectorParamValue(&local, &global, FastPropertyName()), kShaderParamSourceNotInitialized, false},
        {FetchMatrixParamValue(&local, &global, FastPropertyName()), kShaderParamSourceNotInitialized, true},
    };
    for (const Default& d : defaults)
    {
        EXPECT_EQ(d.source, d.fetched.source);
        EXPECT_EQ(-1, d.fetched.valueOffset);
        EXPECT_EQ(1, d.fetched.count);
        if (d.identity)
            EXPECT_EQ(0, std::memcmp(&Matrix4x4f::identity, d.fetched.value, sizeof(Matrix4x4f)));
        else
            EXPECT_EQ(0, std::memcmp(zeros, d.fetched.value, sizeof(zeros)));
    }
}

SHEET_TEST_F(ShaderParamFetch, HostileBuiltinIdsReadNothingOutsideTheDevicesTables, FetchTest)
{
    struct Case
    {
        const char* what;
        FetchedParamValue fetched;
        ShaderParamSource source;
        int32_t count;
    };
    FastPropertyName beyondVectors;
    beyondVectors.index = int32_t(0x40000000u | 5000u);
    FastPropertyName lastVector;
    lastVector.index = int32_t(0x40000000u | 120u);
    FastPropertyName lastTexture;
    lastTexture.index = int32_t(0xC0000000u | 24u);
    FastPropertyName beyondTextures;
    beyondTextures.index = int32_t(0xC0000000u | 25u);
    const Case cases[] = {
        {"vector index beyond the table", FetchVectorParamValue(nullptr, nullptr, beyondVectors), kShaderParamSourceDefault, 1},
        {"a matrix from the last vector", FetchMatrixParamValue(nullptr, nullptr, lastVector), kShaderParamSourceDefault, 1},
        {"a matrix from the last texture environment", FetchMatrixParamValue(nullptr, nullptr, lastTexture), kShaderParamSourceDefault, 1},
        {"a matrix array of light colours", FetchMatrixParamValue(nullptr, nullptr, FastPropertyName("kestu_LightColor")),
         kShaderParamSourceBuiltin, 8},
        {"a vector from a texture environment", FetchVectorParamValue(nullptr, nullptr, FastPropertyName("white")), kShaderParamSourceBuiltin, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.source, c.fetched.source) << c.what;
        EXPECT_EQ(c.count, c.fetched.count) << c.what;
    }
    EXPECT_EQ(nullptr, GetBuiltinTexEnvForDimension(beyondTextures, kTexDimAny));
    EXPECT_EQ(kShaderParamSourceDefault, FetchTextureParamValue(nullptr, nullptr, beyondTextures, kTexDim2D, false).source);
}

SHEET_TEST_F(ShaderParamFetch, BuffersOfHandleZeroDoNotCount, FetchTest)
{
    ShaderPropertySheet local;
    ShaderPropertySheet global;
    const FastPropertyName name("_FetchBuffer");
    local.SetBuffer(name, 0);
    global.SetBuffer(name, 12);
    FetchedParamValue fetched = FetchBufferParamValue(&local, &global, name);
    EXPECT_EQ(kShaderParamSourceGlobal, fetched.source);
    EXPECT_EQ(12u, *static_cast<const ComputeBufferID*>(fetched.value));
    local.SetBuffer(name, 3);
    EXPECT_EQ(kShaderParamSourceLocal, FetchBufferParamValue(&local, &global, name).source);
    global.SetBuffer(name, 0);
    local.SetBuffer(name, 0);
    fetched = FetchBufferParamValue(&local, &global, name);
    EXPECT_EQ(kShaderParamSourceDefault, fetched.source);
    EXPECT_EQ(0u, *static_cast<const ComputeBufferID*>(fetched.value));
    EXPECT_EQ(kShaderParamSourceNotInitialized, FetchBufferParamValue(&local, &global, FastPropertyName()).source);
}

SHEET_TEST_F(ShaderParamFetch, ATextureOfAnotherDimensionFallsBackInOrder, FetchTest)
{
    const FastPropertyName name("_FetchVolume");
    ShaderPropertySheet local;
    ShaderTextureValue volume;
    volume.binding.textureID = 31;
    volume.binding.dimension = kTexDim3D;
    volume.defaultName = FastPropertyName("grey");
    local.SetTextureValue(name, volume);
    ShaderPropertySheet global;
    global.SetTextureWithID(name, 32, kTexDim2D);

    struct Case
    {
        const char* what;
        TextureID greyID;
        int32_t greyDimension;
        const ShaderPropertySheet* global;
        TextureID expected;
        ShaderParamSource source;
    };
    const Case cases[] = {
        {"its default name's built-in texture", 40, kTexDim2D, &global, 40, kShaderParamSourceBuiltin},
        {"the default is a cube: the global property", 40, kTexDimCUBE, &global, 32, kShaderParamSourceGlobal},
        {"no global sheet: the default environment", 40, kTexDimCUBE, nullptr, GetDefaultTexEnvForDimension(kTexDim2D, false)->textureID,
         kShaderParamSourceDefault},
    };
    for (const Case& c : cases)
    {
        SetBuiltinTexture("grey", c.greyID, c.greyDimension);
        const FetchedParamValue fetched = FetchTextureParamValue(&local, c.global, name, kTexDim2D, false);
        EXPECT_EQ(c.expected, TextureOf(fetched)->textureID) << c.what;
        EXPECT_EQ(c.source, fetched.source) << c.what;
    }
    EXPECT_EQ(GetDefaultTexEnvForDimension(kTexDim2D, false), FetchTextureParamValue(&local, nullptr, name, kTexDim2D, false).value);
    EXPECT_EQ(GetDefaultTexEnvForDimension(kTexDim2D, true), FetchTextureParamValue(&local, nullptr, name, kTexDim2D, true).value)
        << "a multisampled sampler takes the alternate default";

    // Asked for 3D or any, the local texture itself; a name of -1 always ends at the default.
    FetchedParamValue fetched = FetchTextureParamValue(&local, &global, name, kTexDimAny, false);
    EXPECT_EQ(31u, TextureOf(fetched)->textureID);
    EXPECT_EQ(kShaderParamSourceLocal, fetched.source);
    EXPECT_EQ(local.FindTextureValueOffset(name), fetched.valueOffset);
    fetched = FetchTextureParamValue(&local, &global, FastPropertyName(), kTexDim2D, false);
    EXPECT_EQ(GetDefaultTexEnvForDimension(kTexDim2D, false), fetched.value);
    EXPECT_EQ(kShaderParamSourceDefault, fetched.source);

    // A built-in name is the device's own environment first.
    SetBuiltinTexture("white", 50, kTexDim2D);
    fetched = FetchTextureParamValue(nullptr, nullptr, FastPropertyName("white"), kTexDim2D, false);
    EXPECT_EQ(50u, TextureOf(fetched)->textureID);
    EXPECT_EQ(0, fetched.valueOffset);
    EXPECT_EQ(kShaderParamSourceBuiltin, fetched.source);
}

SHEET_TEST_F(SetupTextureBinding, AMultisampleMismatchIsReportedAndBindsTheDefault, FetchTest)
{
    struct Case
    {
        int32_t textureMultisampled;
        bool samplerMultisampled;
        TextureID textureID;
        const char* message;
        TextureID bound;
        int32_t flag;
    };
    const TextureID default2D = GetDefaultTextureIDForDimension(kTexDim2D);
    const Case cases[] = {
        {1, false, 7,
         "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use "
         "Texture2DMS in the shader.",
         default2D, 1},
        {0, true, 7,
         "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable "
         "the bindMS flag on the texture.",
         default2D, 0},
        {1, true, 7, nullptr, 7, 1},
        {0, false, 7, nullptr, 7, 0},
        {0, false, 0, nullptr, default2D, 0},
    };
    for (const Case& c : cases)
    {
        TextureBinding environment;
        environment.textureID = c.textureID;
        environment.dimension = kTexDim2D;
        environment.multisampled = c.textureMultisampled;
        GfxTextureBinding binding;
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(c.bound, SetupTextureBinding(&environment, 3, 4, c.samplerMultisampled, binding));
        const std::vector<std::string> expected = c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(expected, log.MessagesOf({LogTypeError}));
        EXPECT_EQ(c.bound, binding.texture);
        EXPECT_EQ(3, binding.unit);
        EXPECT_EQ(4, binding.samplerIndex);
        EXPECT_EQ(c.flag, binding.multisampled);
    }
}

namespace
{
double s_ClockSeconds = 0.0;
double ScriptedSeconds()
{
    return s_ClockSeconds;
}

// A reset time manager in its slot on a scripted clock.
class TimeParamsTest : public FetchTest
{
protected:
    void SetUp() override
    {
        FetchTest::SetUp();
        s_ClockSeconds = 0.0;
        SetStartupClock(&ScriptedSeconds);
        m_Previous = GetManagerPtrFromContext(kTimeManager);
        m_Time = ProduceObject<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerPtrInContext(kTimeManager, m_Time);
        Frame(0.0);
        Frame(0.0);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kTimeManager, m_Previous);
        DestroySingleObject(m_Time);
        SetStartupClock(nullptr);
        FetchTest::TearDown();
    }
    void Frame(double seconds)
    {
        s_ClockSeconds += seconds;
        m_Time->Update();
    }
    Vector4f Vector(const char* name) { return Builtins().vectors[FastPropertyName(name).index & 0x3FFFFFFF]; }
    void ExpectVector(const Vector4f& expected, const char* name)
    {
        const Vector4f actual = Vector(name);
        EXPECT_EQ(expected.x, actual.x) << name;
        EXPECT_EQ(expected.y, actual.y) << name;
        EXPECT_EQ(expected.z, actual.z) << name;
        EXPECT_EQ(expected.w, actual.w) << name;
    }

    Object* m_Previous = nullptr;
    TimeManager* m_Time = nullptr;
};
} // namespace

SHEET_TEST_F(BuiltinTimeParams, SixVectorsFromTheTimeAndTheTimeManagersDeltas, TimeParamsTest)
{
    Frame(0.001);
    const float dt = m_Time->GetDeltaTime();
    const float sdt = m_Time->GetSmoothDeltaTime();
    ASSERT_FLOAT_EQ(0.001f, dt);
    Builtins().dirty = 0;
    SetBuiltinTimeParams(2.0f);
    EXPECT_EQ(1, Builtins().dirty);
    const float t = 2.0f;
    const float last = t - dt;
    const float pi = 3.1415927f;
    const float s = sdt < 0.005f ? 0.005f : std::min(sdt, 0.2f);
    ExpectVector(Vector4f(0.1f, 2, 4, 6), "_Time");
    ExpectVector(Vector4f(last * 0.05f, last, 2 * last, 3 * last), "_LastTime");
    ExpectVector(Vector4f(sinf(0.25f), sinf(0.5f), sinf(1.0f), sinf(2.0f)), "_SinTime");
    ExpectVector(Vector4f(cosf(0.25f), cosf(0.5f), cosf(1.0f), cosf(2.0f)), "_CosTime");
    ExpectVector(Vector4f(fmodf(2, pi), fmodf(4, pi), fmodf(6, pi), fmodf(8, pi)), "_PiTime");
    ExpectVector(Vector4f(0.005f, 200, s, 1 / s), "kestu_DeltaTime");

    // A long frame: the delta is held at 0.2.
    Frame(5.0);
    ASSERT_GT(m_Time->GetDeltaTime(), 0.2f);
    SetBuiltinTimeParams(2.0f);
    EXPECT_EQ(0.2f, Vector("kestu_DeltaTime").x);
    EXPECT_EQ(5.0f, Vector("kestu_DeltaTime").y);
}

SHEET_TEST_F(BuiltinTimeParams, ANegativeTimeIsTheTimeSinceTheLastSceneLoad, TimeParamsTest)
{
    Frame(0.5);
    m_Time->DidFinishLoadingLevel();
    Frame(4.0);
    Frame(4.0);
    Frame(0.25);
    const float sinceLoad = float(m_Time->GetTimeSinceLevelLoad());
    ASSERT_NE(sinceLoad, float(m_Time->GetCurTime()));
    SetBuiltinTimeParams(-1.0f);
    EXPECT_EQ(sinceLoad, Vector("_Time").y);
    EXPECT_EQ(sinceLoad * 0.05f, Vector("_Time").x);
}

TEST(ShaderPassContext, ACopyTakesEveryFieldAndTheGlobalContextHoldsTheGlobalSheet)
{
    ShaderPassContext source;
    source.flags = 5;
    source.keywords.Enable(18);
    source.properties.SetFloat(FastPropertyName("_CtxValue"), 3.0f);
    source.applyStencil = 0;
    ShaderPassContext copy;
    EXPECT_EQ(1, copy.applyStencil);
    copy.properties.SetFloat(FastPropertyName("_CtxOld"), 1.0f);
    copy.CopyFrom(source);
    EXPECT_EQ(5u, copy.flags);
    EXPECT_TRUE(copy.keywords == source.keywords);
    EXPECT_EQ(0, copy.applyStencil);
    EXPECT_EQ(1, copy.properties.GetPropertyCount());
    EXPECT_EQ(3.0f, copy.properties.GetFloat(copy.properties.FindFloatProperty(FastPropertyName("_CtxValue"))));

    ShaderPassContext* saved = GetGlobalShaderPassContext();
    if (saved == nullptr)
        CreateGlobalShaderPassContext();
    EXPECT_EQ(&GetGlobalShaderPassContext()->properties, GetGlobalShaderPropertySheet());
    if (saved == nullptr)
    {
        DestroyGlobalShaderPassContext();
        EXPECT_EQ(nullptr, GetGlobalShaderPassContext());
        EXPECT_EQ(nullptr, GetGlobalShaderPropertySheet());
    }
}
