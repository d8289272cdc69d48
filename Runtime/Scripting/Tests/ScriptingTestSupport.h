// Shared helpers of the scripting tests: fixture lookups.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Testing/LogCollector.h"

// A class of the fixtures assembly "KestuTests.Scripting.dll", namespace "KestuTests".
ScriptingClassPtr FixtureClass(const char* name);
ScriptingMethodPtr FixtureMethod(const char* className, const char* methodName, int32_t argumentCount = -1);
std::string ToStdString(ScriptingStringPtr string);
