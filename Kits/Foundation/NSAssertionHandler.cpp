#include "Kits/Foundation/NSAssertionHandler.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "Kits/Foundation/NSLog.h"

namespace
{
NSAssertionHandler s_DefaultHandler;
std::atomic<NSAssertionHandler*> s_Handler{nullptr};
}

void NSAssertionHandler::handleFailure(const char* method, const void*, const char* file, int line, const std::string& description)
{
    NSLog("*** Assertion failure in %s, %s:%d", method != nullptr ? method : "", file != nullptr ? file : "", line);
    NSLog("%s", description.c_str());
    abort();
}

NSAssertionHandler* NSAssertionHandler::currentHandler()
{
    NSAssertionHandler* handler = s_Handler.load();
    return handler != nullptr ? handler : &s_DefaultHandler;
}

void NSAssertionHandler::setCurrentHandler(NSAssertionHandler* handler)
{
    s_Handler.store(handler);
}

void NSAssertionFailure(const char* method, const void* object, const char* file, int line, const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    NSAssertionHandler::currentHandler()->handleFailure(method, object, file, line, buffer);
}
