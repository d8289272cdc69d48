// Field values of a description set on the objects being built, checked against the type tree of
// each object's class: every value named must be a field the class serializes, of a kind that
// fits (whole numbers in the field's range, strings, booleans, arrays, objects of the nested
// fields, references). Vectors, quaternions, colours and rects are objects of their members or
// arrays of them in order; a Color32 takes its channels r, g, b and a (0 to 255) the same ways,
// as the engine's JSON writes them, never its stored "rgba" word; enums take their member names
// or numbers. A reference is null,
// {"object": "<path in the scene>"} or {"asset": "<name>"}.
//
// Script fields are filled the way the engine fills them from JSON: the values become the JSON
// text of the script's fields and the engine's JSON reader reads it over the new instance, whose
// field initialisers keep what the description leaves out. Built-in objects are written with
// their own transfer, the values put over their fields along the type tree and the result read
// back.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"

class Object;
class MonoBehaviour;
class TypeTree;

class ContentReferenceResolver
{
public:
    virtual ~ContentReferenceResolver() = default;
    // The instance ID of what the value names that is a className (by simple class name, its
    // own class or a base): a game object itself or its first such component, an asset. 0, with
    // the problem told, when it names nothing or nothing that fits.
    virtual int32_t Resolve(const JsonValue& value, const char* className, std::string& problem) = 0;
};

// The type trees of the objects a build fills, one per class (a behaviour's per script class):
// objects of one class share their layout.
class ContentTypeTrees
{
public:
    ContentTypeTrees();
    ~ContentTypeTrees();
    ContentTypeTrees(const ContentTypeTrees&) = delete;
    ContentTypeTrees& operator=(const ContentTypeTrees&) = delete;

    const TypeTree& Of(Object& object);

private:
    std::map<std::pair<const void*, const void*>, std::unique_ptr<TypeTree>> m_Trees;
};

struct ContentFieldOwner
{
    // Starts every message: "scene 'Main', object 'Player', component 'Mover'".
    std::string name;
    ContentReferenceResolver* references = nullptr;
    // Where the trees come from; null: made for the one object.
    ContentTypeTrees* trees = nullptr;
};

// The values over the object's serialized fields; reserved names are refused (the builder sets
// them itself). False, with every problem reported, when a value does not fit.
bool SetNativeFieldValues(Object& object, const std::vector<DescribedField>& fields, const ContentFieldOwner& owner,
    std::initializer_list<const char*> reserved, ContentDescription& report);

// The values over the script fields of the behaviour's managed instance.
bool SetScriptFieldValues(MonoBehaviour& behaviour, const std::vector<DescribedField>& fields, const ContentFieldOwner& owner,
    ContentDescription& report);
