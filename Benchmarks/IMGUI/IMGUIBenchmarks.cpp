// A GUI style's costs against the plain forms of the same work, on the recorder device (not
// recording): a 100 x 30 button with a nine-sliced background and the label "Click me" drawn
// through GUIStyle drawing with its text mesh cached (anchor: DrawGUITexture of the background
// alone), and CalcSize of that label (anchor: a text generator's population of it without width
// limit, the work of TextGenerator.GetPreferredWidth).
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchFont.h"
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
using TextRendering::Font;

const TestModules kIMGUIBenchModules = {.modules = {"IMGUI", "TextRendering", "Graphics", "Shaders", "Camera", "Misc"}};
constexpr int32_t kSize = 16;
const char kLabel[] = "Click me";

struct Fixture
{
    GfxDeviceRecorder device;
    Font* font = nullptr;
    Texture2D* background = nullptr;
    GUIStyle button;
    GUIContent content;
    GUIGlobalState global;
    GUIState state{global, 0};
    std::u16string label = u"Click me";

    Fixture()
    {
        SetGfxDevice(&device);
        device.EnableDynamicVBO();
        device.SetRecording(false);
        font = &Kestu::Bench::BenchFont(kSize);

        // Each clip shader is a one-pass test shader (the mapper keeps one name a shader).
        ScriptMapper* mapper = ProduceObject<ScriptMapper>();
        for (const char* name : {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText"})
            mapper->AddShader(PPtr<Shader>(batchertest::BuildShader(batchertest::OnePassShader(std::string(), 0x19))), name);
        SetManagerPtrInContext(kScriptMapper, mapper);

        background = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        background->InitTexture(16, 16, kTexFormatRGBA32);
        button.m_Normal.m_Background.SetInstanceID(background->GetInstanceID());
        button.m_Border = RectOffset{4, 4, 4, 4};
        button.m_Padding = RectOffset{6, 6, 3, 3};
        button.m_Alignment = 4;
        button.m_Font.SetInstanceID(font->GetInstanceID());
        content.m_Text.Assign(kLabel, sizeof(kLabel) - 1);

        InputEvent& event = state.GetCurrentEvent();
        event.type = InputEvent::kRepaint;
        state.m_CanvasGUIState.m_GUIClipState.BeginOnGUI(event);
        state.m_CanvasGUIState.m_GUIClipState.LoadRepaintTransforms(Vector2f(640, 480), 1.0f);
    }
};

Fixture& Bench()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void BM_StyleDrawLabelledButton(benchmark::State& state)
{
    Fixture& f = Bench();
    TextRendering::ITextRendering* text = GetTextRenderingModuleInterface();
    GUIStyleDrawFlags flags;
    for (auto _ : state)
    {
        DrawGUIStyle(f.button, f.state, Rectf(20, 20, 100, 30), f.content, flags, text);
    }
}
BENCHMARK(BM_StyleDrawLabelledButton);

void BM_DrawGUITextureBackground(benchmark::State& state)
{
    Fixture& f = Bench();
    Material* material = GetGUIClipMaterial();
    for (auto _ : state)
    {
        DrawGUITexture(Rectf(20, 20, 100, 30), f.background, 4, 4, 4, 4, ColorRGBA32(255, 255, 255, 255), material, -1);
    }
}
BENCHMARK(BM_DrawGUITextureBackground);

void BM_StyleCalcSize(benchmark::State& state)
{
    Fixture& f = Bench();
    GUIMeasureContext context;
    context.text = GetTextRenderingModuleInterface();
    for (auto _ : state)
        benchmark::DoNotOptimize(GUIStyleCalcSize(f.button, f.content, context));
}
BENCHMARK(BM_StyleCalcSize);

void BM_TextGeneratorPreferredWidth(benchmark::State& state)
{
    Fixture& f = Bench();
    TextRendering::TextGenerator generator;
    TextRendering::TextGenerationParameters p;
    p.text = reinterpret_cast<const uint16_t*>(f.label.data());
    p.length = int32_t(f.label.size());
    p.font = f.font;
    p.fontSize = kSize;
    p.horizontalOverflow = 1;
    p.verticalOverflow = 1;
    uint32_t errors = 0;
    for (auto _ : state)
    {
        TextRendering::PopulateTextGenerator(generator, p, errors);
        benchmark::DoNotOptimize(generator.extentsWidth);
    }
}
BENCHMARK(BM_TextGeneratorPreferredWidth);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kIMGUIBenchModules);
    Texture::InitializeClass();
    CreateGlobalShaderPassContext();
    StaticVertexFormat::ResolveAll();
    GetGraphicsCaps().maxTextureSize = 4096;
    if (!TextRendering::IsFontEngineRunning())
        TextRendering::InitializeFontEngine();
    TextRendering::LoadTextRenderingModule();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_StyleDrawLabelledButton", "BM_DrawGUITextureBackground");
        reporter.PrintRatio("BM_StyleCalcSize", "BM_TextGeneratorPreferredWidth");
    });
    TextRendering::UnloadTextRenderingModule();
    return Kestu::Bench::FinishBenchmarks();
}
