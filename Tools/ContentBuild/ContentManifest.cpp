#include "Tools/ContentBuild/ContentManifest.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Modules/JSONSerialize/RapidJson.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool FinitePair(const JsonValue& value, double& x, double& y)
{
    if (!value.IsArray() || value.Size() != 2 || !value[0].IsNumber() || !value[1].IsNumber())
        return false;
    x = value[0].GetDouble();
    y = value[1].GetDouble();
    return std::isfinite(x) && std::isfinite(y);
}

bool WriteFile(const std::string& path, const JsonStringBuffer& buffer)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(buffer.GetString(), 1, buffer.GetSize(), file) == buffer.GetSize() && std::fputc('\n', file) != EOF;
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written)
        ErrorStringMsg("The content builder could not write '%s'.", path.c_str());
    return written;
}

const char* SpaceName(ContentPlayPoint::Space space)
{
    switch (space)
    {
    case ContentPlayPoint::Space::World: return "world";
    case ContentPlayPoint::Space::Viewport: return "viewport";
    case ContentPlayPoint::Space::Canvas: return "canvas";
    case ContentPlayPoint::Space::Screen: break;
    }
    return "screen";
}

// {"canvas": "<path>", "at": [u, v]}; path is the point's own on entry.
bool ReadCanvasPoint(const JsonValue& where, ContentPlayPoint& point, std::string& path, std::string& problem)
{
    for (auto key = where.MemberBegin(); key != where.MemberEnd(); ++key)
    {
        const std::string name = key->name.GetString();
        if (name != "canvas" && name != "at")
        {
            path += "." + name;
            problem = "unknown key '" + name + "' (a canvas point is {\"canvas\": \"<path>\", \"at\": [u, v]})";
            return false;
        }
    }
    point.space = ContentPlayPoint::Space::Canvas;
    const JsonValue& element = where["canvas"];
    if (!element.IsString() || element.GetStringLength() == 0)
    {
        path += ".canvas";
        problem = "a canvas point names its element by its path, \"Canvas/Button\" or \"#Scene/Canvas/Button\"";
        return false;
    }
    point.element = element.GetString();
    point.x = 0.5;
    point.y = 0.5;
    if (where.HasMember("at") && !FinitePair(where["at"], point.x, point.y))
    {
        path += ".at";
        problem = "a canvas point's place in its element is [u, v] of finite numbers";
        return false;
    }
    return true;
}

bool WritePlayMap(const std::string& folder, const ContentManifest& manifest)
{
    JsonStringBuffer buffer;
    JsonIndentedWriter writer(buffer);
    writer.SetIndent(' ', 4);
    auto text = [&](const std::string& value) { writer.String(value.c_str(), rapidjson::SizeType(value.size())); };
    auto pair = [&](double x, double y) {
        writer.SetFormatOptions(rapidjson::kFormatSingleLineArray);
        writer.StartArray();
        writer.Double(x);
        writer.Double(y);
        writer.EndArray();
        writer.SetFormatOptions(rapidjson::kFormatDefault);
    };
    writer.StartObject();
    writer.Key("scenes");
    writer.StartObject();
    for (const ContentManifestPlayMap& scene : manifest.playMaps)
    {
        text(scene.scene);
        writer.StartObject();
        if (scene.map.hasCamera)
        {
            writer.Key("camera");
            writer.StartObject();
            writer.Key("orthographicSize");
            writer.Double(scene.map.orthographicSize);
            if (scene.map.minAspect > 0.0)
            {
                writer.Key("minAspect");
                writer.Double(scene.map.minAspect);
            }
            writer.Key("position");
            pair(scene.map.cameraX, scene.map.cameraY);
            writer.EndObject();
        }
        writer.Key("points");
        writer.StartObject();
        for (const ContentPlayPoint& point : scene.map.points)
        {
            text(point.name);
            writer.StartObject();
            writer.Key(SpaceName(point.space));
            if (point.space != ContentPlayPoint::Space::Canvas)
                pair(point.x, point.y);
            else
            {
                writer.StartObject();
                writer.Key("element");
                text(point.element);
                writer.Key("at");
                pair(point.x, point.y);
                writer.Key("scaler");
                writer.StartObject();
                writer.Key("mode");
                writer.Int(point.scaler.mode);
                writer.Key("scaleFactor");
                writer.Double(point.scaler.scaleFactor);
                writer.Key("referenceResolution");
                pair(point.scaler.referenceWidth, point.scaler.referenceHeight);
                writer.Key("screenMatchMode");
                writer.Int(point.scaler.screenMatchMode);
                writer.Key("matchWidthOrHeight");
                writer.Double(point.scaler.matchWidthOrHeight);
                writer.EndObject();
                writer.Key("rects");
                writer.StartArray();
                for (const PlayMapCanvasRect& rect : point.rects)
                {
                    writer.StartObject();
                    const std::pair<const char*, const double*> values[] = {{"anchorMin", rect.anchorMin}, {"anchorMax", rect.anchorMax},
                        {"anchoredPosition", rect.anchoredPosition}, {"sizeDelta", rect.sizeDelta}, {"pivot", rect.pivot}};
                    for (const auto& [key, value] : values)
                    {
                        writer.Key(key);
                        pair(value[0], value[1]);
                    }
                    writer.EndObject();
                }
                writer.EndArray();
                writer.EndObject();
            }
            writer.EndObject();
        }
        writer.EndObject();
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();
    return WriteFile(folder + "/" + kContentPlayMapFileName, buffer);
}
}

bool ReadContentPlayMap(const JsonValue& value, ContentPlayMap& map, std::string& path, std::string& problem)
{
    map = ContentPlayMap();
    path.clear();
    if (!value.IsObject())
    {
        problem = "a play map is an object of \"camera\" and \"points\"";
        return false;
    }
    for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member)
    {
        const std::string key = member->name.GetString();
        if (key != "camera" && key != "points")
        {
            path = "." + key;
            problem = "unknown key '" + key + "' (a play map has \"camera\" and \"points\")";
            return false;
        }
    }
    if (value.HasMember("camera"))
    {
        const JsonValue& camera = value["camera"];
        path = ".camera";
        bool known = camera.IsObject() && camera.HasMember("orthographicSize");
        if (known)
        {
            for (auto key = camera.MemberBegin(); key != camera.MemberEnd(); ++key)
            {
                const std::string name = key->name.GetString();
                known = known && (name == "orthographicSize" || name == "minAspect" || name == "position");
            }
        }
        if (!known)
        {
            problem = "a play map's camera is {\"orthographicSize\", \"minAspect\", \"position\": [x, y]}";
            return false;
        }
        const JsonValue& size = camera["orthographicSize"];
        map.orthographicSize = size.IsNumber() ? size.GetDouble() : 0.0;
        if (!size.IsNumber() || !std::isfinite(map.orthographicSize) || !(map.orthographicSize > 0.0))
        {
            path = ".camera.orthographicSize";
            problem = "the camera's orthographic size is a finite number above 0";
            return false;
        }
        if (camera.HasMember("minAspect"))
        {
            const JsonValue& aspect = camera["minAspect"];
            map.minAspect = aspect.IsNumber() ? aspect.GetDouble() : 0.0;
            if (!aspect.IsNumber() || !std::isfinite(map.minAspect) || !(map.minAspect > 0.0))
            {
                path = ".camera.minAspect";
                problem = "the camera's minimum aspect is a finite number above 0";
                return false;
            }
        }
        if (camera.HasMember("position") && !FinitePair(camera["position"], map.cameraX, map.cameraY))
        {
            path = ".camera.position";
            problem = "the camera's position is [x, y] of finite numbers";
            return false;
        }
        map.hasCamera = true;
    }
    path = ".points";
    if (!value.HasMember("points") || !value["points"].IsObject())
    {
        problem = "a play map names its points in an object \"points\"";
        return false;
    }
    const JsonValue& points = value["points"];
    for (auto member = points.MemberBegin(); member != points.MemberEnd(); ++member)
    {
        ContentPlayPoint point;
        point.name = member->name.GetString();
        path = ".points." + point.name;
        if (point.name.empty() || point.name.find_first_of(" \t\r\n,#\"") != std::string::npos)
        {
            problem = "a point's name is not empty and holds no space, comma, '#' or '\"'";
            return false;
        }
        const JsonValue& where = member->value;
        if (where.IsObject() && where.HasMember("canvas"))
        {
            if (!ReadCanvasPoint(where, point, path, problem))
                return false;
            map.points.push_back(point);
            continue;
        }
        if (!where.IsObject() || where.MemberCount() != 1)
        {
            problem = "a point is {\"world\": [x, y]}, {\"screen\": [x, y]}, {\"viewport\": [u, v]} or {\"canvas\": \"<path>\", \"at\": [u, v]}";
            return false;
        }
        const std::string space = where.MemberBegin()->name.GetString();
        path += "." + space;
        if (space == "world")
            point.space = ContentPlayPoint::Space::World;
        else if (space == "screen")
            point.space = ContentPlayPoint::Space::Screen;
        else if (space == "viewport")
            point.space = ContentPlayPoint::Space::Viewport;
        else
        {
            problem = "unknown space '" + space + "' (world, screen, viewport or canvas)";
            return false;
        }
        if (!FinitePair(where.MemberBegin()->value, point.x, point.y))
        {
            problem = "a point is [x, y] of finite numbers";
            return false;
        }
        if (point.space == ContentPlayPoint::Space::World && !map.hasCamera)
        {
            problem = "a world point needs the play map's camera";
            return false;
        }
        map.points.push_back(point);
    }
    // The same description gives the same file whatever order JSON kept the names in.
    std::sort(map.points.begin(), map.points.end(), [](const ContentPlayPoint& a, const ContentPlayPoint& b) { return a.name < b.name; });
    for (size_t i = 1; i < map.points.size(); ++i)
    {
        if (map.points[i].name == map.points[i - 1].name)
        {
            path = ".points." + map.points[i].name;
            problem = "the point '" + map.points[i].name + "' is named twice";
            return false;
        }
    }
    path.clear();
    return true;
}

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
    writer.Key("settings");
    writer.StartObject();
    writer.Key("sampleRate");
    writer.Int(manifest.sampleRate);
    writer.EndObject();
    std::vector<const ContentManifestClock*> clocks;
    for (const ContentManifestClock& clock : manifest.clocks)
        clocks.push_back(&clock);
    std::sort(clocks.begin(), clocks.end(), [](const ContentManifestClock* a, const ContentManifestClock* b) { return a->name < b->name; });
    writer.Key("clocks");
    writer.StartObject();
    for (const ContentManifestClock* clock : clocks)
    {
        text(clock->name);
        writer.StartObject();
        writer.Key("bpm");
        writer.Double(clock->bpm);
        writer.Key("beatsPerBar");
        writer.Double(clock->beatsPerBar);
        writer.EndObject();
    }
    writer.EndObject();
    writer.EndObject();

    const bool written = WriteFile(folder + "/" + kContentManifestFileName, buffer);
    return WritePlayMap(folder, manifest) && written;
}
