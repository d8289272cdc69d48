// Test doubles of the text generator and text mesh bodies until the text module's native side
// has them. Fonts are the real native fonts; text meshes are native objects bound to the
// script's wrapper (see BindFakeNativeObject). The generator lays text out on a grid: every
// character a quad of half the size in width and the size in height, one line per '\n'; each
// layout is recorded as "Populate(...)" with the arguments it got, so tests count layouts.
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
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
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
// The records as the managed side lays them out.
struct Vertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    uint8_t color[4];
    float uv[4][2];
};
static_assert(sizeof(Vertex) == 76, "UIVertex is 76 bytes");

struct CharInfo
{
    float cursor[2];
    float width;
};
static_assert(sizeof(CharInfo) == 12, "UICharInfo is 12 bytes");

struct LineInfo
{
    int32_t startCharacter;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(LineInfo) == 16, "UILineInfo is 16 bytes");

struct Generator
{
    bool populated = false;
    float width = 0.0f;
    float height = 0.0f;
    std::vector<Vertex> vertices;
    std::vector<CharInfo> characters;
    std::vector<LineInfo> lines;
};

// Generators are destroyed on the finaliser thread too.
std::mutex s_GeneratorsMutex;
std::map<intptr_t, Generator> s_Generators;
intptr_t s_NextHandle = 0;
// Static initialisers run on the thread the host runs the tests on.
const std::thread::id s_MainThread = std::this_thread::get_id();
// Error bits the next layout reports as the native generator would.
uint32_t s_NextErrors = 0;

const TextRendering::Font* FontOf(ScriptingObjectPtr font)
{
    return ScriptingObjectToNative<TextRendering::Font>(font);
}

intptr_t TextGenerator_Internal_Create()
{
    std::lock_guard<std::mutex> lock(s_GeneratorsMutex);
    s_Generators[++s_NextHandle];
    return s_NextHandle;
}

// Quiet off the main thread: a finalised generator must not show up in another test's record.
void TextGenerator_Internal_Destroy(intptr_t handle)
{
    if (handle == 0)
        return;
    if (std::this_thread::get_id() == s_MainThread)
        RecordFakeCall("Internal_Destroy");
    std::lock_guard<std::mutex> lock(s_GeneratorsMutex);
    s_Generators.erase(handle);
}

// The generator of the receiver; a zero handle raises the argument-null exception for the receiver.
Generator& GeneratorOf(ScriptingObjectPtr self)
{
    const intptr_t handle = *reinterpret_cast<const intptr_t*>(reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize);
    Generator* generator = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_GeneratorsMutex);
        auto found = s_Generators.find(handle);
        if (found != s_Generators.end())
            generator = &found->second;
    }
    if (generator == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("_kestu_self"));
    return *generator;
}

std::string Flag(ScriptingBool value)
{
    return value ? "1" : "0";
}

ScriptingBool TextGenerator_Populate_Internal_Injected(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font,
    const float* color, int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style, ScriptingBool richText, ScriptingBool bestFit,
    int32_t bestFitMin, int32_t bestFitMax, int32_t verticalOverflow, int32_t horizontalOverflow, ScriptingBool updateBounds,
    int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY, ScriptingBool flag1, ScriptingBool flag2, uint32_t* error)
{
    Generator& generator = GeneratorOf(self);
    const std::string content = text != nullptr ? ScriptingStringToUTF8(text).c_str() : "";
    RecordFakeCall("Populate(" + content + ",size " + std::to_string(fontSize) + ",style " + std::to_string(style) + ",bestFit " +
        Flag(bestFit) + " " + std::to_string(bestFitMin) + "-" + std::to_string(bestFitMax) + ",overflow " + std::to_string(verticalOverflow) +
        std::to_string(horizontalOverflow) + ",bounds " + Flag(updateBounds) + ",anchor " + std::to_string(anchor) + ",flags " + Flag(flag1) +
        Flag(flag2) + ",rich " + Flag(richText) + ")");
    *error = 0;
    const TextRendering::Font* fontState = font != nullptr ? FontOf(font) : nullptr;
    if (fontState == nullptr)
    {
        *error = 4;
        return false;
    }
    if (!fontState->IsDynamic())
        *error = (fontSize != 0 ? 1u : 0u) | (style != 0 ? 2u : 0u);
    *error |= s_NextErrors;
    s_NextErrors = 0;
    const float size = float(fontSize != 0 ? fontSize : fontState->GetFontSize()) * scaleFactor;
    const float advance = size * 0.5f;
    const float lineHeight = size * lineSpacing;
    generator.vertices.clear();
    generator.characters.clear();
    generator.lines.clear();
    generator.lines.push_back(LineInfo{0, int32_t(size), 0.0f, 0.0f});
    const uint8_t packed[4] = {uint8_t(std::lround(color[0] * 255.0f)), uint8_t(std::lround(color[1] * 255.0f)),
        uint8_t(std::lround(color[2] * 255.0f)), uint8_t(std::lround(color[3] * 255.0f))};
    float x = 0.0f;
    float widest = 0.0f;
    for (size_t i = 0; i < content.size(); ++i)
    {
        const float y = -lineHeight * float(generator.lines.size() - 1);
        generator.characters.push_back(CharInfo{{x, y}, content[i] == '\n' ? 0.0f : advance});
        if (content[i] == '\n')
        {
            generator.lines.push_back(LineInfo{int32_t(i + 1), int32_t(size), y - lineHeight, 0.0f});
            x = 0.0f;
            continue;
        }
        const float corners[4][2] = {{x, y}, {x + advance, y}, {x + advance, y - size}, {x, y - size}};
        for (const auto& corner : corners)
        {
            Vertex vertex = {};
            vertex.position[0] = corner[0] - pivotX * extentsX;
            vertex.position[1] = corner[1] + (1.0f - pivotY) * extentsY;
            vertex.normal[2] = -1.0f;
            vertex.tangent[0] = 1.0f;
            vertex.tangent[3] = -1.0f;
            memcpy(vertex.color, packed, sizeof(packed));
            vertex.uv[0][0] = corner[0] == x ? 0.0f : 1.0f;
            vertex.uv[0][1] = corner[1] == y ? 1.0f : 0.0f;
            generator.vertices.push_back(vertex);
        }
        x += advance;
        widest = std::fmax(widest, x);
    }
    generator.characters.push_back(CharInfo{{x, -lineHeight * float(generator.lines.size() - 1)}, 0.0f});
    generator.width = updateBounds && horizontalOverflow == 1 ? widest : extentsX;
    generator.height = updateBounds && verticalOverflow == 1 ? lineHeight * float(generator.lines.size()) : extentsY;
    generator.populated = true;
    return true;
}

void TextGenerator_get_rectExtents_Injected(ScriptingObjectPtr self, float* rect)
{
    const Generator& generator = GeneratorOf(self);
    rect[0] = 0.0f;
    rect[1] = 0.0f;
    rect[2] = generator.width;
    rect[3] = generator.height;
}

int32_t TextGenerator_get_characterCount(ScriptingObjectPtr self)
{
    const Generator& generator = GeneratorOf(self);
    return generator.populated ? int32_t(generator.characters.size()) : 0;
}

int32_t TextGenerator_get_lineCount(ScriptingObjectPtr self)
{
    const Generator& generator = GeneratorOf(self);
    return generator.populated ? int32_t(generator.lines.size()) : 0;
}

template<class Record>
void CopyIntoList(ScriptingObjectPtr list, const std::vector<Record>& records, const char* nullMessage)
{
    FakeValueList values(list, nullMessage);
    void* items = values.Resize(int32_t(records.size()), int32_t(sizeof(Record)));
    if (!records.empty())
        memcpy(items, records.data(), records.size() * sizeof(Record));
}

void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices)
{
    RecordFakeCall("GetVerticesInternal");
    CopyIntoList(vertices, GeneratorOf(self).vertices, "The vertices list cannot be null");
}

void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr characters)
{
    RecordFakeCall("GetCharactersInternal");
    CopyIntoList(characters, GeneratorOf(self).characters, "The characters list cannot be null");
}

void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr lines)
{
    RecordFakeCall("GetLinesInternal");
    CopyIntoList(lines, GeneratorOf(self).lines, "The lines list cannot be null");
}

void TextMesh_set_text(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    if (self == nullptr || ScriptingObjectGetCachedPtr(self) == nullptr)
        RaiseNullReferenceExceptionEmpty();
    RecordFakeCall(std::string("TextMesh.text=") + (text != nullptr ? ScriptingStringToUTF8(text).c_str() : "null"));
}

// Test hooks: a real font of that kind, size and name (a static one has glyphs for the codes
// below 128); a text mesh wrapper over a native object; error bits for the next layout; the
// font code's rebuild call; the generators alive.
ScriptingObjectPtr Text_NewFont(ScriptingBool dynamic, int32_t size, ScriptingStringPtr name)
{
    TextRendering::Font* font = ProduceObject<TextRendering::Font>(MemLabelIdentifier::BaseObject);
    if (font == nullptr)
        return nullptr;
    font->Reset();
    font->SetName(ScriptingStringToUTF8(name).c_str());
    font->SetFontSize(size);
    if (dynamic)
        font->GetData().m_ConvertCase = -2;
    else
    {
        for (int32_t code = 0; code < 128; ++code)
            font->GetData().m_CharacterRects.push_back(TextRendering::CharacterCacheEntry());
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

ScriptingObjectPtr Text_NewTextMesh()
{
    ScriptingObjectPtr mesh = ScriptingObjectNew(FindScriptingClass("KestuEngine.TextRenderingModule.dll", "KestuEngine", "TextMesh"));
    BindFakeNativeObject(mesh);
    return mesh;
}

void Text_FailNextLayout(int32_t errors)
{
    s_NextErrors = uint32_t(errors);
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
    std::lock_guard<std::mutex> lock(s_GeneratorsMutex);
    return int32_t(s_Generators.size());
}

const ManagedFake kTextFakes[] = {
    DeclareManagedFake("KestuEngine.TextGenerator::Internal_Create", &TextGenerator_Internal_Create),
    DeclareManagedFake("KestuEngine.TextGenerator::Internal_Destroy", &TextGenerator_Internal_Destroy),
    DeclareManagedFake("KestuEngine.TextGenerator::Populate_Internal_Injected", &TextGenerator_Populate_Internal_Injected),
    DeclareManagedFake("KestuEngine.TextGenerator::get_rectExtents_Injected", &TextGenerator_get_rectExtents_Injected),
    DeclareManagedFake("KestuEngine.TextGenerator::get_characterCount", &TextGenerator_get_characterCount),
    DeclareManagedFake("KestuEngine.TextGenerator::get_lineCount", &TextGenerator_get_lineCount),
    DeclareManagedFake("KestuEngine.TextGenerator::GetVerticesInternal", &TextGenerator_GetVerticesInternal),
    DeclareManagedFake("KestuEngine.TextGenerator::GetCharactersInternal", &TextGenerator_GetCharactersInternal),
    DeclareManagedFake("KestuEngine.TextGenerator::GetLinesInternal", &TextGenerator_GetLinesInternal),
    DeclareManagedFake("KestuEngine.TextMesh::set_text", &TextMesh_set_text),
    DeclareManagedFake("KestuTest.TextObjects::NewFont", &Text_NewFont),
    DeclareManagedFake("KestuTest.TextObjects::NewTextMesh", &Text_NewTextMesh),
    DeclareManagedFake("KestuTest.TextObjects::NewFontFromFile", &Text_NewFontFromFile),
    DeclareManagedFake("KestuTest.TextObjects::RequestCharacters", &Text_RequestCharacters),
    DeclareManagedFake("KestuTest.TextObjects::LiveGenerators", &Text_LiveGenerators),
    DeclareManagedFake("KestuTest.TextObjects::FailNextLayout", &Text_FailNextLayout),
    DeclareManagedFake("KestuTest.TextObjects::RebuildFontTexture", &Text_RebuildFontTexture),
};
ManagedFakeFamily s_TextFakes("text", kTextFakes);
}
}
