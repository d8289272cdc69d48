// Assertion failures of the platform's code and the shell's. The default handler prints
// "*** Assertion failure in <method>, <file>:<line>" and the description, then aborts; a test
// installs its own handler, which may return so the caller goes on.
#pragma once
#include <string>

class NSAssertionHandler
{
public:
    virtual ~NSAssertionHandler() = default;
    // handleFailureInMethod:object:file:lineNumber:description:
    virtual void handleFailure(const char* method, const void* object, const char* file, int line, const std::string& description);

    static NSAssertionHandler* currentHandler();
    // Null restores the default handler; the handler is kept by address.
    static void setCurrentHandler(NSAssertionHandler* handler);
};

// Reports a failure through the current handler (the description is a printf format).
void NSAssertionFailure(const char* method, const void* object, const char* file, int line, const char* format, ...) __attribute__((format(printf, 5, 6)));
