#include "Modules/ImageConversion/Tests/ExrSupport.h"
#include <cstring>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>

namespace imagetest
{
namespace
{
class MemoryStream : public Imf::IStream
{
public:
    explicit MemoryStream(const std::vector<uint8_t>& bytes) : Imf::IStream("memory"), m_Bytes(bytes) {}
    bool read(char c[], int n) override
    {
        if (m_At + uint64_t(n) > m_Bytes.size())
            throw std::runtime_error("read past the end");
        memcpy(c, m_Bytes.data() + m_At, size_t(n));
        m_At += uint64_t(n);
        return m_At < m_Bytes.size();
    }
    uint64_t tellg() override { return m_At; }
    void seekg(uint64_t position) override { m_At = position; }

private:
    const std::vector<uint8_t>& m_Bytes;
    uint64_t m_At = 0;
};
} // namespace

ExrRead ReadExr(const std::vector<uint8_t>& file)
{
    ExrRead result;
    try
    {
        MemoryStream stream(file);
        Imf::InputFile input(stream);
        const Imath::Box2i window = input.header().dataWindow();
        result.width = window.max.x - window.min.x + 1;
        result.height = window.max.y - window.min.y + 1;
        result.compression = int32_t(input.header().compression());
        const size_t count = size_t(result.width) * size_t(result.height);
        for (auto channel = input.header().channels().begin(); channel != input.header().channels().end(); ++channel)
            result.channels.push_back({channel.name(), int32_t(channel.channel().type), std::vector<float>(count)});
        Imf::FrameBuffer frame;
        for (ExrChannelRead& channel : result.channels)
            frame.insert(channel.name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(channel.samples.data()), sizeof(float), sizeof(float) * size_t(result.width)));
        input.setFrameBuffer(frame);
        input.readPixels(window.min.y, window.max.y);
    }
    catch (const std::exception& error)
    {
        result.error = error.what();
    }
    return result;
}
} // namespace imagetest
