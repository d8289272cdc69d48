#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Threads/Thread.h"

namespace
{
ScriptingClassPtr CorlibClass(const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name);
}

ScriptingStringPtr MakeString(const std::u16string& text)
{
    std::string utf8;
    for (char16_t unit : text)
        utf8.push_back(char(unit)); // the tests use ASCII only
    return ScriptingStringNewLen(utf8.data(), utf8.size());
}

// The TempAlloc allocator of the calling engine thread, whose statistics start at zero.
StackAllocator* ThreadTempAllocator()
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(MemLabelIdentifier::TempAlloc);
    return static_cast<TLSAllocator<StackAllocator>*>(allocator)->GetCurrentAllocator();
}

struct ConversionRun
{
    bool converted = false;
    size_t peakAfterShort = 0;
    size_t peakAfterLong = 0;
    std::string shortText;
    std::string longText;
};

void* ConvertOnEngineThread(void* userData)
{
    ConversionRun& run = *static_cast<ConversionRun*>(userData);
    ScriptingThreadScope scope(ScriptingGetDomain());
    StackAllocator* temp = ThreadTempAllocator();
    if (temp == nullptr || temp->GetPeakAllocatedMemorySize() != 0)
        return nullptr;
    const basic_string shortText = ScriptingStringToUTF8(MakeString(std::u16string(499, u'x')));
    run.peakAfterShort = temp->GetPeakAllocatedMemorySize();
    const basic_string longText = ScriptingStringToUTF8(MakeString(std::u16string(500, u'x')));
    run.peakAfterLong = temp->GetPeakAllocatedMemorySize();
    run.shortText.assign(shortText.data(), shortText.size());
    run.longText.assign(longText.data(), longText.size());
    run.converted = true;
    return nullptr;
}
}

TEST(ScriptingStringToUTF8, OnlyStringsOfMoreThan499UnitsTakeATempAllocBlock)
{
    ConversionRun run;
    Thread thread;
    thread.Run(&ConvertOnEngineThread, &run);
    thread.WaitForExit(false);

    ASSERT_TRUE(run.converted);
    EXPECT_EQ(std::string(499, 'x'), run.shortText);
    EXPECT_EQ(std::string(500, 'x'), run.longText);
    EXPECT_EQ(0u, run.peakAfterShort);
    EXPECT_GE(run.peakAfterLong, 2000u);
}

TEST(ScriptingStringToUTF8, NullEmptyAndNonAsciiStrings)
{
    struct Case
    {
        const char* name;
        ScriptingStringPtr string;
        std::string expected;
    } cases[] = {
        {"null", nullptr, ""},
        {"empty", ScriptingStringNew(""), ""},
        {"non-ascii", ScriptingStringNew("K\xC3\xA9ll\xE2\x82\xAC \xF0\x9F\x98\x80"), "K\xC3\xA9ll\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"embedded nul", ScriptingStringNewLen("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const basic_string text = ScriptingStringToUTF8(c.string);
        EXPECT_EQ(c.expected, std::string(text.data(), text.size()));
        EXPECT_EQ(MemLabelIdentifier::String, text.get_memory_label());
    }
    ScriptingStringPtr none = nullptr;
    EXPECT_TRUE(ScriptingStringToUTF8(&none).empty());
    EXPECT_EQ(0, ScriptingStringRefGetLength(&none));
}

TEST(ScriptingStringNew, MalformedUTF8BecomesReplacementCharacters)
{
    // The runtime's own conversion drops or refuses such bytes.
    ScriptingStringPtr string = ScriptingStringNewLen("a\xC3(b", 4);
    ASSERT_NE(nullptr, string);
    ASSERT_EQ(4, ScriptingStringGetLength(string));
    const uint16_t* chars = ScriptingStringGetChars(string);
    EXPECT_EQ(u'a', chars[0]);
    EXPECT_EQ(0xFFFD, chars[1]);
    EXPECT_EQ(u'(', chars[2]);
    EXPECT_EQ("a\xEF\xBF\xBD(b", ToStdString(string));
}

TEST(ScriptingArray, LengthElementAddressesAndNullArray)
{
    EXPECT_EQ(0, ScriptingArrayLength(nullptr));
    ScriptingArrayPtr array = ScriptingArrayNew(CorlibClass("System", "Int32"), 4, 3);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(3, ScriptingArrayLength(array));
    EXPECT_EQ(reinterpret_cast<char*>(array) + 32, ScriptingArrayElementPtr(array, 0, 4));
    EXPECT_EQ(reinterpret_cast<char*>(array) + 40, ScriptingArrayElementPtr(array, 2, 4));
    EXPECT_EQ(reinterpret_cast<char*>(array) + 48, ScriptingArrayRefElementPtr(array, 2));
}

// Young objects stored into an old array survive a minor collection only through the write
// barrier; without it the collector does not see the array's new references.
TEST(ScriptingArray, SetObjectKeepsYoungElementsThroughMinorCollections)
{
    constexpr int kCount = 16;
    ScriptingGCHandle arrayHandle;
    arrayHandle.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(ScriptingArrayNew(CorlibClass("System", "Object"), 8, kCount)));
    ScriptingGCCollect(); // the array is old from here on
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(arrayHandle.Resolve());
    for (int i = 0; i < kCount; ++i)
    {
        const std::string text = "element " + std::to_string(i);
        ScriptingObjectPtr element = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(text.c_str()));
        EXPECT_EQ(ScriptingArrayRefElementPtr(array, i), ScriptingArraySetObject(array, i, element));
    }
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 20000; ++i)
            ScriptingStringNew("churn the nursery");
    }
    for (int i = 0; i < kCount; ++i)
    {
        ScriptingStringPtr element = *static_cast<ScriptingStringPtr*>(ScriptingArrayRefElementPtr(array, i));
        EXPECT_EQ("element " + std::to_string(i), ToStdString(element));
    }
    arrayHandle.Release();
}

TEST(ScriptingGCHandle, AcquireAndReleaseRecords)
{
    ScriptingGCHandle handle;
    handle.Acquire(nullptr, GCHANDLE_WEAK);
    EXPECT_EQ(kScriptingGCHandleNone, handle.GetHandle());
    EXPECT_EQ(GCHANDLE_WEAK, handle.GetWeakness());
    EXPECT_EQ(nullptr, handle.Resolve());
    handle.Release();
    EXPECT_EQ(GCHANDLE_INVALID, handle.GetWeakness());

    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("held"));
    handle.AcquireStrong(object);
    EXPECT_NE(kScriptingGCHandleNone, handle.GetHandle());
    EXPECT_EQ(object, handle.GetCachedTarget());
    ScriptingGCCollect();
    // Strong handles pin: the cached address stays valid across collections.
    EXPECT_EQ(object, ScriptingGCHandleGetTarget(handle.GetHandle()));
    handle.Release();

    handle.Acquire(object, GCHANDLE_WEAK);
    EXPECT_EQ(nullptr, handle.GetCachedTarget());
    EXPECT_EQ(object, handle.Resolve());
    handle.Release();
    EXPECT_EQ(kScriptingGCHandleNone, handle.GetHandle());
}

// Acquiring a record that holds a handle does not free that handle: its owner releases first.
TEST(ScriptingGCHandle, AcquireKeepsTheHandleTheRecordHeld)
{
    ScriptingObjectPtr first = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("first"));
    ScriptingObjectPtr second = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("second"));
    ScriptingGCHandle handle;
    handle.AcquireStrong(first);
    const ScriptingGCHandleValue held = handle.GetHandle();
    handle.AcquireStrong(second);
    EXPECT_NE(held, handle.GetHandle());
    EXPECT_EQ(second, handle.Resolve());
    ScriptingGCCollect();
    EXPECT_EQ(first, ScriptingGCHandleGetTarget(held));

    // The same with nothing to hold: the record says none, the held handle lives on.
    const ScriptingGCHandleValue heldSecond = handle.GetHandle();
    handle.Acquire(nullptr, GCHANDLE_STRONG);
    EXPECT_EQ(kScriptingGCHandleNone, handle.GetHandle());
    EXPECT_EQ(GCHANDLE_STRONG, handle.GetWeakness());
    EXPECT_EQ(nullptr, handle.Resolve());
    EXPECT_EQ(second, ScriptingGCHandleGetTarget(heldSecond));
    ScriptingGCHandleFree(held);
    ScriptingGCHandleFree(heldSecond);
    handle.Release();
}

TEST(ScriptingClass, QueriesOnCorlibAndFixtureClasses)
{
    ScriptingClassPtr listDefinition = CorlibClass("System.Collections.Generic", "List`1");
    ScriptingClassPtr vector3 = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Vector3");
    ScriptingClassPtr transform = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Transform");
    ScriptingClassPtr object = FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Object");
    ScriptingClassPtr shape = FixtureClass("Shape");
    ScriptingClassPtr shapeInterface = FixtureClass("IShape");
    ASSERT_TRUE(listDefinition && vector3 && transform && object && shape && shapeInterface);

    EXPECT_STREQ("List`1", ScriptingClassGetName(listDefinition));
    EXPECT_STREQ("KestuEngine", ScriptingClassGetNamespace(transform));
    EXPECT_STREQ("KestuEngine.CoreModule", ScriptingClassGetAssemblyName(transform));
    EXPECT_STREQ("mscorlib", ScriptingClassGetAssemblyName(listDefinition));
    EXPECT_TRUE(ScriptingClassIsGeneric(listDefinition));
    EXPECT_FALSE(ScriptingClassIsGeneric(transform));
    EXPECT_TRUE(ScriptingClassIsCorlibList(listDefinition));
    EXPECT_FALSE(ScriptingClassIsCorlibList(transform));
    EXPECT_EQ(nullptr, ScriptingListGetItemsField(transform));

    EXPECT_TRUE(ScriptingClassIsSubclassOf(transform, object));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(transform, transform));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(shapeInterface, CorlibClass("System", "Object")));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(shape, shapeInterface));
    EXPECT_FALSE(ScriptingClassHasParent(shape, shapeInterface));
    EXPECT_FALSE(ScriptingClassIsSubclassOf(object, transform));
    EXPECT_TRUE(ScriptingClassIsAbstract(shape));
    EXPECT_TRUE(ScriptingClassIsInterface(shapeInterface));
    EXPECT_FALSE(ScriptingClassIsInterface(shape));
    EXPECT_TRUE(ScriptingClassIsValueType(vector3));
    EXPECT_TRUE(ScriptingClassIsEnum(CorlibClass("System", "DayOfWeek")));
    EXPECT_EQ(nullptr, ScriptingClassGetEnumBaseType(vector3));
    EXPECT_EQ(ScriptingClassFromSystemType(ScriptingClassGetSystemType(transform)), transform);
    EXPECT_EQ(nullptr, ScriptingClassGetSystemType(nullptr));
    EXPECT_EQ(nullptr, ScriptingClassFromSystemType(nullptr));
    EXPECT_EQ(object, ScriptingClassGetParent(ScriptingClassGetParent(transform)));
    EXPECT_EQ(32, ScriptingClassGetInstanceSize(CorlibClass("System", "Guid")));
}

TEST(ScriptingClass, ValueSizeByElementType)
{
    struct Case
    {
        const char* nameSpace;
        const char* name;
        uint32_t size;
    } cases[] = {
        {"System", "Void", 0}, {"System", "Boolean", 1}, {"System", "Byte", 1}, {"System", "Char", 2},
        {"System", "Int16", 2}, {"System", "Int32", 4}, {"System", "Single", 4}, {"System", "Int64", 8},
        {"System", "Double", 8}, {"System", "String", 8}, {"System", "Object", 8}, {"System", "IntPtr", 8},
        {"System", "DayOfWeek", 4}, {"System", "Guid", 16}, {"System", "Decimal", 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, ScriptingClassValueSize(CorlibClass(c.nameSpace, c.name)));
    }
    EXPECT_EQ(12u, ScriptingClassValueSize(FindScriptingClass("KestuEngine.CoreModule.dll", "KestuEngine", "Vector3")));
    EXPECT_EQ(8u, ScriptingClassValueSize(FixtureClass("Big"))); // an enum over long
}

TEST(ScriptingClass, GenericInstancesOfFieldTypes)
{
    ScriptingClassPtr holder = FixtureClass("WithGenericFields");
    ASSERT_NE(nullptr, holder);
    ScriptingClassPtr pairOfLong = ScriptingClassFromType(ScriptingFieldGetType(ScriptingClassGetFieldFromName(holder, "pair")));
    ScriptingClassPtr listOfInt = ScriptingClassFromType(ScriptingFieldGetType(ScriptingClassGetFieldFromName(holder, "list")));
    ASSERT_TRUE(pairOfLong && listOfInt);

    EXPECT_TRUE(ScriptingClassIsGenericInstance(pairOfLong));
    EXPECT_FALSE(ScriptingClassIsGeneric(pairOfLong));
    EXPECT_FALSE(ScriptingClassIsGenericInstance(FixtureClass("Pair`1")));
    // The instantiation's size: two longs, not the generic definition's.
    EXPECT_EQ(16u, ScriptingClassValueSize(pairOfLong));

    EXPECT_STREQ("List`1", ScriptingClassGetName(listOfInt));
    EXPECT_TRUE(ScriptingClassIsCorlibList(listOfInt));
    ScriptingFieldPtr items = ScriptingListGetItemsField(listOfInt);
    ASSERT_NE(nullptr, items);
    EXPECT_EQ(16, ScriptingFieldGetOffset(items));
    EXPECT_EQ(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items)));
}

// The class of a type: a generic instance gives its generic class, an array its element class;
// the class of the type itself stays the instantiation.
TEST(ScriptingType, ClassOrElementClassOfGenericInstancesAndArrays)
{
    ScriptingClassPtr holder = FixtureClass("WithGenericFields");
    ASSERT_NE(nullptr, holder);
    ScriptingTypePtr pair = ScriptingFieldGetType(ScriptingClassGetFieldFromName(holder, "pair"));
    ScriptingTypePtr list = ScriptingFieldGetType(ScriptingClassGetFieldFromName(holder, "list"));
    ScriptingTypePtr pairs = ScriptingFieldGetType(ScriptingClassGetFieldFromName(holder, "pairs"));
    ASSERT_TRUE(pair && list && pairs);

    EXPECT_EQ(FixtureClass("Pair`1"), ScriptingTypeGetClassOrElementClass(pair));
    EXPECT_EQ(CorlibClass("System.Collections.Generic", "List`1"), ScriptingTypeGetClassOrElementClass(list));
    EXPECT_TRUE(ScriptingClassIsGeneric(ScriptingTypeGetClassOrElementClass(list)));
    EXPECT_TRUE(ScriptingClassIsGenericInstance(ScriptingClassFromType(pair)));
    ScriptingClassPtr element = ScriptingTypeGetClassOrElementClass(pairs);
    ASSERT_NE(nullptr, element);
    EXPECT_TRUE(ScriptingClassIsGenericInstance(element));
    EXPECT_EQ(8u, ScriptingClassValueSize(element));
    EXPECT_EQ(CorlibClass("System", "String"), ScriptingTypeGetClassOrElementClass(ScriptingClassGetType(CorlibClass("System", "String"))));
}

TEST(ScriptingClassGetMethod, FirstDeclaredMatchAndArgumentCounts)
{
    ScriptingClassPtr lookup = FixtureClass("Lookup");
    ScriptingClassPtr derived = FixtureClass("DerivedLookup");
    ScriptingClassPtr mostDerived = FixtureClass("MostDerivedLookup");
    ASSERT_TRUE(lookup && derived && mostDerived);

    ScriptingMethodPtr first = ScriptingClassGetMethod(lookup, "Overload", -1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2, ScriptingMethodGetArgumentCount(first)); // declared first
    ScriptingMethodPtr oneParameter = ScriptingClassGetMethod(lookup, "Overload", 1);
    ASSERT_NE(nullptr, oneParameter);
    EXPECT_EQ(1, ScriptingMethodGetArgumentCount(oneParameter));
    EXPECT_EQ(nullptr, ScriptingClassGetMethod(lookup, "Overload", 3));
    EXPECT_EQ(nullptr, ScriptingClassGetMethodByName(nullptr, "Overload"));

    // The generic method definition declared first is skipped.
    ScriptingMethodPtr generic = ScriptingClassGetMethod(lookup, "Generic", -1);
    ASSERT_NE(nullptr, generic);
    EXPECT_EQ(lookup, ScriptingMethodGetClass(generic));

    // A derived declaration hides the base one; base classes are searched after.
    EXPECT_EQ(derived, ScriptingMethodGetClass(ScriptingClassGetMethod(mostDerived, "Overload", -1)));
    EXPECT_EQ(lookup, ScriptingMethodGetClass(ScriptingClassGetMethod(mostDerived, "Declared", -1)));
}

TEST(ScriptingClassFindMethod, SearchFlags)
{
    ScriptingClassPtr lookup = FixtureClass("Lookup");
    ScriptingClassPtr derived = FixtureClass("DerivedLookup");
    ASSERT_TRUE(lookup && derived);

    ScriptingMethodPtr awake = ScriptingClassFindMethod(lookup, "Awake", kScriptingMethodNoParameters);
    ASSERT_NE(nullptr, awake);
    EXPECT_EQ(0, ScriptingMethodGetArgumentCount(awake));
    EXPECT_EQ(1, ScriptingMethodGetArgumentCount(ScriptingClassFindMethod(lookup, "Awake", 0)));
    EXPECT_EQ(nullptr, ScriptingClassFindMethod(lookup, "Shared", kScriptingMethodInstanceOnly));
    EXPECT_NE(nullptr, ScriptingClassFindMethod(lookup, "Shared", kScriptingMethodStaticOnly));
    EXPECT_EQ(nullptr, ScriptingClassFindMethod(lookup, "Awake", kScriptingMethodStaticOnly));
    EXPECT_EQ(nullptr, ScriptingClassFindMethod(derived, "Declared", kScriptingMethodDeclaredOnly));
    EXPECT_NE(nullptr, ScriptingClassFindMethod(derived, "Declared", 0));
    EXPECT_FALSE(ScriptingMethodIsInstance(ScriptingClassFindMethod(lookup, "Shared", 0)));
    EXPECT_TRUE(ScriptingMethodIsInstance(awake));
}

TEST(FindMethodInClassHierarchy, StopsBeforeTheStopClass)
{
    ScriptingClassPtr lookup = FixtureClass("Lookup");
    ScriptingClassPtr derived = FixtureClass("DerivedLookup");
    ScriptingClassPtr mostDerived = FixtureClass("MostDerivedLookup");
    ASSERT_TRUE(lookup && derived && mostDerived);

    EXPECT_EQ(nullptr, FindMethodInClassHierarchy("Own", mostDerived, derived)); // the class only
    EXPECT_NE(nullptr, FindMethodInClassHierarchy("Own", mostDerived, lookup));
    EXPECT_EQ(nullptr, FindMethodInClassHierarchy("Declared", mostDerived, lookup));
    EXPECT_NE(nullptr, FindMethodInClassHierarchy("Declared", mostDerived, nullptr));
    EXPECT_EQ(mostDerived, FirstNonGenericClassInHierarchy(mostDerived, lookup));
}

TEST(ScriptingMethod, ParameterTypesAndOutParameters)
{
    ScriptingMethodPtr makeObject = FixtureMethod("Fixtures", "MakeObject");
    ScriptingMethodPtr twice = FixtureMethod("Fixtures", "Twice");
    ASSERT_TRUE(makeObject && twice);
    ScriptingMethodPtr copyOut = FixtureMethod("Fixtures", "CopyOut");
    ASSERT_NE(nullptr, copyOut);
    EXPECT_TRUE(ScriptingTypeIsByRef(ScriptingMethodGetArgumentType(makeObject, 0)));
    // Out: by reference with attribute bit 2; a plain ref parameter is by reference only.
    EXPECT_TRUE(ScriptingTypeIsOutParameter(ScriptingMethodGetArgumentType(makeObject, 0)));
    EXPECT_FALSE(ScriptingTypeIsOutParameter(ScriptingMethodGetArgumentType(twice, 0)));
    EXPECT_TRUE(ScriptingTypeIsByRef(ScriptingMethodGetArgumentType(copyOut, 0)));
    EXPECT_FALSE(ScriptingTypeIsOutParameter(ScriptingMethodGetArgumentType(copyOut, 0)));
    EXPECT_TRUE(ScriptingTypeIsOutParameter(ScriptingMethodGetArgumentType(copyOut, 1)));
    EXPECT_FALSE(ScriptingTypeIsOutParameter(ScriptingMethodGetReturnType(twice)));
    EXPECT_EQ(kScriptingTypeI4, ScriptingTypeGetKind(ScriptingMethodGetArgumentType(twice, 0)));
    EXPECT_EQ(kScriptingTypeI4, ScriptingTypeGetKind(ScriptingMethodGetReturnType(twice)));
    char* name = ScriptingTypeGetName(ScriptingMethodGetArgumentType(twice, 0));
    EXPECT_STREQ("System.Int32", name);
    ScriptingFree(name);
}

namespace
{
struct AttachRun
{
    bool attachedBefore = true;
    bool attachedInside = false;
    bool attachedAfter = false;
    bool scopeCurrent = false;
    std::string greeting;
};

void* AttachOnEngineThread(void* userData)
{
    AttachRun& run = *static_cast<AttachRun*>(userData);
    run.attachedBefore = ScriptingThreadIsAttached();
    {
        ScriptingThreadScope scope(ScriptingGetDomain());
        run.attachedInside = ScriptingThreadIsAttached();
        run.scopeCurrent = ManagedTempMemScope::GetCurrent() != nullptr;
        ScriptingInvocation invocation(FixtureMethod("Fixtures", "Greet"));
        invocation.Arguments().AddString("thread");
        ScriptingExceptionPtr exception = nullptr;
        run.greeting = ToStdString(invocation.InvokeReturningString(&exception));
    }
    run.attachedAfter = ScriptingThreadIsAttached();
    return nullptr;
}
}

// The thread stays attached after the scope and detaches when it ends; the runtime's shutdown
// at the end of the binary would wait for it otherwise.
TEST(ScriptingThreadScope, AttachesAnEngineThreadThatThenRunsScripts)
{
    AttachRun run;
    Thread thread;
    thread.Run(&AttachOnEngineThread, &run);
    thread.WaitForExit(false);
    EXPECT_FALSE(run.attachedBefore);
    EXPECT_TRUE(run.attachedInside);
    EXPECT_TRUE(run.scopeCurrent);
    EXPECT_EQ("Hello thread", run.greeting);
    EXPECT_TRUE(run.attachedAfter);
    EXPECT_TRUE(ScriptingThreadIsAttached()); // the main thread
}

// A thread that never ends (a platform framework's) detaches itself after its call; it can attach
// and run scripts again; on the main thread detaching does nothing.
TEST(ScriptingThreadScope, AThreadDetachesAndAttachesAgain)
{
    bool attached[4] = {};
    std::string greetings;
    std::thread thread([&] {
        for (int round = 0; round < 2; ++round)
        {
            {
                ScriptingThreadScope scope(ScriptingGetDomain());
                attached[round * 2] = ScriptingThreadIsAttached();
                ScriptingInvocation invocation(FixtureMethod("Fixtures", "Greet"));
                invocation.Arguments().AddString("again");
                ScriptingExceptionPtr exception = nullptr;
                greetings += ToStdString(invocation.InvokeReturningString(&exception));
            }
            ScriptingThreadDetach();
            attached[round * 2 + 1] = ScriptingThreadIsAttached();
        }
    });
    thread.join();
    EXPECT_TRUE(attached[0]);
    EXPECT_FALSE(attached[1]);
    EXPECT_TRUE(attached[2]);
    EXPECT_FALSE(attached[3]);
    EXPECT_EQ("Hello againHello again", greetings);
    ScriptingThreadDetach();
    EXPECT_TRUE(ScriptingThreadIsAttached());
}

TEST(ScriptingObject, CreationWithAndWithoutTheConstructor)
{
    ScriptingClassPtr constructed = FixtureClass("Constructed");
    ScriptingClassPtr throwing = FixtureClass("ThrowingConstructor");
    ASSERT_TRUE(constructed && throwing);
    const int32_t offset = ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(constructed, "value"));
    auto value = [offset](ScriptingObjectPtr object) { return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(object) + offset); };

    LogCollector capture(LogCollector::kQuietConsole);
    ScriptingObjectPtr bare = ScriptingObjectNew(constructed);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(0, value(bare));
    ScriptingObjectInvokeDefaultConstructor(bare);
    EXPECT_EQ(7, value(bare));
    ScriptingObjectInvokeDefaultConstructor(nullptr);
    EXPECT_EQ(7, value(ScriptingObjectNewConstructed(constructed)));

    ScriptingExceptionPtr exception = nullptr;
    EXPECT_NE(nullptr, ScriptingObjectNewAndConstruct(throwing, &exception));
    EXPECT_NE(nullptr, exception);
    EXPECT_TRUE(capture.Entries().empty());

    // A constructor exception is logged with instance ID 0; the object comes back all the same.
    EXPECT_NE(nullptr, ScriptingObjectNewConstructed(throwing));
    const std::vector<LogCollector::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("InvalidOperationException: ctor boom", entries[0].message);
    EXPECT_EQ(0, entries[0].instanceID);
}

// Checked against the standard CRC-32 of the UTF-8 bytes; ASCII takes the no-conversion path.
TEST(ScriptingStringCRC32, MatchesTheCrcOfTheUtf8Form)
{
    EXPECT_EQ(0u, ScriptingStringCRC32(nullptr));
    EXPECT_EQ(0u, ScriptingStringCRC32(ScriptingStringNew("")));
    EXPECT_EQ(0xCBF43926u, ScriptingStringCRC32(ScriptingStringNew("123456789")));
    EXPECT_EQ(0x83B207D1u, ScriptingStringCRC32(ScriptingStringNew("K\xC3\xA9ll\xE2\x82\xAC")));
    // The native text ends at the first NUL, on both paths.
    EXPECT_EQ(0x9E83486Du, ScriptingStringCRC32(ScriptingStringNewLen("ab\0c", 4)));
    EXPECT_EQ(ScriptingStringCRC32(ScriptingStringNew("\xE2\x82\xAC")), ScriptingStringCRC32(ScriptingStringNewLen("\xE2\x82\xAC\0c", 5)));
}
