// The extension lists of native plugins: renderer extensions that the render code calls and
// asks, and shader extensions that the shader code asks about program stages. Each list is
// created on first use; nothing in the engine fills them, so every query answers as for an empty
// list.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

typedef void (*RendererExtensionEventFunction)(int32_t a, int32_t b);
typedef bool (*RendererExtensionQueryFunction)(int32_t a, int32_t kind);

struct RendererExtensionEntry
{
    uint32_t reserved;
    RendererExtensionEventFunction onEvent;
    RendererExtensionQueryFunction onQuery;
};

struct ShaderExtensionEntry
{
    uint32_t reserved;
    uint32_t firstMask;
    uint32_t secondMask;
};

// The lists (labels Renderer and Shader), created on first call and freed at engine clean-up.
// Main thread only.
dynamic_array<RendererExtensionEntry>& GetRendererExtensions();
dynamic_array<ShaderExtensionEntry>& GetShaderExtensions();

// Calls every entry's event function with (a, b).
void InvokeRendererExtensions(int32_t a, int32_t b);
// Kind 2 calls every entry's query function with (a, 2) and answers false; kind 0 answers true
// unless some entry's query answers true; kind 1 answers whether some entry's query does; other
// kinds answer false.
bool QueryRendererExtensions(int32_t a, int32_t kind);

// Whether some shader extension has the bit (taken modulo 32) in its first or second mask.
bool ShaderExtensionsWantFirstMask(int32_t bit);
bool ShaderExtensionsWantSecondMask(int32_t bit);
