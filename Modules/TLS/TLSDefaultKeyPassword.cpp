// The module's default private-key password: a GUID text fixed by the build
// (KESTU_TLS_DEFAULT_KEY_PASSWORD, Modules/TLS/CMakeLists.txt).
#include "Modules/TLS/TLSInterface.h"

const char* TlsGetDefaultKeyPassword()
{
    return KESTU_TLS_DEFAULT_KEY_PASSWORD;
}
