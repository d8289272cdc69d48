// The hooks of the text tests: fonts, text meshes and generators are the engine's own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace TextFakes
{
namespace
{
// Test hooks: a real font of that kind, size and name (a static one has glyphs for the codes
// 32 to 127, each size / 2 wide and size tall on the baseline, advance size / 2, ascent and line
// spacing the size); the font code's rebuild call; the generators alive; the layouts a generator
// ran.
ScriptingObjectPtr Text_NewFont(ScriptingBool dynamic, int32_t size, ScriptingStringPtr name)
{
    TextRendering::Font* font = ProduceObject<TextRendering::Font>(MemLabelIdentifier::BaseObject);
    if (font == nullptr)
        return nullptr;
    font->Reset();
    font->SetName(ScriptingStringToUTF8(name).c_str());
    font->SetFontSize(size);
    if (dynamic)
    {
        // Without a texture the font has no glyphs; a small device's limit keeps it quiet.
        GetGraphicsCaps().maxTextureSize = std::max<uint32_t>(GetGraphicsCaps().maxTextureSize, 2048);
        font->GetData().m_ConvertCase = -2;
    }
    else
    {
        const float half = float(size) / 2.0f;
        font->SetLineSpacing(float(size));
        font->GetData().m_Ascent = float(size);
        for (int32_t code = 32; code < 128; ++code)
        {
            TextRendering::CharacterCacheEntry glyph;
            glyph.index = code;
            glyph.advance = half;
            glyph.vert = Rectf(0.0f, float(size), half, -float(size));
            glyph.uv = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
            font->GetData().m_CharacterRects.push_back(glyph);
        }
    }
    font->BuildCharacterCache();
    return GetOrCreateScriptingWrapper(font);
}

// A dynamic font over the font file's bytes with a texture of its own, loaded as from a file; the
// host has no device, so the capabilities get the texture size a small device allows.
ScriptingObjectPtr Text_NewFontFromFile(ScriptingStringPtr path, int32_t size)
{
    GetGraphicsCaps().maxTextureSize = std::max<uint32_t>(GetGraphicsCaps().maxTextureSize, 2048);
    std::ifstream in(ScriptingStringToUTF8(path).c_str(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TextRendering::Font* font = ProduceObject<TextRendering::Font>(MemLabelIdentifier::BaseObject);
    Texture2D* texture = ProduceObject<Texture2D>(MemLabelIdentifier::BaseObject);
    if (font == nullptr || texture == nullptr)
        return nullptr;
    font->Reset();
    texture->Reset();
    font->SetName("File font");
    font->SetFontSize(size);
    font->GetData().m_ConvertCase = -2;
    font->SetFontData(bytes.data(), bytes.size());
    font->SetTexture(PPtr<Texture>(texture));
    font->PostLoad(0);
    return GetOrCreateScriptingWrapper(font);
}

ScriptingBool Text_RequestCharacters(ScriptingObjectPtr font, ScriptingStringPtr text, int32_t size)
{
    TextRendering::Font* native = ScriptingObjectToNative<TextRendering::Font>(font);
    if (native == nullptr || text == nullptr)
        return false;
    return native->RequestCharacters(ScriptingStringGetChars(text), size_t(ScriptingStringGetLength(text)), size, 0, 1.0f);
}

// A text mesh outside any game object, drawing with the font.
ScriptingObjectPtr Text_NewTextMesh(ScriptingObjectPtr font)
{
    TextRenderingPrivate::TextMesh* mesh = ProduceObject<TextRenderingPrivate::TextMesh>(MemLabelIdentifier::BaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->m_Font = PPtr<TextRendering::Font>(ScriptingObjectToNative<TextRendering::Font>(font));
    return GetOrCreateScriptingWrapper(mesh);
}

// The text mesh's text and its hidden mesh's vertex count; -1 for no text mesh.
ScriptingStringPtr Text_TextOf(ScriptingObjectPtr textMesh)
{
    TextRenderingPrivate::TextMesh* mesh = ScriptingObjectToNative<TextRenderingPrivate::TextMesh>(textMesh);
    return ScriptingStringNew(mesh != nullptr ? mesh->GetText().c_str() : "");
}

int32_t Text_MeshVertexCount(ScriptingObjectPtr textMesh)
{
    TextRenderingPrivate::TextMesh* mesh = ScriptingObjectToNative<TextRenderingPrivate::TextMesh>(textMesh);
    return mesh != nullptr && mesh->GetMesh() != nullptr ? int32_t(mesh->GetMesh()->GetVertexCount()) : -1;
}

// As the font code will after rebuilding a font's texture: the table's method with the font.
void Text_RebuildFontTexture(ScriptingObjectPtr font)
{
    ScriptingInvocation invocation(GetTextRenderingScriptingClasses().fontInvokeTextureRebuilt_Internal);
    invocation.Arguments().AddObject(font);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

int32_t Text_LiveGenerators()
{
    return TextRendering::CountLiveTextGenerators();
}

// What the player loop does once a frame: the callbacks queued for the main thread.
void Text_RunMainThreadJobs()
{
    if (IsJobQueueCreated())
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
}

int32_t Text_Populations(ScriptingObjectPtr generator)
{
    const intptr_t handle = *reinterpret_cast<const intptr_t*>(reinterpret_cast<const char*>(generator) + kScriptingObjectHeaderSize);
    return handle != 0 ? int32_t(reinterpret_cast<const TextRendering::TextGenerator*>(handle)->populations) : -1;
}

const ManagedFake kTextFakes[] = {
    DeclareManagedFake("KestuTest.TextObjects::NewFont", &Text_NewFont),
    DeclareManagedFake("KestuTest.TextObjects::NewTextMesh", &Text_NewTextMesh),
    DeclareManagedFake("KestuTest.TextObjects::TextOf", &Text_TextOf),
    DeclareManagedFake("KestuTest.TextObjects::MeshVertexCount", &Text_MeshVertexCount),
    DeclareManagedFake("KestuTest.TextObjects::NewFontFromFile", &Text_NewFontFromFile),
    DeclareManagedFake("KestuTest.TextObjects::RequestCharacters", &Text_RequestCharacters),
    DeclareManagedFake("KestuTest.TextObjects::LiveGenerators", &Text_LiveGenerators),
    DeclareManagedFake("KestuTest.TextObjects::Populations", &Text_Populations),
    DeclareManagedFake("KestuTest.TextObjects::RunMainThreadJobs", &Text_RunMainThreadJobs),
    DeclareManagedFake("KestuTest.TextObjects::RebuildFontTexture", &Text_RebuildFontTexture),
};
ManagedFakeFamily s_TextFakes("text", kTextFakes);
}
}
