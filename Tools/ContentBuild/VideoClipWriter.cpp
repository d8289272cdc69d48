#include "Tools/ContentBuild/VideoClipWriter.h"
#include <cmath>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Tests/WebMTestWriter.h"

namespace
{
class VideoReader : public ContentJsonChecks
{
public:
    explicit VideoReader(ContentDescription& description) : m_Description(description) {}

    bool Read(const JsonValue& video, const ContentLocation& at, WebMTestClip& clip)
    {
        if (!Expect(video, at, video.IsObject(), "an object of the movie's size, timing and colours"))
            return false;
        CheckKeys(video, at, {"width", "height", "frameRate", "frames", "colours", "keyInterval"});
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
    const std::vector<uint8_t> bytes = WriteWebMTestClip(movie).bytes;
    if (bytes.empty())
    {
        description.AddError(at, "the movie '" + asset.name + "' could not be encoded");
        return false;
    }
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
