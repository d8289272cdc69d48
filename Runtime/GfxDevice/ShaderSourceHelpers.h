// Text helpers of the OpenGL ES back end: cutting one stage's blocks out of a sub-program's
// source, and classifying the uniform names the linked program reports. Shader text comes from
// files: every helper runs in time linear in its input and reads nothing outside it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

// The bodies of every "#ifdef <name>" block (the key followed by whitespace) up to its matching
// "#endif", concatenated in source order. When rest is given it is cleared and receives the
// source without those blocks (each block's "#endif" and the character after it dropped); an
// unterminated block and all after it stay in the rest.
basic_string ExtractIfdefSection(const char* name, const basic_string& source, basic_string* rest);

// True when the name ends in "[0]" (written to the flag when given) or the array size exceeds 1.
bool IsArrayUniformName(const char* name, size_t length, int32_t arraySize, bool* endsInZeroIndex);

// True for a member name of a struct array ("data[3].color", "PropsArray.member"), with the
// struct name, member name and index written; also true, with only the error set (and the index
// for an unreadable one), when the name is such a name that cannot be used. False otherwise.
bool ParseStructArrayParameterName(const char* name, basic_string* structName, basic_string* memberName, int32_t* index,
                                   basic_string* error);
