// The stored values of an object, read along its type tree into names and texts, and printed
// the way kestu-content-dump shows them: scalars as numbers and booleans, strings quoted,
// references as (file, path ID), vectors and other small compounds on one line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TypeTree;

struct ObjectValue
{
    std::string name;
    std::string type;
    // A scalar's text, or the bytes of an array of 1-byte values.
    std::string text;
    bool isArray = false;
    bool hasBytes = false;
    std::vector<ObjectValue> children;

    // The child of that name, or null.
    const ObjectValue* Child(const char* childName) const;
    // A string's text; empty for anything else.
    std::string Text() const;
    // A reference's (file index, path ID); false for anything else.
    bool Reference(int32_t& fileIndex, int64_t& pathID) const;
};

// False when the data does not follow the tree.
bool ReadObjectValues(const TypeTree& tree, const uint8_t* data, size_t size, ObjectValue& root);
// The root's children, one per line at the indent (more for what they hold).
void PrintObjectValues(const ObjectValue& root, int indent);
// One value under its name, the same way.
void PrintObjectValue(const ObjectValue& value, int indent);
