// The TLS layer: one table of C-style operations over Mbed TLS (TlsInterfaceTable), built when
// the module loads and handed to the managed runtime's hook; inside the engine the URL-loading
// transport parses server certificates with it.
//
// Every operation takes an error state. An operation given a state that is not OK does nothing
// and answers its failure value (null, 0, the invalid handle 1, or all ones for verification
// results), so a caller can chain calls and check the state once. The first error raised is
// kept. Nothing here logs.
//
// Handles: keys, certificate lists and certificates are 64-bit references, 1 being the invalid
// one; a certificate of a list is the list's node. Objects are used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

struct TlsErrorState
{
    uint32_t magic;
    uint32_t code;
    // The underlying library's error, or 0.
    int64_t raw;
};
static_assert(sizeof(TlsErrorState) == 16, "the error state is a 16-byte record");

constexpr uint32_t kTlsErrorStateMagic = 0x06CBFAC7;

enum TlsErrorCode : uint32_t
{
    kTlsErrorOK = 0,
    kTlsErrorInvalidArgument = 1,
    kTlsErrorInvalidFormat = 2,
    kTlsErrorInvalidPassword = 3,
    kTlsErrorInvalidState = 4,
    kTlsErrorBufferTooSmall = 5,
    kTlsErrorInternal = 7,
    kTlsErrorRandomSource = 9,
    kTlsErrorStreamClosed = 10,
    kTlsErrorWouldBlock = 0x100001,
    kTlsErrorVerifyCallbackFailed = 0x100004,
};

// Verification result flags; 0 means trusted.
enum : uint32_t
{
    kTlsVerifyExpired = 0x1,
    kTlsVerifyRevoked = 0x2,
    kTlsVerifyNameMismatch = 0x4,
    kTlsVerifyNotTrusted = 0x8,
    kTlsVerifyOther = 0x08000000,
    kTlsVerifyNotVerified = 0x80000000,
    kTlsVerifyFailed = 0xFFFFFFFF,
};

typedef uint64_t TlsKeyRef;
typedef uint64_t TlsX509Ref;
typedef uint64_t TlsX509ListRef;
constexpr uint64_t kTlsInvalidHandle = 1;

// The Mbed TLS records behind the handles.
struct mbedtls_pk_context;
struct mbedtls_x509_crt;
typedef mbedtls_pk_context TlsKey;
typedef mbedtls_x509_crt TlsX509List;
struct TlsContext;

// 0 = TLS 1.0, 1 = TLS 1.1, 2 = TLS 1.2; 3 answers "not ready or another version".
enum : uint32_t
{
    kTlsProtocolTLS10 = 0,
    kTlsProtocolTLS11 = 1,
    kTlsProtocolTLS12 = 2,
    kTlsProtocolUnknown = 3,
};

struct TlsProtocolRange
{
    uint32_t lowest;
    uint32_t highest;
};

// Read and write take (user data, buffer, size, state) and answer a byte count; raising
// kTlsErrorWouldBlock in the state asks to be called again later.
typedef size_t (*TlsReadCallback)(void* userData, uint8_t* buffer, size_t size, TlsErrorState* state);
typedef size_t (*TlsWriteCallback)(void* userData, const uint8_t* data, size_t size, TlsErrorState* state);

struct TlsCallbacks
{
    TlsReadCallback read;
    TlsWriteCallback write;
    void* userData;
};

// Judges one certificate of a chain under explicit verification: answers its result flags.
typedef uint32_t (*TlsX509VerifyCallback)(void* userData, TlsX509Ref certificate, uint32_t flags, TlsErrorState* state);
// Judges the peer's chain for a context: answers the result flags.
typedef uint32_t (*TlsContextVerifyCallback)(void* userData, TlsX509ListRef chain, TlsErrorState* state);
// Chooses a certificate chain and key: both left at 1 for none. The names of acceptable
// authorities are not passed (always null and 0).
typedef void (*TlsContextCertificateCallback)(void* userData, TlsContext* context, const char* name, size_t nameLength,
    const void* acceptableAuthorities, size_t acceptableAuthorityCount, TlsX509ListRef* chainOut, TlsKeyRef* keyOut, TlsErrorState* state);
typedef void (*TlsContextTraceCallback)(void* userData, TlsContext* context, const char* text, size_t length);

TlsErrorState TlsErrorStateCreate();
void TlsErrorStateRaise(TlsErrorState* state, uint32_t code);
// Raises the code with the library error, unless an error was raised before.
void TlsErrorStateRaiseRaw(TlsErrorState* state, uint32_t code, int64_t raw);
bool TlsErrorStateIsOK(const TlsErrorState* state);

TlsKeyRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state);
TlsKey* TlsKeyParseDer(const uint8_t* bytes, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state);
TlsKey* TlsKeyParsePem(const char* text, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state);
void TlsKeyFree(TlsKey* key);
// The password a key parse uses when it is given none: the module's setting, a GUID text fixed
// when the engine is built.
const char* TlsGetDefaultKeyPassword();

size_t TlsX509ExportDer(TlsX509Ref certificate, uint8_t* buffer, size_t size, TlsErrorState* state);
TlsX509ListRef TlsX509ListGetRef(TlsX509List* list, TlsErrorState* state);
TlsX509Ref TlsX509ListGetX509(TlsX509ListRef list, size_t index, TlsErrorState* state);
TlsX509List* TlsX509ListCreate(TlsErrorState* state);
void TlsX509ListAppend(TlsX509List* list, TlsX509Ref certificate, TlsErrorState* state);
void TlsX509ListAppendDer(TlsX509List* list, const uint8_t* bytes, size_t length, TlsErrorState* state);
size_t TlsX509ListAppendPem(TlsX509List* list, const char* text, size_t length, TlsErrorState* state);
void TlsX509ListFree(TlsX509List* list);
// A new list holding the one DER certificate, or null.
TlsX509List* TlsX509ListParse(const uint8_t* bytes, size_t length, TlsErrorState* state);
// Decodes the first PEM block of the text into the output and answers the decoded size (with a
// null output, the size needed). The block's label, cut to 32 characters, goes to labelOut
// (33 bytes) when given.
size_t TlsPemFindBlock(uint8_t* output, size_t outputSize, const char* text, size_t textLength, char* labelOut, TlsErrorState* state);

// A name length of all ones (kTlsNoNameCheck) checks no name.
constexpr size_t kTlsNoNameCheck = ~size_t(0);
// With the system's trust store; the platform layer implements it.
uint32_t TlsX509VerifyWithSystemTrust(TlsX509ListRef chain, const char* commonName, size_t nameLength, TlsX509VerifyCallback callback,
    void* userData, TlsErrorState* state);
uint32_t TlsX509VerifyExplicit(TlsX509ListRef chain, TlsX509ListRef trustedCAs, const char* commonName, size_t nameLength,
    TlsX509VerifyCallback callback, void* userData, TlsErrorState* state);
// The library's verification flags as result flags.
uint32_t TlsConvertVerifyFlags(uint32_t libraryFlags);

TlsContext* TlsContextCreateServer(TlsProtocolRange range, const TlsCallbacks* callbacks, TlsX509ListRef certificateChain, TlsKeyRef key,
    TlsErrorState* state);
TlsContext* TlsContextCreateClient(TlsProtocolRange range, const TlsCallbacks* callbacks, const char* commonName, size_t nameLength,
    TlsErrorState* state);
void TlsContextRequireClientAuth(TlsContext* context, TlsX509ListRef clientCAs, TlsErrorState* state);
void TlsContextSetCertificateCallback(TlsContext* context, TlsContextCertificateCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetTraceCallback(TlsContext* context, TlsContextTraceCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetVerifyCallback(TlsContext* context, TlsContextVerifyCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state);
uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* state);
uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* state);
uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* state);
size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t size, TlsErrorState* state);
size_t TlsContextWrite(TlsContext* context, const uint8_t* data, size_t size, TlsErrorState* state);
int32_t TlsContextNotifyClose(TlsContext* context, TlsErrorState* state);
void TlsContextFree(TlsContext* context);
void TlsRandomBytes(uint8_t* buffer, size_t size, TlsErrorState* state);

constexpr uint32_t kTlsNoCipherSuite = 0xFFFFFF;

// The table, in this order (33 words).
struct TlsInterfaceTable
{
    uint64_t invalidHandle;
    TlsProtocolRange defaultRange;
    decltype(&TlsErrorStateCreate) errorStateCreate;
    decltype(&TlsErrorStateRaise) errorStateRaise;
    decltype(&TlsKeyGetRef) keyGetRef;
    decltype(&TlsKeyParseDer) keyParseDer;
    decltype(&TlsKeyParsePem) keyParsePem;
    decltype(&TlsKeyFree) keyFree;
    decltype(&TlsX509ExportDer) x509ExportDer;
    decltype(&TlsX509ListGetRef) x509ListGetRef;
    decltype(&TlsX509ListGetX509) x509ListGetX509;
    decltype(&TlsX509ListCreate) x509ListCreate;
    decltype(&TlsX509ListAppend) x509ListAppend;
    decltype(&TlsX509ListAppendDer) x509ListAppendDer;
    decltype(&TlsX509ListAppendPem) x509ListAppendPem;
    decltype(&TlsX509ListFree) x509ListFree;
    decltype(&TlsX509VerifyWithSystemTrust) x509VerifyWithSystemTrust;
    decltype(&TlsX509VerifyExplicit) x509VerifyExplicit;
    decltype(&TlsContextCreateServer) contextCreateServer;
    decltype(&TlsContextCreateClient) contextCreateClient;
    decltype(&TlsContextRequireClientAuth) contextRequireClientAuth;
    decltype(&TlsContextSetCertificateCallback) contextSetCertificateCallback;
    decltype(&TlsContextSetTraceCallback) contextSetTraceCallback;
    decltype(&TlsContextSetVerifyCallback) contextSetVerifyCallback;
    decltype(&TlsContextSetCipherSuites) contextSetCipherSuites;
    decltype(&TlsContextGetCipherSuite) contextGetCipherSuite;
    decltype(&TlsContextGetProtocol) contextGetProtocol;
    decltype(&TlsContextProcessHandshake) contextProcessHandshake;
    decltype(&TlsContextRead) contextRead;
    decltype(&TlsContextWrite) contextWrite;
    decltype(&TlsContextNotifyClose) contextNotifyClose;
    decltype(&TlsContextFree) contextFree;
    decltype(&TlsRandomBytes) randomBytes;
};
static_assert(sizeof(TlsInterfaceTable) == 33 * 8, "the table is 33 words");

// Built once, on first request, in static storage.
const TlsInterfaceTable* GetTlsInterfaceTable();
