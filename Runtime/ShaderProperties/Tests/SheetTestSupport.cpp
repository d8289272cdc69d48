#include "Runtime/ShaderProperties/Tests/SheetTestSupport.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/TestModules.h"

namespace sheettest
{
IMPLEMENT_REGISTER_CLASS(SheetTestTexture, 991571);

namespace
{
const TestModules kSheetTestModules = {
    .modules = {"Graphics", "Input", "Misc"},
    .classes = {DeclareClass<SheetTestTexture>("SheetTestTexture")},
};
} // namespace

std::vector<std::string> Names(const ShaderPropertySheet& sheet)
{
    std::vector<std::string> names;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        names.push_back(sheet.GetName(i).GetName());
    return names;
}

std::vector<int32_t> KindBegins(const ShaderPropertySheet& sheet)
{
    std::vector<int32_t> begins;
    for (int32_t k = 0; k <= kShaderPropertyKindCount; ++k)
        begins.push_back(sheet.GetKindBegin(k));
    return begins;
}

void SetUpSheetTestModules()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SetUpTestModules(kSheetTestModules);
    Texture::InitializeClass();
}

SheetTestTexture* NewSheetTestTexture()
{
    SheetTestTexture* texture = ProduceObject<SheetTestTexture>(MemLabelIdentifier::Texture);
    texture->Reset();
    return texture;
}

ColorSpaceScope::ColorSpaceScope(int32_t colorSpace)
    : m_Previous(GetManagerPtrFromContext(kPlayerSettings))
    , m_Settings(ProduceObject<PlayerSettings>())
{
    m_Settings->Reset();
    m_Settings->m_ActiveColorSpace = colorSpace;
    SetManagerPtrInContext(kPlayerSettings, m_Settings);
}

ColorSpaceScope::~ColorSpaceScope()
{
    SetManagerPtrInContext(kPlayerSettings, m_Previous);
    DestroySingleObject(m_Settings);
}

void* FillingAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    std::memset(block, 0xCD, size);
    m_Blocks[block] = size;
    ++allocations;
    return block;
}

void* FillingAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    void* block = Allocate(size, alignment);
    if (ptr != nullptr)
    {
        std::memcpy(block, ptr, std::min(size, GetPtrSize(ptr)));
        Deallocate(ptr);
    }
    return block;
}

void FillingAllocator::Deallocate(void* ptr)
{
    if (m_Blocks.erase(ptr) == 0)
        return;
    std::free(ptr);
    ++frees;
}

size_t FillingAllocator::GetPtrSize(const void* ptr) const
{
    auto found = m_Blocks.find(const_cast<void*>(ptr));
    return found == m_Blocks.end() ? 0 : found->second;
}

FillingLabelScope::FillingLabelScope()
{
    GetMemoryManager().RegisterCustomLabel(&allocator, label);
}

FillingLabelScope::~FillingLabelScope()
{
    GetMemoryManager().UnregisterCustomLabel(label);
}
} // namespace sheettest
