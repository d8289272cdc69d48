#include "Tools/ContentBuild/ContentPlayMapCanvas.h"
#include <cmath>
#include "Modules/JSONSerialize/RapidJson.h"

namespace
{
// The component of a built-in class, or of a script by its simple name.
const DescribedComponent* FindComponent(const DescribedObject& object, const char* className, const char* scriptName)
{
    for (const DescribedComponent& component : object.components)
    {
        if (className != nullptr && component.className == className)
            return &component;
        if (scriptName != nullptr && !component.script.empty())
        {
            const size_t dot = component.script.rfind('.');
            if ((dot == std::string::npos ? component.script : component.script.substr(dot + 1)) == scriptName)
                return &component;
        }
    }
    return nullptr;
}

// The value given last for a field.
const JsonValue* Field(const std::vector<DescribedField>& fields, const char* name)
{
    const JsonValue* value = nullptr;
    for (const DescribedField& field : fields)
        if (field.name == name)
            value = field.value;
    return value;
}

bool Finite(const JsonValue& value, double& out)
{
    if (!value.IsNumber())
        return false;
    out = value.GetDouble();
    return std::isfinite(out);
}

// [x, y] or {"x", "y"}; absent leaves the value as it is.
bool Vector2(const JsonValue* value, double out[2])
{
    if (value == nullptr)
        return true;
    if (value->IsArray())
        return value->Size() == 2 && Finite((*value)[0], out[0]) && Finite((*value)[1], out[1]);
    return value->IsObject() && value->HasMember("x") && value->HasMember("y") && Finite((*value)["x"], out[0]) && Finite((*value)["y"], out[1]);
}

bool Number(const JsonValue* value, double& out)
{
    return value == nullptr || Finite(*value, out);
}

bool Whole(const JsonValue* value, int32_t& out)
{
    if (value == nullptr)
        return true;
    if (!value->IsInt())
        return false;
    out = value->GetInt();
    return true;
}
}

bool ResolveContentCanvasPoint(const std::vector<DescribedScene>& scenes, const std::string& sceneName, ContentPlayPoint& point, std::string& problem)
{
    std::string owner = sceneName;
    std::string path = point.element;
    if (!path.empty() && path[0] == '#')
    {
        const size_t slash = path.find('/');
        if (slash == std::string::npos || slash == 1 || slash + 1 == path.size())
        {
            problem = "the element '" + point.element + "' is not \"#<Scene>/<path>\"";
            return false;
        }
        owner = path.substr(1, slash - 1);
        path = path.substr(slash + 1);
    }
    const DescribedScene* scene = nullptr;
    for (const DescribedScene& candidate : scenes)
        if (candidate.name == owner)
            scene = &candidate;
    if (scene == nullptr)
    {
        problem = "the element '" + point.element + "' names the scene '" + owner + "', which is not described";
        return false;
    }
    // The objects from the scene's root down to the element.
    std::vector<const DescribedObject*> chain;
    const std::vector<DescribedObject>* level = &scene->roots;
    for (size_t start = 0; start <= path.size();)
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        const DescribedObject* found = nullptr;
        for (const DescribedObject& object : *level)
            if (object.name == name)
                found = &object;
        if (found == nullptr)
        {
            problem = "the scene '" + owner + "' has no object '" + path.substr(0, end) + "'";
            return false;
        }
        chain.push_back(found);
        level = &found->children;
        start = end + 1;
    }
    size_t root = 0;
    while (root < chain.size() && FindComponent(*chain[root], "Canvas", nullptr) == nullptr)
        ++root;
    if (root == chain.size())
    {
        problem = "the element '" + point.element + "' is on no canvas";
        return false;
    }
    const DescribedComponent& canvas = *FindComponent(*chain[root], "Canvas", nullptr);
    int32_t renderMode = 0;
    if (!Whole(Field(canvas.fields, "m_RenderMode"), renderMode) || renderMode == 2)
    {
        problem = "the element '" + point.element + "' is on a canvas in the world, not on the screen";
        return false;
    }
    PlayMapCanvasScaler scaler;
    const DescribedComponent* scalerComponent = FindComponent(*chain[root], nullptr, "CanvasScaler");
    if (scalerComponent != nullptr && scalerComponent->enabled)
    {
        double reference[2] = {scaler.referenceWidth, scaler.referenceHeight};
        const std::vector<DescribedField>& fields = scalerComponent->fields;
        if (!Whole(Field(fields, "m_ScaleMode"), scaler.mode) || !Number(Field(fields, "m_ScaleFactor"), scaler.scaleFactor) ||
            !Vector2(Field(fields, "m_ReferenceResolution"), reference) || !Whole(Field(fields, "m_ScreenMatchMode"), scaler.screenMatchMode) ||
            !Number(Field(fields, "m_MatchWidthOrHeight"), scaler.matchWidthOrHeight))
        {
            problem = "the canvas scaler of '" + point.element + "' has a value that is not a number";
            return false;
        }
        scaler.referenceWidth = reference[0];
        scaler.referenceHeight = reference[1];
        if (scaler.mode == 2)
        {
            problem = "the canvas of '" + point.element + "' scales with the screen's density: a play map places elements of canvases of a "
                      "fixed factor or scaled to the screen's size";
            return false;
        }
        if (scaler.mode < 0 || scaler.mode > 2 || scaler.screenMatchMode < 0 || scaler.screenMatchMode > 2 || !(scaler.scaleFactor > 0.0) ||
            !(scaler.referenceWidth > 0.0) || !(scaler.referenceHeight > 0.0))
        {
            problem = "the canvas scaler of '" + point.element + "' has an unknown mode, or a scale factor or reference resolution not above 0";
            return false;
        }
    }
    std::vector<PlayMapCanvasRect> rects;
    for (size_t i = root + 1; i < chain.size(); ++i)
    {
        const DescribedObject& object = *chain[i];
        if (!object.rect)
        {
            problem = "'" + object.path + "' under the canvas has no rect transform (\"rect\")";
            return false;
        }
        if (Field(object.transform, "m_LocalScale") != nullptr || Field(object.transform, "m_LocalRotation") != nullptr)
        {
            problem = "'" + object.path + "' is scaled or turned: a play map places elements of plain rect transforms";
            return false;
        }
        PlayMapCanvasRect rect;
        if (!Vector2(Field(object.transform, "m_AnchorMin"), rect.anchorMin) || !Vector2(Field(object.transform, "m_AnchorMax"), rect.anchorMax) ||
            !Vector2(Field(object.transform, "m_AnchoredPosition"), rect.anchoredPosition) ||
            !Vector2(Field(object.transform, "m_SizeDelta"), rect.sizeDelta) || !Vector2(Field(object.transform, "m_Pivot"), rect.pivot))
        {
            problem = "the rect of '" + object.path + "' has a value that is not [x, y] of finite numbers";
            return false;
        }
        rects.push_back(rect);
    }
    point.rects = std::move(rects);
    point.scaler = scaler;
    return true;
}
