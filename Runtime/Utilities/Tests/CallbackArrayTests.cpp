#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Records the reports and debugger breaks made while it lives; nothing reaches the console.
class ReportCapture
{
public:
    ReportCapture()
    {
        s_Current = this;
        SetDebugBreakHook(&OnBreak);
        SetConsoleHook(&Silence);
        GlobalCallbacks::Get().logMessage.Register(&OnLog);
    }
    ~ReportCapture()
    {
        GlobalCallbacks::Get().logMessage.Unregister(&OnLog);
        SetConsoleHook(nullptr);
        SetDebugBreakHook(nullptr);
        s_Current = nullptr;
    }

    struct Report { std::string message; int32_t mode; };
    std::vector<Report> reports;
    std::vector<int32_t> breaks;

private:
    static void OnLog(const LogEntry& entry, LogType, bool) { s_Current->reports.push_back({entry.message, entry.mode}); }
    static void OnBreak(int32_t mode) { s_Current->breaks.push_back(mode); }
    static bool Silence(int, const char*, va_list) { return false; }
    static ReportCapture* s_Current;
};
ReportCapture* ReportCapture::s_Current = nullptr;

// Each probe is registered with itself as user data: it records its id and the argument, then
// runs its action on the list under test.
template<typename TArray>
struct Probe
{
    typedef void (*Action)(Probe& self);
    int id;
    std::vector<int>* calls;
    TArray* array;
    Action action;
    Probe* other;
    Probe* other2;

    static void Call(void* userData, int argument)
    {
        Probe& self = *static_cast<Probe*>(userData);
        self.calls->push_back(self.id * 1000 + argument);
        if (self.action != nullptr)
            self.action(self);
    }
    bool Register() { return array->Register(nullptr, &Call, this); }
    void Unregister() { array->Unregister(&Call, this); }
};

std::vector<int>* g_PlainCalls;
void PlainA(int argument) { g_PlainCalls->push_back(-1000 + argument); }
void PlainB(int argument) { g_PlainCalls->push_back(-2000 + argument); }

}

// The fixture takes the list's name inside this namespace, so the suite reads CallbackArray.
namespace callback_array_tests
{
template<typename TArray>
class CallbackArray : public testing::Test
{
protected:
    typedef Probe<TArray> ProbeT;
    ProbeT MakeProbe(int id, typename ProbeT::Action action = nullptr, ProbeT* other = nullptr, ProbeT* other2 = nullptr)
    {
        return ProbeT{id, &calls, &array, action, other, other2};
    }

    TArray array;
    std::vector<int> calls;
};

struct ArrayNames
{
    template<typename T>
    static std::string GetName(int index) { return index == 0 ? "Unlocked" : "ThreadSafe"; }
};
typedef testing::Types<::CallbackArray<int>, ThreadSafeCallbackArray<int> > ArrayTypes;
TYPED_TEST_SUITE(CallbackArray, ArrayTypes, ArrayNames);

TYPED_TEST(CallbackArray, InvokesPlainAndUserDataEntriesInRegistrationOrder)
{
    g_PlainCalls = &this->calls;
    auto first = this->MakeProbe(1);
    auto second = this->MakeProbe(2);
    EXPECT_TRUE(this->array.Register(&PlainA));
    EXPECT_TRUE(first.Register());
    EXPECT_TRUE(this->array.Register(&PlainB));
    EXPECT_TRUE(second.Register());
    EXPECT_EQ(4u, this->array.GetNumRegistered());

    this->array.Invoke(7);
    EXPECT_EQ((std::vector<int>{-993, 1007, -1993, 2007}), this->calls);
}

TYPED_TEST(CallbackArray, FullListRefusesTheEntryAndReportsIt)
{
    ReportCapture capture;
    std::vector<typename TestFixture::ProbeT> probes;
    probes.reserve(kMaxCallback + 1);
    for (int i = 0; i <= kMaxCallback; ++i)
        probes.push_back(this->MakeProbe(i));
    for (int i = 0; i < kMaxCallback; ++i)
        ASSERT_TRUE(probes[i].Register());
    ASSERT_TRUE(capture.reports.empty());

    EXPECT_FALSE(probes[kMaxCallback].Register());
    EXPECT_EQ(128u, this->array.GetNumRegistered());
    ASSERT_EQ(1u, capture.reports.size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", capture.reports[0].message);
    EXPECT_EQ(0x11, capture.reports[0].mode);
    EXPECT_EQ((std::vector<int32_t>{0x11}), capture.breaks);

    this->array.Invoke(0);
    EXPECT_EQ(128u, this->calls.size());
    EXPECT_EQ(127000, this->calls.back());
}

TYPED_TEST(CallbackArray, SelfUnregisterDuringInvokeIsCompactedAfterThePass)
{
    auto first = this->MakeProbe(1);
    auto leaving = this->MakeProbe(2, [](typename TestFixture::ProbeT& self) { self.Unregister(); });
    auto last = this->MakeProbe(3);
    first.Register();
    leaving.Register();
    last.Register();

    this->array.Invoke(0);
    EXPECT_EQ((std::vector<int>{1000, 2000, 3000}), this->calls);
    EXPECT_EQ(2u, this->array.GetNumRegistered());

    this->calls.clear();
    this->array.Invoke(1);
    EXPECT_EQ((std::vector<int>{1001, 3001}), this->calls);
}

TYPED_TEST(CallbackArray, EditsDuringInvokeApplyToTheSamePass)
{
    auto later = this->MakeProbe(3);
    auto added = this->MakeProbe(4);
    // Removes the entry after it and adds a new one: the removed one is skipped, the new one
    // is called after all the others.
    auto editor = this->MakeProbe(1, [](typename TestFixture::ProbeT& self) {
        self.other->Unregister();
        self.other2->Register();
        self.action = nullptr;
    }, &later, &added);
    auto middle = this->MakeProbe(2);
    editor.Register();
    later.Register();
    middle.Register();

    this->array.Invoke(0);
    EXPECT_EQ((std::vector<int>{1000, 2000, 4000}), this->calls);
    EXPECT_EQ(3u, this->array.GetNumRegistered());
}

TYPED_TEST(CallbackArray, UnregisterMatchesFunctionAndUserData)
{
    g_PlainCalls = &this->calls;
    int dataA = 0, dataB = 0;
    this->array.Register(&PlainA, nullptr, &dataA);
    this->array.Register(&PlainB, nullptr, &dataA);
    this->array.Register(&PlainA, nullptr, &dataA);

    this->array.Unregister(&PlainA, &dataB);        // other user data: nothing
    EXPECT_EQ(3u, this->array.GetNumRegistered());
    this->array.Unregister(&PlainA, &dataA);        // the first of the two only
    EXPECT_EQ(2u, this->array.GetNumRegistered());

    this->array.Invoke(0);
    EXPECT_EQ((std::vector<int>{-2000, -1000}), this->calls);
}

TYPED_TEST(CallbackArray, FullListWithAClearedEntryAcceptsOnlyAfterThePass)
{
    ReportCapture capture;
    std::vector<typename TestFixture::ProbeT> probes;
    probes.reserve(kMaxCallback + 1);
    for (int i = 0; i <= kMaxCallback; ++i)
        probes.push_back(this->MakeProbe(i));
    static bool s_RegisteredInPass;
    s_RegisteredInPass = true;
    // Entry 0 leaves and tries to make room for the spare probe in the same pass.
    probes[0].action = [](typename TestFixture::ProbeT& self) {
        self.Unregister();
        s_RegisteredInPass = self.other->Register();
    };
    probes[0].other = &probes[kMaxCallback];
    for (int i = 0; i < kMaxCallback; ++i)
        ASSERT_TRUE(probes[i].Register());

    this->array.Invoke(0);
    EXPECT_FALSE(s_RegisteredInPass);
    ASSERT_EQ(1u, capture.reports.size());
    EXPECT_EQ(127u, this->array.GetNumRegistered());
    EXPECT_TRUE(probes[kMaxCallback].Register());
    EXPECT_EQ(128u, this->array.GetNumRegistered());
}

TYPED_TEST(CallbackArray, NullRegistrationStoresNothing)
{
    EXPECT_FALSE(this->array.Register(nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, this->array.GetNumRegistered());
    this->array.Invoke(0);
    EXPECT_TRUE(this->calls.empty());
}
} // namespace callback_array_tests
