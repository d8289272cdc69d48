#include "Tools/ContentBuild/VideoClipWriter.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Tests/WebMTestWriter.h"

namespace
{
class VideoReader : public ContentJsonChecks
{
public:
    explicit VideoReader(ContentDescription& description) : m_Description(description) {}

    // What "damage" asks for: the fraction of bytes kept (1: all), the frame whose block header
    // is broken (-1: none).
    double cutAt = 1.0;
    int breakBlock = -1;

    bool Read(const JsonValue& video, const ContentLocation& at, WebMTestClip& clip)
    {
        if (!Expect(video, at, video.IsObject(), "an object of the movie's size, timing and colours"))
            return false;
        CheckKeys(video, at, {"width", "height", "frameRate", "frames", "colours", "keyInterval", "damage"});
        if (const JsonValue* damage = Member(video, "damage"))
            ReadDamage(*damage, at.Member("damage"));
        clip.width = Whole(video, "width", at, -1, 1, 4096, "the width is a whole number of pixels from 1 to 4096");
        clip.height = Whole(video, "height", at, -1, 1, 4096, "the height is a whole number of pixels from 1 to 4096");
        clip.frames = Whole(video, "frames", at, -1, 1, 3000, "the frame count is a whole number from 1 to 3000");
        clip.keyInterval = Whole(video, "keyInterval", at, 10, 1, 300, "the key frame interval is a whole number of frames from 1 to 300");
        clip.frameRate = Number(video, "frameRate", at, 30.0f);
        if (!(clip.frameRate > 0.0 && clip.frameRate <= 120.0))
            Fail(at.Member("frameRate"), "the frame rate is over 0 and at most 120 frames a second");
        const JsonValue* colours = Member(video, "colours");
        if (colours == nullptr)
            Fail(at, "\"colours\" is missing");
        else if (Expect(*colours, at.Member("colours"), colours->IsArray() && colours->Size() >= 1 && colours->Size() <= 256, "an array of 1 to 256 colours"))
            for (rapidjson::SizeType i = 0; i < colours->Size(); ++i)
            {
                const JsonValue& colour = (*colours)[i];
                bool fits = colour.IsArray() && colour.Size() == 3;
                for (rapidjson::SizeType c = 0; fits && c < 3; ++c)
                    fits = colour[c].IsInt() && colour[c].GetInt() >= 0 && colour[c].GetInt() <= 255;
                if (Expect(colour, at.Member("colours").Element(i), fits, "a colour [Y, U, V] of whole numbers 0 to 255"))
                    clip.flatColours.push_back({uint8_t(colour[0].GetInt()), uint8_t(colour[1].GetInt()), uint8_t(colour[2].GetInt())});
            }
        return m_Ok;
    }

private:
    void ReadDamage(const JsonValue& damage, const ContentLocation& at)
    {
        if (!Expect(damage, at, damage.IsObject(), "an object naming \"cutAt\" or \"breakBlock\""))
            return;
        CheckKeys(damage, at, {"cutAt", "breakBlock"});
        if (const JsonValue* cut = Member(damage, "cutAt"))
        {
            if (cut->IsNumber() && cut->GetDouble() > 0.0 && cut->GetDouble() < 1.0)
                cutAt = cut->GetDouble();
            else
                Fail(at.Member("cutAt"), "the part of the stream kept is over 0 and below 1");
        }
        if (Member(damage, "breakBlock") != nullptr)
            breakBlock = Whole(damage, "breakBlock", at, 0, 0, 2999, "the broken block is a frame number from 0 to 2999");
    }

    // A missing key takes the fallback; a fallback below 0 makes the key required.
    int Whole(const JsonValue& video, const char* key, const ContentLocation& at, int fallback, int low, int high, const char* wanted)
    {
        const JsonValue* value = Member(video, key);
        if (value == nullptr)
        {
            if (fallback < 0)
                Fail(at, std::string("\"") + key + "\" is missing");
            return fallback < 0 ? low : fallback;
        }
        if (!value->IsInt() || value->GetInt() < low || value->GetInt() > high)
        {
            Fail(at.Member(key), wanted);
            return low;
        }
        return value->GetInt();
    }

    void Report(const ContentLocation& at, const std::string& message) override { m_Description.AddError(at, message); }

    ContentDescription& m_Description;
};
} // namespace

bool WriteVideoClipAsset(const DescribedAsset& asset, VideoClip& clip, ContentResourceFile& resource, ContentDescription& description)
{
    const ContentLocation at = asset.at.Member("video");
    WebMTestClip movie;
    VideoReader reader(description);
    if (asset.video == nullptr || !reader.Read(*asset.video, at, movie))
        return false;
    WebMTestOutput output = WriteWebMTestClip(movie);
    std::vector<uint8_t>& bytes = output.bytes;
    if (bytes.empty())
    {
        description.AddError(at, "the movie '" + asset.name + "' could not be encoded");
        return false;
    }
    if (reader.breakBlock >= 0)
    {
        if (reader.breakBlock >= int(output.packets.size()))
        {
            description.AddError(at.Member("damage").Member("breakBlock"), "the movie has no frame " + std::to_string(reader.breakBlock));
            return false;
        }
        if (!BreakWebMTestBlock(output, reader.breakBlock))
        {
            description.AddError(at.Member("damage").Member("breakBlock"), "the block of frame " + std::to_string(reader.breakBlock) + " was not found");
            return false;
        }
    }
    if (reader.cutAt < 1.0)
        bytes.resize(std::max<size_t>(1, size_t(double(bytes.size()) * reader.cutAt)));
    StreamedResource stored;
    stored.m_Source.assign(resource.Name().c_str());
    stored.m_Offset = resource.Append(bytes);
    stored.m_Size = bytes.size();
    clip.SetExternalResources(stored);
    clip.SetOriginalPath(("Assets/Movies/" + asset.name + ".webm").c_str());
    clip.SetPicture(uint32_t(movie.width), uint32_t(movie.height), 1, 1);
    clip.SetTiming(movie.frameRate, uint64_t(movie.frames));
    clip.SetFormat(4);
    return true;
}
