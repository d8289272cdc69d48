// The content builder's "content-manifest.json" and "playmap.json" (Tools/ContentBuild/ContentManifest.h).
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <cmath>
#include "Tools/PlayScript/PlayScript.h"

namespace playscript
{
namespace
{
// Iterative parsing: a hostile file nests without bound and must not take the stack with it.
bool Parse(const std::string& text, const std::string& fileName, rapidjson::Document& document, std::string& error)
{
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (document.HasParseError())
    {
        error = fileName + ": not JSON (at byte " + std::to_string(document.GetErrorOffset()) + ": " + rapidjson::GetParseError_En(document.GetParseError()) + ")";
        return false;
    }
    if (!document.IsObject())
    {
        error = fileName + ": not a JSON object";
        return false;
    }
    return true;
}

bool Finite(const rapidjson::Value& value, double& number)
{
    if (!value.IsNumber())
        return false;
    number = value.GetDouble();
    return std::isfinite(number);
}

bool Pair(const rapidjson::Value& value, double& x, double& y)
{
    return value.IsArray() && value.Size() == 2 && Finite(value[0], x) && Finite(value[1], y);
}

bool PairMember(const rapidjson::Value& object, const char* key, double out[2])
{
    return object.HasMember(key) && Pair(object[key], out[0], out[1]);
}

// {"element", "at": [u, v], "scaler": {...}, "rects": [...]}, as the build resolved it.
bool CanvasPoint(const rapidjson::Value& value, PlacePoint& point)
{
    if (!value.IsObject() || !value.HasMember("element") || !value["element"].IsString() || !value.HasMember("at") ||
        !Pair(value["at"], point.x, point.y) || !value.HasMember("scaler") || !value["scaler"].IsObject() || !value.HasMember("rects") ||
        !value["rects"].IsArray())
        return false;
    point.element = value["element"].GetString();
    const rapidjson::Value& scaler = value["scaler"];
    double reference[2] = {0.0, 0.0};
    if (!scaler.HasMember("mode") || !scaler["mode"].IsInt() || !scaler.HasMember("scaleFactor") || !Finite(scaler["scaleFactor"], point.scaler.scaleFactor) ||
        !PairMember(scaler, "referenceResolution", reference) || !scaler.HasMember("screenMatchMode") || !scaler["screenMatchMode"].IsInt() ||
        !scaler.HasMember("matchWidthOrHeight") || !Finite(scaler["matchWidthOrHeight"], point.scaler.matchWidthOrHeight))
        return false;
    point.scaler.mode = scaler["mode"].GetInt();
    point.scaler.screenMatchMode = scaler["screenMatchMode"].GetInt();
    point.scaler.referenceWidth = reference[0];
    point.scaler.referenceHeight = reference[1];
    if (point.scaler.mode < 0 || point.scaler.mode > 1 || point.scaler.screenMatchMode < 0 || point.scaler.screenMatchMode > 2 ||
        !(point.scaler.scaleFactor > 0.0) || !(reference[0] > 0.0) || !(reference[1] > 0.0))
        return false;
    for (const rapidjson::Value& entry : value["rects"].GetArray())
    {
        PlayMapCanvasRect rect;
        if (!entry.IsObject() || !PairMember(entry, "anchorMin", rect.anchorMin) || !PairMember(entry, "anchorMax", rect.anchorMax) ||
            !PairMember(entry, "anchoredPosition", rect.anchoredPosition) || !PairMember(entry, "sizeDelta", rect.sizeDelta) ||
            !PairMember(entry, "pivot", rect.pivot))
            return false;
        point.rects.push_back(rect);
    }
    return true;
}
}

bool ReadManifest(const std::string& text, const std::string& fileName, BuildInfo& info, std::string& error)
{
    rapidjson::Document document;
    if (!Parse(text, fileName, document, error))
        return false;
    auto wrong = [&](const std::string& what) {
        error = fileName + ": " + what;
        return false;
    };
    if (!document.HasMember("clips") || !document["clips"].IsObject())
        return wrong("\"clips\" is not an object of clips by name");
    for (auto member = document["clips"].MemberBegin(); member != document["clips"].MemberEnd(); ++member)
    {
        const rapidjson::Value& clip = member->value;
        const std::string name = member->name.GetString();
        if (!clip.IsObject() || !clip.HasMember("file") || !clip["file"].IsString() || !clip.HasMember("offset") || !clip["offset"].IsUint64() ||
            !clip.HasMember("frequency") || !clip["frequency"].IsInt() || !clip.HasMember("samples") || !clip["samples"].IsUint64())
            return wrong("the clip '" + name + "' is not {\"file\", \"offset\", \"frequency\", \"samples\"}");
        info.clips.push_back({name, clip["file"].GetString(), clip["offset"].GetUint64(), clip["samples"].GetUint64(), clip["frequency"].GetInt()});
    }
    if (!document.HasMember("scenes") || !document["scenes"].IsArray())
        return wrong("\"scenes\" is not an array");
    for (const rapidjson::Value& scene : document["scenes"].GetArray())
    {
        if (!scene.IsObject() || !scene.HasMember("name") || !scene["name"].IsString())
            return wrong("a scene is not {\"name\", ...}");
        info.scenes.push_back(scene["name"].GetString());
    }
    if (document.HasMember("settings"))
    {
        const rapidjson::Value& settings = document["settings"];
        if (!settings.IsObject() || (settings.HasMember("sampleRate") && (!settings["sampleRate"].IsInt() || settings["sampleRate"].GetInt() < 0)))
            return wrong("\"settings\" is not {\"sampleRate\": <hz>}");
        if (settings.HasMember("sampleRate"))
            info.sampleRate = settings["sampleRate"].GetInt();
    }
    if (document.HasMember("clocks"))
    {
        if (!document["clocks"].IsObject())
            return wrong("\"clocks\" is not an object of clocks by name");
        for (auto member = document["clocks"].MemberBegin(); member != document["clocks"].MemberEnd(); ++member)
        {
            ManifestClock clock;
            clock.name = member->name.GetString();
            const rapidjson::Value& value = member->value;
            if (!value.IsObject() || !value.HasMember("bpm") || !Finite(value["bpm"], clock.bpm) || !value.HasMember("beatsPerBar") ||
                !Finite(value["beatsPerBar"], clock.beatsPerBar))
                return wrong("the clock '" + clock.name + "' is not {\"bpm\", \"beatsPerBar\"} of finite numbers");
            info.clocks.push_back(clock);
        }
    }
    return true;
}

bool ReadPlayMap(const std::string& text, const std::string& fileName, BuildInfo& info, std::string& error)
{
    rapidjson::Document document;
    if (!Parse(text, fileName, document, error))
        return false;
    if (!document.HasMember("scenes") || !document["scenes"].IsObject())
    {
        error = fileName + ": \"scenes\" is not an object of play maps by scene";
        return false;
    }
    for (auto member = document["scenes"].MemberBegin(); member != document["scenes"].MemberEnd(); ++member)
    {
        PlaceScene scene;
        scene.name = member->name.GetString();
        const rapidjson::Value& value = member->value;
        const std::string where = fileName + ": the scene '" + scene.name + "': ";
        if (!value.IsObject() || !value.HasMember("points") || !value["points"].IsObject())
        {
            error = where + "no \"points\" object";
            return false;
        }
        if (value.HasMember("camera"))
        {
            const rapidjson::Value& camera = value["camera"];
            if (!camera.IsObject() || !camera.HasMember("orthographicSize") || !Finite(camera["orthographicSize"], scene.orthographicSize) ||
                !(scene.orthographicSize > 0.0) || (camera.HasMember("position") && !Pair(camera["position"], scene.cameraX, scene.cameraY)) ||
                (camera.HasMember("minAspect") && (!Finite(camera["minAspect"], scene.minAspect) || !(scene.minAspect > 0.0))))
            {
                error = where + "the camera is not {\"orthographicSize\" above 0, \"minAspect\" above 0, \"position\": [x, y]}";
                return false;
            }
            scene.hasCamera = true;
        }
        for (auto entry = value["points"].MemberBegin(); entry != value["points"].MemberEnd(); ++entry)
        {
            PlacePoint point;
            point.name = entry->name.GetString();
            const rapidjson::Value& place = entry->value;
            if (place.IsObject() && place.MemberCount() == 1 && std::string(place.MemberBegin()->name.GetString()) == "canvas")
            {
                point.space = "canvas";
                if (!CanvasPoint(place.MemberBegin()->value, point))
                {
                    error = where + "the canvas point '" + point.name + "' is not {\"element\", \"at\", \"scaler\", \"rects\"} as a build writes it";
                    return false;
                }
                scene.points.push_back(point);
                continue;
            }
            if (!place.IsObject() || place.MemberCount() != 1 || !Pair(place.MemberBegin()->value, point.x, point.y))
            {
                error = where + "the point '" + point.name + "' is not {\"world\" | \"screen\" | \"viewport\": [x, y]} or {\"canvas\": {...}}";
                return false;
            }
            point.space = place.MemberBegin()->name.GetString();
            if (point.space != "world" && point.space != "screen" && point.space != "viewport")
            {
                error = where + "the point '" + point.name + "' has the unknown space '" + point.space + "'";
                return false;
            }
            if (point.space == "world" && !scene.hasCamera)
            {
                error = where + "the world point '" + point.name + "' needs the scene's camera";
                return false;
            }
            scene.points.push_back(point);
        }
        info.places.push_back(scene);
    }
    return true;
}
}
