// Shared by the iOS layer's tests: a simulator of its own for each test (the kits' fixture:
// home and bundle folders, removed afterwards), file helpers and console capture.
#pragma once
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace platformtest
{
using foundationtest::SimulatorScope;
using foundationtest::SimulatorTest;
using foundationtest::WriteWholeFile;

// Console lines printed while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Lines().clear();
        SetConsoleHook(&Capture);
    }
    ~ConsoleCapture() { SetConsoleHook(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }

private:
    static bool Capture(int, const char* format, va_list arguments)
    {
        char text[2048];
        vsnprintf(text, sizeof(text), format, arguments);
        Lines().push_back(text);
        return false;
    }
};

// The int answer of a static probe method of the binary's managed fixture (namespace
// KestuTests), or -100 when there is no such method.
inline int CallFixtureProbe(const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethod("KestuTests.iPhonePlayer.dll", "KestuTests", className, methodName);
    if (method == nullptr)
        return -100;
    ScriptingInvocation invocation(method);
    ScriptingExceptionPtr exception = nullptr;
    return invocation.InvokeReturningInt(&exception);
}
}
