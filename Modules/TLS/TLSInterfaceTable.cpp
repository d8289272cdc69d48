#include "Modules/TLS/TLSInterface.h"

const TlsInterfaceTable* GetTlsInterfaceTable()
{
    static const TlsInterfaceTable s_Table = {
        kTlsInvalidHandle,
        TlsProtocolRange{kTlsProtocolTLS10, kTlsProtocolTLS12},
        &TlsErrorStateCreate,
        &TlsErrorStateRaise,
        &TlsKeyGetRef,
        &TlsKeyParseDer,
        &TlsKeyParsePem,
        &TlsKeyFree,
        &TlsX509ExportDer,
        &TlsX509ListGetRef,
        &TlsX509ListGetX509,
        &TlsX509ListCreate,
        &TlsX509ListAppend,
        &TlsX509ListAppendDer,
        &TlsX509ListAppendPem,
        &TlsX509ListFree,
        &TlsX509VerifyWithSystemTrust,
        &TlsX509VerifyExplicit,
        &TlsContextCreateServer,
        &TlsContextCreateClient,
        &TlsContextRequireClientAuth,
        &TlsContextSetCertificateCallback,
        &TlsContextSetTraceCallback,
        &TlsContextSetVerifyCallback,
        &TlsContextSetCipherSuites,
        &TlsContextGetCipherSuite,
        &TlsContextGetProtocol,
        &TlsContextProcessHandshake,
        &TlsContextRead,
        &TlsContextWrite,
        &TlsContextNotifyClose,
        &TlsContextFree,
        &TlsRandomBytes,
    };
    return &s_Table;
}
