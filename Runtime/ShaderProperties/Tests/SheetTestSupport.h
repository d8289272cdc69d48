// What the property sheet tests share: a texture whose answers the test sets, the modules it
// needs, the project's colour space for a scope, and a memory label whose allocator fills new
// blocks with 0xCD and counts what it hands out and takes back.
#pragma once
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

class PlayerSettings;

// A fixture test whose suite is named after the engine type or function it tests (the fixture
// class itself cannot take that name).
#define SHEET_TEST_F(suite, name, fixture) GTEST_TEST_(suite, name, fixture, ::testing::internal::GetTypeId<fixture>())

namespace sheettest
{
class SheetTestTexture : public Texture
{
    REGISTER_CLASS(SheetTestTexture, Texture);

public:
    SheetTestTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    int32_t GetGLWidth() const override { return deviceWidth; }
    int32_t GetGLHeight() const override { return deviceHeight; }
    TextureID GetTextureID() const override { return reportedID != 0 ? reportedID : Texture::GetTextureID(); }
    TextureDimension GetDimension() const override { return dimension; }
    bool MayNotBeBound() const override { return declines; }
    bool GetBindMS() const override { return multisampled; }
    int32_t GetBindingUsage() const override { return bindingUsage; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    void SetTexel(float x, float y) { SetTexelSize(x, y); }

    int32_t width = 8;
    int32_t height = 2;
    int32_t deviceWidth = 8;
    int32_t deviceHeight = 2;
    TextureID reportedID = 0;
    TextureDimension dimension = kTexDim2D;
    bool declines = false;
    bool multisampled = false;
    int32_t bindingUsage = 0;
};

// The sheet's names in index order, and its six kind boundaries.
std::vector<std::string> Names(const ShaderPropertySheet& sheet);
std::vector<int32_t> KindBegins(const ShaderPropertySheet& sheet);

// Registers the texture classes with SheetTestTexture and installs what the texture class's
// start-up installs; once per process.
void SetUpSheetTestModules();
SheetTestTexture* NewSheetTestTexture();

// The player settings' active colour space for the scope.
class ColorSpaceScope
{
public:
    explicit ColorSpaceScope(int32_t colorSpace);
    ~ColorSpaceScope();

private:
    Object* m_Previous;
    PlayerSettings* m_Settings;
};

class FillingAllocator : public BaseAllocator
{
public:
    FillingAllocator() : BaseAllocator("SHEET_TEST") {}
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) const override { return m_Blocks.count(const_cast<void*>(ptr)) != 0; }
    size_t GetPtrSize(const void* ptr) const override;

    int allocations = 0;
    int frees = 0;

private:
    std::map<void*, size_t> m_Blocks;
};

// A custom label served by a FillingAllocator while the scope lives.
class FillingLabelScope
{
public:
    FillingLabelScope();
    ~FillingLabelScope();
    FillingAllocator allocator;
    MemLabelId label;
};
} // namespace sheettest
