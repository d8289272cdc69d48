#include "Runtime/Scripting/ScriptingUtility.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

basic_string ScriptingStringToUTF8(ScriptingStringPtr string)
{
    if (string == nullptr)
        return basic_string(MemLabelIdentifier::String);
    const size_t length = size_t(ScriptingStringGetLength(string));
    if (length == 0)
        return basic_string(MemLabelIdentifier::String);
    // Four bytes per unit at most; below 2000 bytes (499 units) the buffer is on the stack.
    KESTU_ALLOC_TEMP(buffer, char, 4 * length);
    size_t count = 0;
    ConvertUTF16ToUTF8(ScriptingStringGetChars(string), length, buffer, count);
    return basic_string(buffer, count, MemLabelIdentifier::String);
}

basic_string ScriptingStringToUTF8(ScriptingStringPtr* string)
{
    return ScriptingStringToUTF8(string != nullptr ? *string : nullptr);
}

uint32_t ScriptingStringCRC32(ScriptingStringPtr string)
{
    if (string == nullptr)
        return 0;
    // The hash is of the native text, which ends at the first NUL.
    const size_t fullLength = size_t(ScriptingStringGetLength(string));
    const uint16_t* chars = ScriptingStringGetChars(string);
    size_t length = 0;
    bool ascii = true;
    for (; length < fullLength && chars[length] != 0; ++length)
        ascii = ascii && chars[length] < 128;
    uint32_t state = 0xFFFFFFFFu;
    if (ascii)
    {
        CRC32::UpdateWide(state, chars, chars + length);
    }
    else
    {
        const basic_string text = ScriptingStringToUTF8(string);
        CRC32::Update(state, text.data(), text.data() + std::strlen(text.c_str()));
    }
    return ~state;
}

const basic_string& ScriptingStringArgument::ToUTF8()
{
    if (!m_Converted)
    {
        m_Native = ScriptingStringToUTF8(m_Managed);
        m_Converted = true;
    }
    return m_Native;
}

namespace
{
struct ValueListLayout
{
    ScriptingClassPtr klass = nullptr;
    int32_t items = 0;
    int32_t size = 0;
    int32_t version = 0;
    ScriptingClassPtr elementClass = nullptr;
};

// The layouts of the list classes seen so far (a handful: one per element type).
const ValueListLayout* FindValueListLayout(ScriptingClassPtr klass)
{
    static dynamic_array<ValueListLayout> s_Layouts(MemLabelIdentifier::Mono);
    for (const ValueListLayout& layout : s_Layouts)
        if (layout.klass == klass)
            return &layout;
    ScriptingFieldPtr items = ScriptingListGetItemsField(klass);
    ScriptingFieldPtr size = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_size") : nullptr;
    ScriptingFieldPtr version = items != nullptr ? ScriptingClassGetFieldFromName(klass, "_version") : nullptr;
    if (size == nullptr || version == nullptr)
        return nullptr;
    s_Layouts.push_back(ValueListLayout{klass, ScriptingFieldGetOffset(items), ScriptingFieldGetOffset(size), ScriptingFieldGetOffset(version),
        ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items))});
    return &s_Layouts.back();
}
} // namespace

ScriptingValueList::ScriptingValueList(ScriptingObjectPtr list)
{
    const ValueListLayout* layout = list != nullptr ? FindValueListLayout(ScriptingObjectGetClass(list)) : nullptr;
    if (layout == nullptr)
        return;
    m_List = list;
    m_ItemsOffset = layout->items;
    m_SizeOffset = layout->size;
    m_VersionOffset = layout->version;
    m_ElementClass = layout->elementClass;
}

int32_t ScriptingValueList::Count() const
{
    return m_List != nullptr ? *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(m_List) + m_SizeOffset) : 0;
}

const void* ScriptingValueList::Items() const
{
    if (m_List == nullptr)
        return nullptr;
    ScriptingArrayPtr items = *reinterpret_cast<ScriptingArrayPtr const*>(reinterpret_cast<const char*>(m_List) + m_ItemsOffset);
    return items != nullptr && ScriptingArrayLength(items) > 0 ? ScriptingArrayElementPtr(items, 0, 0) : nullptr;
}

void* ScriptingValueList::Resize(int32_t count, int32_t elementSize)
{
    if (m_List == nullptr || count < 0)
        return nullptr;
    char* list = reinterpret_cast<char*>(m_List);
    ScriptingArrayPtr items = *reinterpret_cast<ScriptingArrayPtr*>(list + m_ItemsOffset);
    if (items == nullptr || ScriptingArrayLength(items) < count)
    {
        ScriptingArrayPtr grown = ScriptingArrayNew(m_ElementClass, elementSize, count);
        const int32_t kept = items != nullptr ? std::min(Count(), count) : 0;
        if (kept > 0)
            memcpy(ScriptingArrayElementPtr(grown, 0, elementSize), ScriptingArrayElementPtr(items, 0, elementSize), size_t(kept) * size_t(elementSize));
        ScriptingObjectSetFieldReference(m_List, m_ItemsOffset, reinterpret_cast<ScriptingObjectPtr>(grown));
        items = grown;
    }
    *reinterpret_cast<int32_t*>(list + m_SizeOffset) = count;
    *reinterpret_cast<int32_t*>(list + m_VersionOffset) += 1;
    return count > 0 ? ScriptingArrayElementPtr(items, 0, elementSize) : nullptr;
}
