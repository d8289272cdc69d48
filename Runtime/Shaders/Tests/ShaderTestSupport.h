// Shaders laid out by hand for tests: the stored fields of a Shader with an empty parsed form and
// its platform blocks (compressed by liblz4), a shader read from such bytes, and a recording real
// device of a given renderer.
#pragma once
#include <lz4.h>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Shader.h"

namespace shadertest
{
using transfertest::Bytes;
using transfertest::MemoryData;

inline void Put(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

inline void PutText(Bytes& bytes, const std::string& text)
{
    Put(bytes, uint32_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

inline void PutWords(Bytes& bytes, const std::vector<uint32_t>& words)
{
    Put(bytes, uint32_t(words.size()));
    for (uint32_t word : words)
        Put(bytes, word);
}

// A reference as the layout reader without a persistent manager takes it: the file ID is the
// instance ID.
inline void PutReference(Bytes& bytes, int32_t instanceID)
{
    Put(bytes, uint32_t(instanceID));
    Put(bytes, 0);
    Put(bytes, 0);
}

// A Shader's stored fields with an empty parsed form.
struct StoredShader
{
    std::string name = "Stored";
    std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    Bytes blob;
    std::vector<int32_t> dependencies;
    std::vector<std::pair<std::string, int32_t>> textures;
    bool baked = true;

    Bytes Lay() const
    {
        Bytes bytes;
        PutText(bytes, name);
        bytes.insert(bytes.end(), 28, 0); // properties, sub-shaders, three names, dependencies, the flag
        PutWords(bytes, platforms);
        PutWords(bytes, offsets);
        PutWords(bytes, compressedLengths);
        PutWords(bytes, decompressedLengths);
        Put(bytes, uint32_t(blob.size()));
        bytes.insert(bytes.end(), blob.begin(), blob.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        Put(bytes, uint32_t(dependencies.size()));
        for (int32_t id : dependencies)
            PutReference(bytes, id);
        Put(bytes, uint32_t(textures.size()));
        for (const auto& texture : textures)
        {
            PutText(bytes, texture.first);
            PutReference(bytes, texture.second);
        }
        bytes.push_back(baked ? 1 : 0);
        bytes.insert(bytes.end(), 3, 0);
        return bytes;
    }

    // Appends an LZ4 block of the content and its entry.
    void AddEntry(uint32_t platform, const std::string& content)
    {
        std::vector<char> block(size_t(LZ4_compressBound(int(content.size()))));
        const int length = LZ4_compress_default(content.data(), block.data(), int(content.size()), int(block.size()));
        platforms.push_back(platform);
        offsets.push_back(uint32_t(blob.size()));
        compressedLengths.push_back(uint32_t(length));
        decompressedLengths.push_back(uint32_t(content.size()));
        blob.insert(blob.end(), block.begin(), block.begin() + length);
    }
};

// A shader read with the layout reader; destroyed with the holder.
class ReadShader
{
public:
    explicit ReadShader(const Bytes& bytes) : m_Shader(ProduceObject<Shader>(MemLabelIdentifier::Shader))
    {
        MemoryData data(bytes);
        LayoutBinaryReader reader;
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(*m_Shader);
        m_Consumed = reader.EndReading();
    }
    ~ReadShader() { DestroySingleObject(m_Shader); }
    ReadShader(const ReadShader&) = delete;
    ReadShader& operator=(const ReadShader&) = delete;

    Shader& operator*() const { return *m_Shader; }
    Shader* operator->() const { return m_Shader; }
    uint64_t Consumed() const { return m_Consumed; }
    std::string ProgramData() const { return std::string(m_Shader->GetProgramData().begin(), m_Shader->GetProgramData().end()); }

private:
    Shader* m_Shader;
    uint64_t m_Consumed = 0;
};

// The real device for a test's lifetime: a recorder reporting the renderer.
class RendererScope
{
public:
    explicit RendererScope(GfxDeviceRenderer renderer) : m_Device(renderer), m_Previous(IsRealGfxDeviceCreated() ? GetRealGfxDevice() : nullptr)
    {
        SetRealGfxDevice(&m_Device);
    }
    ~RendererScope() { SetRealGfxDevice(m_Previous); }
    RendererScope(const RendererScope&) = delete;
    RendererScope& operator=(const RendererScope&) = delete;

private:
    GfxDeviceRecorder m_Device;
    GfxDevice* m_Previous;
};
} // namespace shadertest
