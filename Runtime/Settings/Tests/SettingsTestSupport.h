// Shared by the settings and lighting suites: the check of a stored type tree's fields, and the
// player settings' colour space for a scope.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TypeTree.h"

namespace settingstest
{
struct ExpectedField
{
    const char* name;
    const char* type;
    bool aligned;
};

// The first child of parent with that name (null when there is none).
inline TypeTreeIterator FindField(const TypeTreeIterator& parent, const char* name)
{
    TypeTreeIterator field = parent.Children();
    while (!field.IsNull() && std::strcmp(field.Name(), name) != 0)
        field = field.Next();
    return field;
}

// The fields from first on are exactly these, in this order, with their types and align marks.
inline void ExpectFields(TypeTreeIterator field, std::initializer_list<ExpectedField> fields)
{
    for (const ExpectedField& expected : fields)
    {
        SCOPED_TRACE(expected.name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(expected.name, field.Name());
        EXPECT_STREQ(expected.type, field.Type());
        EXPECT_EQ(expected.aligned, (field.GetNode().m_MetaFlag & kTypeTreeMetaAlign) != 0);
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
}

// The player settings of the manager slot for as long as it lives, in a colour space.
class ColorSpaceScope
{
public:
    explicit ColorSpaceScope(int32_t space) : m_Previous(GetManagerPtrFromContext(kPlayerSettings))
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        m_Settings->m_ActiveColorSpace = space;
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
    }
    ~ColorSpaceScope()
    {
        SetManagerPtrInContext(kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }
    ColorSpaceScope(const ColorSpaceScope&) = delete;
    ColorSpaceScope& operator=(const ColorSpaceScope&) = delete;

private:
    Object* m_Previous;
    PlayerSettings* m_Settings;
};
}
