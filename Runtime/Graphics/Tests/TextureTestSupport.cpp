#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/TestModules.h"

namespace texturetest
{
IMPLEMENT_REGISTER_CLASS(TestTexture, 991531);

void TestTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    TextureCalls().push_back(std::string("unload ") + GetName() + (forceUnloadAll ? " force" : ""));
}

void TestTexture::UploadToGfxDevice()
{
    TextureCalls().push_back(std::string("upload ") + GetName());
}

std::vector<std::string>& TextureCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

namespace
{
const TestModules kTextureTestModules = {
    .modules = {"Graphics", "Misc"},
    .classes = {DeclareClass<TestTexture>("TestTexture")},
};
} // namespace

void SetUpTextureTestModules()
{
    SetUpTestModules(kTextureTestModules);
    // What the engine's start-up runs for the class.
    Texture::InitializeClass();
}

TestTexture* NewTestTexture(const char* name)
{
    TestTexture* texture = ProduceObject<TestTexture>(MemLabelIdentifier::Texture);
    texture->Reset();
    texture->SetName(name);
    return texture;
}

TextureDeviceScope::TextureDeviceScope() : caps(GetGraphicsCaps()), m_SavedCaps(GetGraphicsCaps())
{
    SetGfxDevice(&device);
    TextureCalls().clear();
}

TextureDeviceScope::~TextureDeviceScope()
{
    SetGfxDevice(nullptr);
    caps = m_SavedCaps;
    Texture::SetMasterTextureLimit(0, false);
    SetAnisotropicFilteringMode(Texture::kAnisoEnable, true);
}

std::vector<std::string> LinesOf(const GfxDeviceRecorder& device, const char* operation)
{
    std::vector<std::string> lines;
    const std::string prefix = std::string(operation) + "(";
    for (const std::string& line : device.GetLines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}
} // namespace texturetest
