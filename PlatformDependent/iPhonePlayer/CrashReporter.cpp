// The store of the managed exception that is about to end the process, kept for the crash
// report of the next run.
#include <cstdlib>
#include <cstring>
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"

namespace
{
bool s_HasManagedException = false;
char* s_ManagedExceptionType = nullptr;
char* s_ManagedExceptionMessage = nullptr;
char* s_ManagedExceptionStackTrace = nullptr;

void Replace(char*& slot, const char* text)
{
    free(slot);
    slot = strdup(text != nullptr ? text : "");
}
}

void StoreManagedExceptionInfo(const char* type, const char* message, const char* stackTrace)
{
    Replace(s_ManagedExceptionType, type);
    Replace(s_ManagedExceptionMessage, message);
    Replace(s_ManagedExceptionStackTrace, stackTrace);
    s_HasManagedException = true;
}

bool GetStoredManagedExceptionInfo(const char*& type, const char*& message, const char*& stackTrace)
{
    type = s_ManagedExceptionType;
    message = s_ManagedExceptionMessage;
    stackTrace = s_ManagedExceptionStackTrace;
    return s_HasManagedException;
}
