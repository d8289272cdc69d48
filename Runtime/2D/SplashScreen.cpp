#include "Runtime/2D/SplashScreen.h"
#include <algorithm>
#include <cmath>
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr const char* kEngineLogoName = "KestuSplash-cube.png";
constexpr const char* kQuadShaderName = "Hidden/Internal-GUITexture";
constexpr float kMinimumLogoTime = 2.0f;
constexpr double kFadeOutTime = 0.5;
constexpr float kLogoFadeTime = 0.8f;

SplashScreen::Clock s_Clock = nullptr;

double Now()
{
    return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
}

const SplashScreenSettings* CurrentSplashSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? &settings->GetSplashScreenSettings() : nullptr;
}

bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

ColorRGBAf ToActiveSpace(const ColorRGBAf& color)
{
    if (!IsLinear())
        return color;
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

float SmoothStep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

Rectf UVRectOf(const Sprite& sprite, const Texture* texture)
{
    const Rectf& rect = sprite.GetRect();
    const float width = texture != nullptr ? float(texture->GetDataWidth()) : 0.0f;
    const float height = texture != nullptr ? float(texture->GetDataHeight()) : 0.0f;
    if (!(width > 0.0f && height > 0.0f))
        return Rectf(0, 0, 1, 1);
    return Rectf(rect.x / width, rect.y / height, rect.width / width, rect.height / height);
}

float AspectOf(const Sprite& sprite)
{
    const Rectf& rect = sprite.GetRect();
    return rect.height > 0.0f ? rect.width / rect.height : 1.0f;
}

Material* QuadMaterial()
{
    SplashScreenState& state = SplashScreen::GetState();
    if (state.quadMaterial == nullptr)
    {
        const ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(kQuadShaderName) : nullptr;
        if (shader != nullptr)
            state.quadMaterial = Material::CreateMaterial(shader, 61);
    }
    return state.quadMaterial;
}

// One textured quad through the built-in GUI texture shader (texel times vertex colour).
void DrawQuad(GfxDevice& device, const Rectf& r, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
{
    static const FastPropertyName s_MainTex("_MainTex");
    Material* material = QuadMaterial();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (material == nullptr || context == nullptr || texture == nullptr)
        return;
    material->SetTexture(s_MainTex, texture);
    if (material->SetPass(0, *context) == 0xFFFFFFFFu)
        return;
    device.ImmediateBegin(kPrimitiveQuads, 0);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
    device.ImmediateVertex(r.x, r.y, 0.0f);
    device.ImmediateTexCoordAll(uv.x, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(r.x, r.y + r.height, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y + uv.height, 0.0f);
    device.ImmediateVertex(r.x + r.width, r.y + r.height, 0.0f);
    device.ImmediateTexCoordAll(uv.x + uv.width, uv.y, 0.0f);
    device.ImmediateVertex(r.x + r.width, r.y, 0.0f);
    device.ImmediateEnd();
}

struct LogoDraw
{
    Rectf box;
    Texture* texture;
    Rectf uv;
    bool zooming;
    bool bottomAligned;
    ColorRGBAf color;
    float aspect;
    float scale;
    double start;
    double end;
};

void DrawLogo(GfxDevice& device, const LogoDraw& logo, double now)
{
    if (logo.texture == nullptr)
        return;
    const float fade = std::clamp(float(std::min(logo.end - now, now - logo.start)) / kLogoFadeTime, 0.0f, 1.0f);
    if (fade <= 0.0f)
        return;
    const float zoom = logo.zooming ? 1.0f / (float(logo.end - now) * 0.05f * SplashScreen::GetState().logoZoom + 1.0f) : 1.0f;
    const float areaWidth = zoom * logo.scale * logo.box.width, areaHeight = zoom * logo.scale * logo.box.height;
    // As large as fits in the area at the logo's aspect.
    float width = areaWidth, height = logo.aspect > 0.0f ? areaWidth / logo.aspect : areaHeight;
    if (height > areaHeight)
    {
        height = areaHeight;
        width = areaHeight * logo.aspect;
    }
    const float areaY = logo.bottomAligned ? logo.box.y : logo.box.y + (logo.box.height - areaHeight) * 0.5f;
    const Rectf rect(logo.box.x + (logo.box.width - width) * 0.5f, areaY + (areaHeight - height) * 0.5f, width, height);
    ColorRGBAf color = ToActiveSpace(logo.color);
    color.a = fade;
    DrawQuad(device, rect, logo.texture, color, logo.uv);
}
} // namespace

SplashScreenState& SplashScreen::GetState()
{
    static SplashScreenState s_State;
    return s_State;
}

void SplashScreen::SetClockForTesting(Clock clock)
{
    s_Clock = clock;
}

bool SplashScreen::IsEnabled()
{
    const SplashScreenSettings* settings = CurrentSplashSettings();
    return settings != nullptr && settings->m_ShowKestuSplashScreen;
}

bool SplashScreen::IsFinished()
{
    SplashScreenState& state = GetState();
    if (state.state == SplashScreenState::kNotStarted)
        return !IsEnabled();
    Update();
    return state.state == SplashScreenState::kFinished;
}

bool SplashScreen::IsFadingOrDone()
{
    return GetState().state > SplashScreenState::kShowingLogos;
}

void SplashScreen::SetPaused(bool paused)
{
    SplashScreenState& state = GetState();
    if (paused == state.paused)
        return;
    if (paused)
        state.pauseStart = Now();
    else
        state.phaseStart += Now() - state.pauseStart;
    state.paused = paused;
}

void SplashScreen::SetState(int32_t value)
{

    GetState().state = value;
    GlobalCallbacks::Get().splashScreenStateChanged.Invoke(value);
}

void SplashScreen::Begin()
{
    SplashScreenState& state = GetState();
    const SplashScreenSettings* settings = CurrentSplashSettings();
    SetState(SplashScreenState::kShowingLogos);
    const int32_t animation = settings != nullptr ? settings->m_SplashScreenAnimation : 0;
    if (animation == 2)
    {
        state.backgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        state.logoZoom = settings->m_SplashScreenLogoAnimationZoom;
    }
    else if (animation == 1)
    {
        state.backgroundZoom = 0.2f;
        state.logoZoom = 0.6f;
    }
    else
    {
        state.backgroundZoom = 0.0f;
        state.logoZoom = 0.0f;
    }
    // A resource file without the engine logo shows no engine logo (and logs nothing).
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (resources.GetResourceInstanceID(TypeOf<Sprite>(), kEngineLogoName) != 0)
        state.engineLogo = dynamic_cast<Sprite*>(resources.GetResource(TypeOf<Sprite>(), kEngineLogoName));
    if (state.engineLogo != nullptr && settings != nullptr)
    {
        QuadMaterial();
        state.engineLogoAspect = AspectOf(*state.engineLogo);
        float total = 0.0f;
        bool listed = false;
        for (const SplashScreenLogo& logo : settings->m_SplashScreenLogos)
        {
            total += std::max(logo.duration, kMinimumLogoTime);
            listed = listed || logo.logo.GetInstanceID() == state.engineLogo->GetInstanceID();
        }
        state.totalLogoTime = std::max(total, kMinimumLogoTime);
        state.showEngineLogo = settings->m_ShowKestuSplashLogo && !listed;
        state.logoIndex = 0;
        if (!SelectLogo(0) && settings->m_ShowKestuSplashLogo)
        {
            state.showEngineLogo = false;
            UseEngineLogo(nullptr);
        }
    }
    state.splashStart = state.phaseStart = Now();
}

bool SplashScreen::SelectLogo(int64_t index)
{
    SplashScreenState& state = GetState();
    // Logo textures are assets of the player settings that other objects may use too: they are
    // let go, not destroyed.
    state.logoTexture = nullptr;
    const SplashScreenSettings* settings = CurrentSplashSettings();
    if (settings == nullptr || index < 0 || uint64_t(index) >= settings->m_SplashScreenLogos.size())
        return false;
    const SplashScreenLogo& entry = settings->m_SplashScreenLogos[size_t(index)];
    Sprite* sprite = entry.logo;
    if (sprite != nullptr && state.engineLogo != nullptr && sprite == state.engineLogo)
    {
        UseEngineLogo(&entry);
        return true;
    }
    Texture2D* texture = sprite != nullptr ? sprite->GetRenderData().GetTexture() : nullptr;
    if (texture != nullptr)
    {
        state.logoAspect = AspectOf(*sprite);
        state.logoTexture = texture;
        state.logoColor = ColorRGBAf(1, 1, 1, 1);
        state.logoUVRect = UVRectOf(*sprite, texture);
    }
    state.phaseLength = std::max(entry.duration, kMinimumLogoTime);
    return true;
}

void SplashScreen::UseEngineLogo(const SplashScreenLogo* entry)
{
    SplashScreenState& state = GetState();
    const SplashScreenSettings* settings = CurrentSplashSettings();
    state.phaseLength = std::max(entry != nullptr ? entry->duration : 0.0f, kMinimumLogoTime);
    state.logoAspect = state.engineLogoAspect;
    Texture2D* texture = state.engineLogo != nullptr ? state.engineLogo->GetRenderData().GetTexture() : nullptr;
    state.logoTexture = texture;
    const bool light = settings != nullptr && settings->m_SplashScreenLogoStyle == 1;
    state.logoColor = light ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1);
    if (state.engineLogo != nullptr)
        state.logoUVRect = UVRectOf(*state.engineLogo, texture);
}

void SplashScreen::Update()
{
    SplashScreenState& state = GetState();
    if (state.paused || state.state == SplashScreenState::kFinished)
        return;
    if (state.state == SplashScreenState::kNotStarted)
    {
        Begin();
        return;
    }
    const double now = Now();
    if (now - state.phaseStart < state.phaseLength)
        return;
    if (state.state == SplashScreenState::kShowingLogos)
    {
        ++state.logoIndex;
        if (!SelectLogo(state.logoIndex))
        {
            SetState(SplashScreenState::kFadingOut);
            state.phaseLength = kFadeOutTime;
        }
    }
    else if (state.state == SplashScreenState::kFadingOut)
        SetState(SplashScreenState::kFinished);
    state.phaseStart = now;
}

void SplashScreen::DrawOverlay()
{
    if (!IsFinished())
    {
        Draw(GetState().state < SplashScreenState::kFadingOut);
        return;
    }
    // The background picture is an asset of the player settings: let go, not destroyed.
    GetState().backgroundTexture = nullptr;
    ReleaseResources();
}

void SplashScreen::ReleaseResources()
{
    SplashScreenState& state = GetState();
    if (state.engineLogo == nullptr)
        return;
    if (state.logoTexture == state.engineLogo->GetRenderData().GetTexture())
        state.logoTexture = nullptr;
    state.engineLogo = nullptr;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    resources.UnloadResource(TypeOf<Sprite>(), kEngineLogoName);
    resources.UnloadResource(TypeOf<Texture2D>(), kEngineLogoName);
}

ColorRGBAf SplashScreen::GetBackgroundColor(bool withPicture)
{
    if (withPicture)
        return ColorRGBAf(1, 1, 1, 1);
    const SplashScreenSettings* settings = CurrentSplashSettings();
    if (settings == nullptr)
        return ColorRGBAf(0, 0, 0, 1);
    const ColorRGBAf& c = settings->m_SplashScreenBackgroundColor;
    float r = c.r, g = c.g, b = c.b;
    const float o = settings->m_SplashScreenOverlayOpacity;
    if (o > 0.0f)
    {
        if (settings->m_SplashScreenLogoStyle == 1)
        {
            const float k = std::max(r, std::max(g, b));
            if (k > 0.5f)
            {
                const float l = (1.0f - 0.5f / k) * o;
                r *= 1.0f - l;
                g *= 1.0f - l;
                b *= 1.0f - l;
            }
        }
        else
        {
            const float k = std::min(r, std::min(g, b));
            if (k < 0.5f)
            {
                const float l = (1.0f - 0.5f / (1.0f - k)) * o;
                r = l + r * (1.0f - l);
                g = l + g * (1.0f - l);
                b = l + b * (1.0f - l);
            }
        }
    }
    return ColorRGBAf(r, g, b, 1.0f);
}

Rectf SplashScreen::CropBackgroundUVs(const Rectf& uvs, float pictureAspect, float width, float height)
{
    float widthFraction = 1.0f, heightFraction = 1.0f;
    if (width > pictureAspect * height)
        heightFraction = width > 0.0f ? pictureAspect * height / width : 1.0f;
    else
        widthFraction = pictureAspect * height > 0.0f ? width / (pictureAspect * height) : 1.0f;
    const float cx = uvs.x + uvs.width * 0.5f, cy = uvs.y + uvs.height * 0.5f;
    const float w = uvs.width * widthFraction, h = uvs.height * heightFraction;
    return Rectf(cx - w * 0.5f, cy - h * 0.5f, w, h);
}

void SplashScreen::Draw(bool clear)
{
    Update();
    GfxDevice* devicePtr = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    const SplashScreenSettings* settings = CurrentSplashSettings();
    if (devicePtr == nullptr || settings == nullptr)
        return;
    GfxDevice& device = *devicePtr;
    if (!device.IsValidState())
    {
        device.HandleInvalidState();
        return;
    }
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    SplashScreenState& state = GetState();
    const double now = Now();
    if (clear)
    {
        const ColorRGBAf background = ToActiveSpace(settings->m_SplashScreenBackgroundColor);
        const float color[4] = {background.r, background.g, background.b, background.a};
        GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    }
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    const float W = float(GetScreenManager().GetWidth()), H = float(GetScreenManager().GetHeight());
    device.SetViewport(RectInt(0, 0, int32_t(W), int32_t(H)));
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, W, 0.0f, H, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    if (state.state != SplashScreenState::kFinished)
    {
        // The picture for this screen: the portrait one on a screen narrower than high.
        Texture2D* landscape = settings->m_SplashScreenBackgroundLandscape;
        Texture2D* portrait = settings->m_SplashScreenBackgroundPortrait;
        const bool usePortrait = landscape != nullptr && portrait != nullptr && W < H;
        state.backgroundTexture = landscape == nullptr ? nullptr : usePortrait ? portrait : landscape;
        ColorRGBAf background = ToActiveSpace(GetBackgroundColor(state.backgroundTexture != nullptr));
        if (state.state == SplashScreenState::kFadingOut && !state.paused)
        {
            const float t = std::clamp(2.0f * float(std::min(now - state.phaseStart, kFadeOutTime)), 0.0f, 1.0f);
            background.a *= 1.0f - SmoothStep(t);
        }
        const Rectf screen(0, 0, W, H);
        if (state.backgroundTexture != nullptr)
        {
            const Rectf& uvs = usePortrait ? settings->m_SplashScreenBackgroundPortraitUvs : settings->m_SplashScreenBackgroundLandscapeUvs;
            const float aspect = usePortrait ? settings->m_SplashScreenBackgroundPortraitAspect : settings->m_SplashScreenBackgroundLandscapeAspect;
            Rectf uv = CropBackgroundUVs(uvs, aspect, W, H);
            const float z = state.backgroundZoom, T = state.totalLogoTime, e = float(now - state.splashStart);
            const float scale = (0.05f * z * (T - e) + 1.0f) / (0.05f * z * T + 1.0f);
            const float cx = uv.x + uv.width * 0.5f, cy = uv.y + uv.height * 0.5f;
            uv = Rectf(cx - uv.width * scale * 0.5f, cy - uv.height * scale * 0.5f, uv.width * scale, uv.height * scale);
            DrawQuad(device, screen, state.backgroundTexture, background, uv);
        }
        else
            DrawQuad(device, screen, GetBuiltinWhiteTexture(), background, Rectf(0, 0, 1, 1));

        if (state.state == SplashScreenState::kShowingLogos)
        {
            const float m = std::min(W, H);
            const Rectf box((W - m) / 4, (H - m) / 4, (W + m) / 2, (H + m) / 2);
            const double phaseEnd = state.phaseStart + state.phaseLength;
            if (state.showEngineLogo)
            {
                DrawLogo(device, {Rectf(box.x, H / 2, box.width, H / 2), state.logoTexture, state.logoUVRect, true, true, state.logoColor,
                                     state.logoAspect, 0.8f, state.phaseStart, phaseEnd},
                    now);
                const bool light = settings->m_SplashScreenLogoStyle == 1;
                Texture2D* engineTexture = state.engineLogo != nullptr ? state.engineLogo->GetRenderData().GetTexture() : nullptr;
                const Rectf strip(box.x, box.y + 0.275f * box.height - 0.105f * m, box.width, 0.21f * m);
                DrawLogo(device, {strip, engineTexture, state.engineLogo != nullptr ? UVRectOf(*state.engineLogo, engineTexture) : Rectf(0, 0, 1, 1), false,
                                     false, light ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1), state.engineLogoAspect, 1.0f, state.splashStart,
                                     state.splashStart + state.totalLogoTime},
                    now);
            }
            else
            {
                const bool engine = state.engineLogo != nullptr && state.logoTexture != nullptr &&
                                    state.logoTexture == state.engineLogo->GetRenderData().GetTexture();
                const Rectf logoBox = engine ? Rectf(box.x, box.y + (box.height - 0.21f * m) * 0.5f, box.width, 0.21f * m) : box;
                DrawLogo(device, {logoBox, state.logoTexture, state.logoUVRect, true, false, state.logoColor, state.logoAspect, engine ? 1.0f : 0.8f,
                                     state.phaseStart, phaseEnd},
                    now);
            }
        }
    }
    if (beganFrame)
        device.EndFrame();
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

void SplashScreen::Reset()
{
    SplashScreenState& state = GetState();
    if (state.quadMaterial != nullptr)
        DestroySingleObject(state.quadMaterial);
    ReleaseResources();
    state = SplashScreenState();
}
