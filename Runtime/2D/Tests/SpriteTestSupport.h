// The sprite tests' fixture: the modules sprite renderers need, the recorder device, a test
// texture, renderers on game objects and quad sprites over the texture; and a one-node queue.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"

namespace spritetest
{
inline void InitializeRendererClasses(MessageHandler&)
{
    Renderer::InitializeClass();
    SpriteRenderer::InitializeClass();
}

inline const TestModules kSpriteRendererTestModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders", "Graphics", "Misc", "Physics2D"},
    .gameObjects = true,
    .messageHandlers = &InitializeRendererClasses,
    .activeScene = true,
    .registerModules = true,
    .loadModules = true};

class SpriteRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kSpriteRendererTestModules);
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&m_Device);
        m_Texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        ASSERT_TRUE(m_Texture->InitTexture(64, 32, kTexFormatRGBA32));
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        DestroySingleObject(m_Texture);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    SpriteRenderer& MakeRenderer(const char* name = "Main")
    {
        const char* const components[] = {"Transform", "SpriteRenderer", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(gameObject);
        return *gameObject->QueryComponent<SpriteRenderer>();
    }

    // A sprite of the rectangle's size at the pixels per unit, with the pivot, drawing a quad over
    // its rectangle from the test texture (or none).
    Sprite& MakeSprite(float width, float height, float ppu, Vector2f pivot, bool withTexture = true)
    {
        Sprite* sprite = ProduceObject<Sprite>();
        m_Objects.push_back(sprite);
        sprite->SetRect(Rectf(0, 0, width, height));
        sprite->SetPivot(pivot);
        sprite->SetPixelsToUnits(ppu);
        SpriteRenderData& data = sprite->GetRenderData();
        if (withTexture)
            data.texture = m_Texture;
        data.textureRect = Rectf(0, 0, width, height);
        SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
        const float w = width / ppu, h = height / ppu;
        SetSpriteQuadMesh(*mesh, -pivot.x * w, -pivot.y * h, (1 - pivot.x) * w, (1 - pivot.y) * h);
        mesh->Release();
        return *sprite;
    }

    static RendererScene& Scene() { return GetRendererScene(); }

    GfxDeviceRecorder m_Device;
    Texture2D* m_Texture = nullptr;

private:
    GraphicsCaps m_SavedCaps;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

// A point-filtered square texture of the texels, bottom row first, applied; the caller owns it.
inline Texture2D* MakePointTexture(int32_t side, const ColorRGBA32* texels)
{
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    texture->InitTexture(side, side, kTexFormatRGBA32, 0);
    texture->SetPixels32(0, texels, side * side);
    texture->SetFilterMode(0);
    texture->Apply(false, false);
    return texture;
}

// The whole texture as a sprite of two texels a unit, pivot at its centre, laid out as the
// content builder lays out a sprite: the engine makes its texture coordinates from the positions
// (texture pixel = position x pixels per unit + the pivot's pixel). The caller owns it.
inline Sprite* MakeBuilderLaidOutSprite(Texture2D* texture, int32_t side)
{
    Sprite* sprite = ProduceObject<Sprite>();
    const float size = float(side), ppu = 2.0f;
    sprite->SetRect(Rectf(0, 0, size, size));
    sprite->SetPivot(Vector2f(0.5f, 0.5f));
    sprite->SetPixelsToUnits(ppu);
    SpriteRenderData& data = sprite->GetRenderData();
    data.texture = texture;
    data.textureRect = Rectf(0, 0, size, size);
    data.uvTransform = Vector4f(ppu, size / 2, ppu, size / 2);
    SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
    const float half = size / ppu / 2;
    SetSpriteQuadMesh(*mesh, -half, -half, half, half);
    mesh->Release();
    return sprite;
}

// A queue of one node with its page buffer.
struct NodeQueue
{
    RenderNodeQueue queue{MemLabelIdentifier::TempJobAlloc};
    LinearPageBuffer buffer;
    RenderNodeFillState state;
    NodeQueue()
    {
        queue.GetNodes().resize_initialized(1, RenderNode());
        buffer = LinearPageBuffer(&queue.GetBlockMemory());
        state.buffer = &buffer;
    }
};

} // namespace spritetest
