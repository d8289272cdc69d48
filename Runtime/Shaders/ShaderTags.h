// Shader tags: the names and values shaders, passes and materials tag themselves with
// ("LIGHTMODE" = "FORWARDBASE", "QUEUE" = "Transparent"), interned once to small ids. Tags compare
// without regard to ASCII letter case: the first spelling registered is the one kept. Ids are
// dense in registration order; the built-in tags take 0 ("<invalid>", also the empty text) to 27.
// Any thread.
#pragma once
#include <cstdint>

struct ShaderTagID
{
    int32_t id = 0;

    ShaderTagID() = default;
    explicit ShaderTagID(int32_t value) : id(value) {}
    bool IsValid() const { return id > 0; }
    bool operator==(const ShaderTagID& other) const { return id == other.id; }
    bool operator!=(const ShaderTagID& other) const { return id != other.id; }
    bool operator<(const ShaderTagID& other) const { return id < other.id; }
};

// The id of the text, registering it when new; the empty text gives 0 and is not registered.
ShaderTagID GetShaderTagID(const char* text);
// The text of an id: empty for 0, "<unknown tag>" for an id never given out.
const char* GetShaderTagName(ShaderTagID tag);

// The built-in tag names the pass code asks for, remembered when the registry starts (all 0
// before).
struct BuiltinShaderTags
{
    ShaderTagID lightMode;         // "LIGHTMODE" 1
    ShaderTagID shadowCaster;      // "SHADOWCASTER" 2
    ShaderTagID shadowCollector;   // "SHADOWCOLLECTOR" 3
    ShaderTagID vertex;            // "Vertex" 4
    ShaderTagID vertexLM;          // "VertexLM" 5
    ShaderTagID vertexLMRGBM;      // "VertexLMRGBM" 6
    ShaderTagID trueValue;         // "true" 7
    ShaderTagID queue;             // "QUEUE" 8
    ShaderTagID requireOptions;    // "REQUIREOPTIONS" 9
    ShaderTagID forceNoShadowCasting; // "FORCENOSHADOWCASTING" 10
    ShaderTagID ignoreProjector;   // "IGNOREPROJECTOR" 11
    ShaderTagID shadowSupport;     // "SHADOWSUPPORT" 12
    ShaderTagID passFlags;         // "PASSFLAGS" 13
    ShaderTagID renderType;        // "RenderType" 14
    ShaderTagID disableBatching;   // "DisableBatching" 15
    ShaderTagID lodFading;         // "LodFading" 16
    ShaderTagID renderPipeline;    // "RenderPipeline" 17
};
const BuiltinShaderTags& GetBuiltinShaderTags();

// The light modes a pass's "LIGHTMODE" value names, by index: 0 "ALWAYS", 1 "VERTEX",
// 2 "VERTEXLM", 3 "VERTEXLMRGBM", 4 "FORWARDBASE", 5 "FORWARDADD", 6 "PREPASSBASE",
// 7 "PREPASSFINAL", 8 "SHADOWCASTER", 9 "SHADOWCOLLECTOR", 10 "DEFERRED", 11 "META",
// 12 "MOTIONVECTORS", 13 "NEVEREXECUTED", 14 "SRPDEFAULTUNLIT".
constexpr int32_t kShaderLightModeCount = 15;
// The tag id of a light mode's value; 0 outside 0..14 and before the registry starts.
ShaderTagID GetShaderLightModeTag(int32_t lightMode);

// The registry's life, driven by the shader module's start-up and shutdown (after the keywords
// start, before they go).
void InitShaderTags();
void DestroyShaderTags();
