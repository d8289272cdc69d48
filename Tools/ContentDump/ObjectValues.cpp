#include "Tools/ContentDump/ObjectValues.h"
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/TypeTreeDataWalker.h"

namespace
{
constexpr size_t kInlineWidth = 100;
constexpr size_t kBytesShown = 64;

template<class T>
T Load(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template<class T>
std::string Shortest(T value)
{
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string ScalarText(const TypeTreeIterator& node, const uint8_t* at, int32_t size)
{
    switch (TypeTreeScalarKindOf(node))
    {
        case kTypeTreeScalarBool:
            return at[0] != 0 ? "true" : "false";
        case kTypeTreeScalarFloat:
            return size == 4 ? Shortest(Load<float>(at)) : size == 8 ? Shortest(Load<double>(at)) : "?";
        case kTypeTreeScalarSigned:
            return size == 1 ? std::to_string(Load<int8_t>(at)) : size == 2 ? std::to_string(Load<int16_t>(at))
                : size == 4 ? std::to_string(Load<int32_t>(at)) : size == 8 ? std::to_string(Load<int64_t>(at)) : "?";
        case kTypeTreeScalarUnsigned:
            return size == 1 ? std::to_string(Load<uint8_t>(at)) : size == 2 ? std::to_string(Load<uint16_t>(at))
                : size == 4 ? std::to_string(Load<uint32_t>(at)) : size == 8 ? std::to_string(Load<uint64_t>(at)) : "?";
        default:
            return "(" + std::to_string(size) + " bytes)";
    }
}

// Builds the value tree as the walk goes: every node a value under the one it lies in.
class ValueTreeBuilder : public TypeTreeDataVisitor
{
public:
    ValueTreeBuilder(const uint8_t* data, ObjectValue& root) : m_Data(data), m_Root(root) {}

    void BeginNode(const TypeTreeIterator& node, size_t, int depth) override
    {
        ObjectValue* value = &m_Root;
        if (depth > 0)
        {
            m_Stack.back()->children.emplace_back();
            value = &m_Stack.back()->children.back();
        }
        value->name = node.Name();
        value->type = node.Type();
        m_Stack.push_back(value);
    }
    void EndNode(const TypeTreeIterator&, size_t, int) override { m_Stack.pop_back(); }
    void Leaf(const TypeTreeIterator& node, size_t position, int32_t size) override { m_Stack.back()->text = ScalarText(node, m_Data + position, size); }
    void ArrayCount(const TypeTreeIterator&, size_t, int32_t) override { m_Stack.back()->isArray = true; }
    void Bytes(const TypeTreeIterator&, size_t position, int32_t count) override
    {
        m_Stack.back()->hasBytes = true;
        m_Stack.back()->text.assign(reinterpret_cast<const char*>(m_Data + position), size_t(count));
    }

private:
    const uint8_t* m_Data;
    ObjectValue& m_Root;
    std::vector<ObjectValue*> m_Stack;
};

std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    return quoted + "\"";
}

// The array a value holds: itself, or the one child of a vector-like compound.
const ObjectValue* ArrayOf(const ObjectValue& value)
{
    if (value.isArray)
        return &value;
    if (value.children.size() == 1 && value.children[0].isArray)
        return &value.children[0];
    return nullptr;
}

// The one-line form of a value, or empty when it needs lines of its own.
std::string Inline(const ObjectValue& value)
{
    int32_t fileIndex = 0;
    int64_t pathID = 0;
    if (value.type == "string")
        return Quoted(value.Text());
    if (value.Reference(fileIndex, pathID))
        return fileIndex == 0 && pathID == 0 ? "null" : "(file " + std::to_string(fileIndex) + ", path ID " + std::to_string(pathID) + ")";
    if (value.children.empty() && !value.isArray)
        return value.text;
    std::string text;
    if (const ObjectValue* array = ArrayOf(value))
    {
        if (array->hasBytes)
        {
            // Bytes: the first of them as numbers.
            text = "[";
            for (size_t i = 0; i < array->text.size() && i < kBytesShown; ++i)
                text += (i > 0 ? ", " : "") + std::to_string(uint8_t(array->text[i]));
            return text + (array->text.size() > kBytesShown ? ", ...]" : "]");
        }
        text = "[";
        for (const ObjectValue& element : array->children)
        {
            const std::string part = Inline(element);
            if (part.empty())
                return std::string();
            text += (text.size() > 1 ? ", " : "") + part;
        }
        text += "]";
    }
    else
    {
        text = "{";
        for (const ObjectValue& child : value.children)
        {
            const std::string part = Inline(child);
            if (part.empty())
                return std::string();
            text += (text.size() > 1 ? ", " : "") + child.name + ": " + part;
        }
        text += "}";
    }
    return text.size() <= kInlineWidth ? text : std::string();
}

void PrintValue(const ObjectValue& value, const std::string& label, int indent)
{
    const std::string line = Inline(value);
    if (!line.empty())
    {
        std::printf("%*s%s: %s\n", indent, "", label.c_str(), line.c_str());
        return;
    }
    if (const ObjectValue* array = ArrayOf(value))
    {
        std::printf("%*s%s: %zu element%s\n", indent, "", label.c_str(), array->children.size(), array->children.size() == 1 ? "" : "s");
        for (size_t i = 0; i < array->children.size(); ++i)
            PrintValue(array->children[i], "[" + std::to_string(i) + "]", indent + 2);
        return;
    }
    std::printf("%*s%s:\n", indent, "", label.c_str());
    PrintObjectValues(value, indent + 2);
}
} // namespace

const ObjectValue* ObjectValue::Child(const char* childName) const
{
    for (const ObjectValue& child : children)
    {
        if (child.name == childName)
            return &child;
    }
    return nullptr;
}

std::string ObjectValue::Text() const
{
    const ObjectValue* array = ArrayOf(*this);
    return type == "string" && array != nullptr && array->hasBytes ? array->text : std::string();
}

bool ObjectValue::Reference(int32_t& fileIndex, int64_t& pathID) const
{
    const ObjectValue* file = Child("m_FileID");
    const ObjectValue* path = Child("m_PathID");
    if (type.rfind("PPtr<", 0) != 0 || file == nullptr || path == nullptr)
        return false;
    fileIndex = int32_t(std::strtol(file->text.c_str(), nullptr, 10));
    pathID = std::strtoll(path->text.c_str(), nullptr, 10);
    return true;
}

bool ReadObjectValues(const TypeTree& tree, const uint8_t* data, size_t size, ObjectValue& root)
{
    ValueTreeBuilder builder(data, root);
    size_t position = 0;
    return WalkTypeTreeData(tree.Root(), data, size, position, builder);
}

void PrintObjectValues(const ObjectValue& root, int indent)
{
    for (const ObjectValue& child : root.children)
        PrintValue(child, child.name, indent);
}

void PrintObjectValue(const ObjectValue& value, int indent)
{
    PrintValue(value, value.name, indent);
}
