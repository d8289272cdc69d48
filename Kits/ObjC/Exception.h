// The platform's exception object, thrown as a C++ exception by the kits for platform errors
// (unrecognized selectors, invalid arguments). The uncaught-exception handler (Foundation's
// NSSetUncaughtExceptionHandler) receives the ones that reach an event-dispatch boundary.
#pragma once
#include <exception>
#include <string>
#include <vector>

class NSException : public std::exception
{
public:
    NSException(std::string name, std::string reason);

    const std::string& name() const { return m_Name; }
    const std::string& reason() const { return m_Reason; }
    // The addresses of the throwing stack, symbolised where the loader knows them.
    const std::vector<std::string>& callStackSymbols() const { return m_CallStackSymbols; }
    const char* what() const noexcept override { return m_Reason.c_str(); }

private:
    std::string m_Name;
    std::string m_Reason;
    std::vector<std::string> m_CallStackSymbols;
};

extern const char* const NSInvalidArgumentException;
extern const char* const NSInternalInconsistencyException;
