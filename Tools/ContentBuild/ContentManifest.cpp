#include "Tools/ContentBuild/ContentManifest.h"
#include <algorithm>
#include <cstdio>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Logging/LogAssert.h"

bool WriteContentManifest(const std::string& folder, const ContentManifest& manifest)
{
    std::vector<const ContentManifestClip*> clips;
    for (const ContentManifestClip& clip : manifest.clips)
        clips.push_back(&clip);
    std::sort(clips.begin(), clips.end(), [](const ContentManifestClip* a, const ContentManifestClip* b) { return a->name < b->name; });

    JsonStringBuffer buffer;
    JsonIndentedWriter writer(buffer);
    writer.SetIndent(' ', 4);
    auto text = [&](const std::string& value) { writer.String(value.c_str(), rapidjson::SizeType(value.size())); };
    writer.StartObject();
    writer.Key("clips");
    writer.StartObject();
    for (const ContentManifestClip* clip : clips)
    {
        text(clip->name);
        writer.StartObject();
        writer.Key("file");
        text(clip->file);
        writer.Key("offset");
        writer.Uint64(clip->offset);
        writer.Key("size");
        writer.Uint64(clip->size);
        writer.Key("frequency");
        writer.Int(clip->frequency);
        writer.Key("samples");
        writer.Uint(clip->samples);
        writer.Key("encoding");
        writer.String(clip->vorbis ? "vorbis" : "pcm");
        writer.EndObject();
    }
    writer.EndObject();
    writer.Key("scenes");
    writer.StartArray();
    for (const ContentManifestScene& scene : manifest.scenes)
    {
        writer.StartObject();
        writer.Key("name");
        text(scene.name);
        writer.Key("buildIndex");
        writer.Int(scene.buildIndex);
        writer.Key("path");
        text(scene.path);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();

    const std::string path = folder + "/" + kContentManifestFileName;
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(buffer.GetString(), 1, buffer.GetSize(), file) == buffer.GetSize() && std::fputc('\n', file) != EOF;
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written)
        ErrorStringMsg("The content builder could not write '%s'.", path.c_str());
    return written;
}
