#include <gtest/gtest.h>
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
class FirstInterface;
class SecondInterface;

template<class T>
T* Fake(int n)
{
    // Any distinct non-null address: the accessors never dereference.
    static char storage[8];
    return reinterpret_cast<T*>(&storage[n]);
}
}

TEST(ModuleInterface, EachInterfaceHasItsOwnSlot)
{
    EXPECT_EQ(nullptr, GetModuleInterface<FirstInterface>()) << "null until a module publishes it";
    EXPECT_EQ(nullptr, GetModuleInterface<SecondInterface>());
    SetModuleInterface(Fake<FirstInterface>(0));
    EXPECT_EQ(Fake<FirstInterface>(0), GetModuleInterface<FirstInterface>());
    EXPECT_EQ(nullptr, GetModuleInterface<SecondInterface>());
    const DeclaredInterface declared = DeclareInterface<FirstInterface>("FirstInterface");
    EXPECT_EQ(static_cast<const void*>(Fake<FirstInterface>(0)), declared.get());
    SetModuleInterface<FirstInterface>(nullptr);
    EXPECT_EQ(nullptr, GetModuleInterface<FirstInterface>());
    EXPECT_EQ(nullptr, declared.get());
}
