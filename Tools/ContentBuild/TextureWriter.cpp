#include "Tools/ContentBuild/TextureWriter.h"
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"
#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Graphics/ImagePixels.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
class TextureReader : public ContentJsonChecks
{
public:
    TextureReader(ContentDescription& description, ContentResourceFile& streamFile) : m_Description(description), m_StreamFile(streamFile) {}

    bool Write(const JsonValue& texture, const ContentLocation& at, Texture2D& target)
    {
        if (!Expect(texture, at, texture.IsObject(), "an object of the texture's pixels"))
            return false;
        if (Member(texture, "png") != nullptr)
            return WritePng(texture, at, target);
        if (Member(texture, "blocks") != nullptr)
            return WriteBlocks(texture, at, target);
        CheckKeys(texture, at, {"width", "height", "format", "mipmaps", "readable", "checker", "colors", "streamed"});
        const int32_t width = Side(texture, "width", at);
        const int32_t height = Side(texture, "height", at);
        const std::string formatName = Member(texture, "format") != nullptr ? Text(texture, "format", at) : "RGBA32";
        TextureFormat format = kTexFormatRGBA32;
        if (formatName == "ARGB32")
            format = kTexFormatARGB32;
        else if (formatName == "RGB24")
            format = kTexFormatRGB24;
        else if (formatName == "Alpha8")
            format = kTexFormatAlpha8;
        else if (formatName != "RGBA32")
            Fail(at.Member("format"), "the format is \"RGBA32\", \"ARGB32\", \"RGB24\" or \"Alpha8\"");
        const bool mipmaps = Bool(texture, "mipmaps", at, false);
        const bool readable = Bool(texture, "readable", at, true);
        int32_t cell = 1;
        if (const JsonValue* checker = Member(texture, "checker"))
        {
            if (checker->IsInt() && checker->GetInt() >= 1 && checker->GetInt() <= 16384)
                cell = checker->GetInt();
            else
                Fail(at.Member("checker"), "the checker cell is a whole number of pixels from 1 to 16384");
        }
        std::vector<ColorRGBA32> colors;
        Colors(texture, at, colors);
        if (!m_Ok)
            return false;
        if (!target.InitTexture(width, height, format, mipmaps ? Texture2D::kMipmapsRequested : 0))
            return Fail(at, "the texture cannot be made");
        SharedTextureData& data = *target.GetImageData();
        uint8_t* pixels = data.GetImageData(0, 0);
        const int32_t bytesPerPixel = GetBytesPerPixel(format);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                WritePixelColor32(pixels + (int64_t(y) * width + x) * bytesPerPixel, colors[size_t((x / cell + y / cell) % int32_t(colors.size()))], format);
        target.RebuildMipMap();
        target.SetIsReadable(readable);
        if (Bool(texture, "streamed", at, false) && !Stream(target))
            return Fail(at.Member("streamed"), "the stream file beside the assets would pass 4 GB");
        return true;
    }

private:
    // The pixels go into the stream file beside the assets; the stored texture names the region.
    bool Stream(Texture2D& target)
    {
        const SharedTextureData& data = *target.GetImageData();
        const uint8_t* bytes = data.GetData();
        const std::vector<uint8_t> piece(bytes, bytes + data.GetImageSize() * uint64_t(data.GetImageCount()));
        return m_StreamFile.AppendRegion(piece, target.GetStreamData());
    }

    // Block-compressed data laid out by hand: the bytes of level 0 as hexadecimal digits.
    bool WriteBlocks(const JsonValue& texture, const ContentLocation& at, Texture2D& target)
    {
        CheckKeys(texture, at, {"width", "height", "format", "readable", "blocks", "crunched"});
        static const struct
        {
            const char* name;
            TextureFormat format;
        } kBlockFormats[] = {
            {"PVRTC_RGB_2BPP", kTexFormatPVRTC_RGB_2BPP}, {"PVRTC_RGBA_2BPP", kTexFormatPVRTC_RGBA_2BPP}, {"PVRTC_RGB_4BPP", kTexFormatPVRTC_RGB_4BPP},
            {"PVRTC_RGBA_4BPP", kTexFormatPVRTC_RGBA_4BPP}, {"ETC_RGB", kTexFormatETC_RGB}, {"ETC2_RGB", kTexFormatETC2_RGB},
            {"ETC2_RGBA_Punchthrough", kTexFormatETC2_RGBA_Punchthrough}, {"ETC2_RGBA", kTexFormatETC2_RGBA}, {"EAC_R", kTexFormatEAC_R}, {"EAC_RG", kTexFormatEAC_RG},
        };
        const int32_t width = Side(texture, "width", at);
        const int32_t height = Side(texture, "height", at);
        const std::string formatName = Member(texture, "format") != nullptr ? Text(texture, "format", at) : "";
        TextureFormat format = kTexFormatNone;
        for (const auto& entry : kBlockFormats)
            if (formatName == entry.name)
                format = entry.format;
        if (format == kTexFormatNone)
            Fail(at.Member("format"), "the format of blocks is a PVRTC, ETC, ETC2 or EAC format (\"PVRTC_RGB_4BPP\", \"ETC2_RGB\" ...)");
        const bool readable = Bool(texture, "readable", at, true);
        const bool crunched = Bool(texture, "crunched", at, false);
        if (crunched && format != kTexFormatETC_RGB && format != kTexFormatETC2_RGBA)
            Fail(at.Member("crunched"), "crunched blocks are \"ETC_RGB\" or \"ETC2_RGBA\"");
        const std::string hex = Text(texture, "blocks", at);
        if (!m_Ok)
            return false;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < hex.size();)
        {
            if (hex[i] == ' ')
            {
                ++i;
                continue;
            }
            const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
            if (i + 1 >= hex.size() || digit(hex[i]) < 0 || digit(hex[i + 1]) < 0)
                return Fail(at.Member("blocks"), "the blocks are pairs of hexadecimal digits");
            bytes.push_back(uint8_t(digit(hex[i]) * 16 + digit(hex[i + 1])));
            i += 2;
        }
        const uint64_t size = ComputeTextureSize(width, height, format);
        if (bytes.size() != size)
            return Fail(at.Member("blocks"), "a " + std::to_string(width) + " x " + std::to_string(height) + " " + formatName + " texture holds " + std::to_string(size) +
                                                 " bytes of blocks, not " + std::to_string(bytes.size()));
        if (crunched)
        {
            // The blocks go into a Crunch container of one level, stored as the texture's data.
            const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), uint32_t(width), uint32_t(height), 1, 1, format == kTexFormatETC_RGB ? 8u : 16u, 1, 0,
                format == kTexFormatETC_RGB ? 10 : 12, 1};
            const std::vector<uint8_t> container = CrunchWriteContainer(info, {bytes});
            const TextureFormat crunchFormat = format == kTexFormatETC_RGB ? kTexFormatETC_RGB_Crunch : kTexFormatETC2_RGBA_Crunch;
            SharedTextureData* data =
                SharedTextureData::Create(MemLabelIdentifier::Texture, width, height, crunchFormat, container.size(), 1, 1, true, false);
            if (data == nullptr || container.empty())
                return Fail(at, "the texture cannot be made");
            std::copy(container.begin(), container.end(), data->GetData());
            const bool shared = target.ShareImageData(data);
            data->Release();
            if (!shared)
                return Fail(at, "the texture cannot be made");
            target.SetIsReadable(readable);
            return true;
        }
        if (!target.InitTexture(width, height, format, 0))
            return Fail(at, "the texture cannot be made");
        std::copy(bytes.begin(), bytes.end(), target.GetImageData()->GetImageData(0, 0));
        target.SetIsReadable(readable);
        return true;
    }

    // The pixels of a PNG file named relative to the description, read by the engine's decoder.
    bool WritePng(const JsonValue& texture, const ContentLocation& at, Texture2D& target)
    {
        CheckKeys(texture, at, {"png", "format", "mipmaps", "readable"});
        const std::string name = Text(texture, "png", at);
        const std::string formatName = Member(texture, "format") != nullptr ? Text(texture, "format", at) : "RGBA32";
        const TextureFormat format = formatName == "ARGB32" ? kTexFormatARGB32 : kTexFormatRGBA32;
        if (formatName != "RGBA32" && formatName != "ARGB32")
            Fail(at.Member("format"), "a PNG texture's format is \"RGBA32\" or \"ARGB32\"");
        const bool mipmaps = Bool(texture, "mipmaps", at, false);
        const bool readable = Bool(texture, "readable", at, true);
        if (!m_Ok || name.empty())
            return Fail(at.Member("png"), "the PNG file is named");
        std::string path = name;
        if (name[0] != '/' && at.file != nullptr)
        {
            const size_t slash = at.file->rfind('/');
            path = (slash == std::string::npos ? std::string(".") : at.file->substr(0, slash)) + "/" + name;
        }
        // Read whole: a byte-by-byte stream copy is slow in the sanitizer builds.
        std::string bytes;
        if (!ReadContentTextFile(path, bytes))
            return Fail(at.Member("png"), "cannot read " + path);
        PngDecoder decoder;
        MemoryReadSource source = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
        decoder.Open(&source, &ReadFromMemory);
        if (decoder.HasError() || !target.InitTexture(int32_t(decoder.GetWidth()), int32_t(decoder.GetHeight()), format, mipmaps ? Texture2D::kMipmapsRequested : 0))
            return Fail(at.Member("png"), path + " is not a PNG picture the engine can read");
        ImageReference image;
        if (!target.GetWriteImageReference(image, 0, 0))
            return Fail(at, "the texture cannot be made");
        decoder.Decode(image.GetImageData(), uint32_t(image.GetRowBytes()), true, format);
        if (decoder.HasError())
            return Fail(at.Member("png"), path + " is damaged");
        target.RebuildMipMap();
        target.SetIsReadable(readable);
        return true;
    }

    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

    int32_t Side(const JsonValue& texture, const char* key, const ContentLocation& at)
    {
        const JsonValue* value = Member(texture, key);
        if (value == nullptr)
        {
            Fail(at, std::string("\"") + key + "\" is missing");
            return 0;
        }
        if (!value->IsInt() || value->GetInt() < 1 || value->GetInt() > Texture2D::kMaxSize)
        {
            Fail(at.Member(key), std::string("the ") + key + " is a whole number of pixels from 1 to 16384");
            return 0;
        }
        return value->GetInt();
    }

    void Colors(const JsonValue& texture, const ContentLocation& at, std::vector<ColorRGBA32>& colors)
    {
        const JsonValue* list = Member(texture, "colors");
        if (list == nullptr)
        {
            Fail(at, "\"colors\" is missing");
            return;
        }
        if (!Expect(*list, at.Member("colors"), list->IsArray() && list->Size() >= 1 && list->Size() <= 2, "an array of one or two colours"))
            return;
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            const JsonValue& color = (*list)[i];
            const ContentLocation where = at.Member("colors").Element(i);
            bool fits = color.IsArray() && color.Size() == 4;
            for (rapidjson::SizeType c = 0; fits && c < 4; ++c)
                fits = color[c].IsInt() && color[c].GetInt() >= 0 && color[c].GetInt() <= 255;
            if (!Expect(color, where, fits, "a colour [r, g, b, a] of whole numbers 0 to 255"))
                continue;
            colors.push_back(ColorRGBA32(uint8_t(color[0].GetInt()), uint8_t(color[1].GetInt()), uint8_t(color[2].GetInt()), uint8_t(color[3].GetInt())));
        }
    }

    ContentDescription& m_Description;
    ContentResourceFile& m_StreamFile;
};
} // namespace

bool WriteTexture2DAsset(const DescribedAsset& asset, Texture2D& texture, ContentResourceFile& streamFile, ContentDescription& description)
{
    TextureReader reader(description, streamFile);
    return reader.Write(*asset.texture, asset.at.Member("texture"), texture);
}
