// TLS client and server contexts over the caller's read and write callbacks. The library trusts
// nothing itself (its CA chain is the shared empty list); every verification decision is the
// verify hook's: the context's verify callback, or the system's trust store.
#include <mbedtls/debug.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/ssl.h>
#include <cstring>
#include <new>
#include "Modules/TLS/TLSShared.h"
#include "Runtime/Allocator/TempAllocScope.h"

struct TlsContext
{
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config config;
    mbedtls_x509_crt ownChain;
    mbedtls_pk_context ownKey;
    mbedtls_x509_crt clientCAs;
    TlsCallbacks callbacks;
    char* commonName;
    size_t nameLength;
    TlsContextCertificateCallback certificateCallback;
    void* certificateUserData;
    uint32_t verifyResult;
    TlsContextVerifyCallback verifyCallback;
    void* verifyUserData;
    TlsContextTraceCallback traceCallback;
    void* traceUserData;
    TlsErrorState readState;
    TlsErrorState writeState;
    bool handshakeDone;
    bool closed;
    mbedtls_x509_crt* peerCertificate;
    int* cipherSuites;
    bool server;
    // The client certificate callback runs once per handshake.
    bool askedForClientCertificate;
};

namespace
{
constexpr size_t kServerKeyBufferSize = 5679;

bool IsWouldBlock(int status)
{
    return status == MBEDTLS_ERR_SSL_WANT_READ || status == MBEDTLS_ERR_SSL_WANT_WRITE;
}

int SendWrapper(void* userData, const unsigned char* data, size_t size)
{
    TlsContext& context = *static_cast<TlsContext*>(userData);
    context.writeState = TlsErrorStateCreate();
    const size_t written = context.callbacks.write(context.callbacks.userData, data, size, &context.writeState);
    if (context.writeState.code == kTlsErrorWouldBlock)
        return MBEDTLS_ERR_SSL_WANT_WRITE;
    if (!TlsErrorStateIsOK(&context.writeState) || written > size)
        return -1;
    return int(written);
}

int ReceiveWrapper(void* userData, unsigned char* buffer, size_t size)
{
    TlsContext& context = *static_cast<TlsContext*>(userData);
    context.readState = TlsErrorStateCreate();
    const size_t read = context.callbacks.read(context.callbacks.userData, buffer, size, &context.readState);
    if (context.readState.code == kTlsErrorWouldBlock)
        return MBEDTLS_ERR_SSL_WANT_READ;
    if (!TlsErrorStateIsOK(&context.readState) || read > size)
        return -1;
    return int(read);
}

int VerifyHook(void* userData, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
{
    if (depth != 0)
    {
        *flags = 0;
        return 0;
    }
    TlsContext& context = *static_cast<TlsContext*>(userData);
    context.peerCertificate = certificate;
    TlsErrorState state = TlsErrorStateCreate();
    uint32_t result = context.verifyCallback != nullptr
        ? context.verifyCallback(context.verifyUserData, TlsToRef(certificate), &state)
        : TlsX509VerifyWithSystemTrust(TlsToRef(certificate), context.commonName, context.nameLength, nullptr, nullptr, &state);
    if (!TlsErrorStateIsOK(&state))
        result = kTlsVerifyFailed;
    context.verifyResult = result;
    *flags = result != 0 ? MBEDTLS_X509_BADCERT_OTHER : 0;
    return TlsErrorStateIsOK(&state) ? 0 : MBEDTLS_ERR_X509_FATAL_ERROR;
}

int ServerNameHook(void* userData, mbedtls_ssl_context* ssl, const unsigned char* name, size_t length)
{
    TlsContext& context = *static_cast<TlsContext*>(userData);
    TlsX509ListRef chain = kTlsInvalidHandle;
    TlsKeyRef key = kTlsInvalidHandle;
    TlsErrorState state = TlsErrorStateCreate();
    context.certificateCallback(context.certificateUserData, &context, reinterpret_cast<const char*>(name), length, nullptr, 0, &chain, &key, &state);
    if (chain == kTlsInvalidHandle || key == kTlsInvalidHandle || !TlsErrorStateIsOK(&state))
        return -1;
    return mbedtls_ssl_set_hs_own_cert(ssl, TlsFromRef<mbedtls_x509_crt>(chain), TlsFromRef<mbedtls_pk_context>(key));
}

void DebugHook(void* userData, int, const char*, int, const char* text)
{
    TlsContext& context = *static_cast<TlsContext*>(userData);
    if (context.traceCallback != nullptr)
        context.traceCallback(context.traceUserData, &context, text, std::strlen(text));
}

TlsContext* CreateContext(TlsProtocolRange range, const TlsCallbacks* callbacks, bool server, TlsErrorState* state)
{
    if (range.highest < range.lowest || callbacks == nullptr || callbacks->read == nullptr || callbacks->write == nullptr)
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    TlsSharedRandom* random = GetTlsSharedRandom();
    if (random == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorRandomSource);
        return nullptr;
    }
    void* memory = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Secure, sizeof(TlsContext), 8);
    std::memset(memory, 0, sizeof(TlsContext));
    TlsContext* context = new (memory) TlsContext;
    mbedtls_ssl_init(&context->ssl);
    mbedtls_ssl_config_init(&context->config);
    mbedtls_x509_crt_init(&context->ownChain);
    mbedtls_pk_init(&context->ownKey);
    mbedtls_x509_crt_init(&context->clientCAs);
    context->callbacks = *callbacks;
    context->nameLength = kTlsNoNameCheck;
    context->verifyResult = kTlsVerifyNotVerified;
    context->readState = TlsErrorStateCreate();
    context->writeState = TlsErrorStateCreate();
    context->server = server;

    mbedtls_ssl_config& config = context->config;
    if (const int status = mbedtls_ssl_config_defaults(&config, server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
            MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
        status != 0)
    {
        TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
        TlsContextFree(context);
        return nullptr;
    }
    mbedtls_ssl_conf_rng(&config, mbedtls_ctr_drbg_random, &random->drbg);
    // A value out of range leaves a minimum above the maximum, so such a context never connects.
    if (range.lowest > kTlsProtocolTLS12)
    {
        TlsErrorStateRaiseRaw(state, kTlsErrorInvalidArgument, range.lowest);
        mbedtls_ssl_conf_min_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    }
    else
        mbedtls_ssl_conf_min_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, int(range.lowest + 1));
    if (range.highest > kTlsProtocolTLS12)
    {
        TlsErrorStateRaiseRaw(state, kTlsErrorInvalidArgument, range.highest);
        mbedtls_ssl_conf_max_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_0);
    }
    else
        mbedtls_ssl_conf_max_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, int(range.highest + 1));
    mbedtls_ssl_conf_ca_chain(&config, &random->emptyList, nullptr);
    mbedtls_ssl_conf_verify(&config, &VerifyHook, context);
    if (const int status = mbedtls_ssl_setup(&context->ssl, &config); status != 0)
    {
        TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
        TlsContextFree(context);
        return nullptr;
    }
    mbedtls_ssl_set_bio(&context->ssl, context, &SendWrapper, &ReceiveWrapper, nullptr);
    return context;
}

// Raises 4 before the handshake is done and 10 once closed.
bool IsContextReady(const TlsContext* context, TlsErrorState* state)
{
    if (!context->handshakeDone)
        TlsErrorStateRaise(state, kTlsErrorInvalidState);
    else if (context->closed)
        TlsErrorStateRaise(state, kTlsErrorStreamClosed);
    return context->handshakeDone && !context->closed;
}

// What a read, write or close answered, as the caller sees it.
size_t MapTransferResult(TlsContext* context, int status, TlsErrorState* state)
{
    if (status >= 0)
        return size_t(status);
    if (status == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
    {
        context->closed = true;
        TlsErrorStateRaise(state, kTlsErrorStreamClosed);
    }
    else if (IsWouldBlock(status))
        TlsErrorStateRaise(state, kTlsErrorWouldBlock);
    else
        TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
    return 0;
}

// The client certificate the server asked for, from the certificate callback.
void ChooseClientCertificate(TlsContext& context, TlsErrorState* state)
{
    context.askedForClientCertificate = true;
    TlsX509ListRef chain = kTlsInvalidHandle;
    TlsKeyRef key = kTlsInvalidHandle;
    context.certificateCallback(context.certificateUserData, &context, context.commonName, context.commonName != nullptr ? context.nameLength : 0,
        nullptr, 0, &chain, &key, state);
    const bool none = chain == kTlsInvalidHandle && key == kTlsInvalidHandle;
    const bool both = chain != kTlsInvalidHandle && key != kTlsInvalidHandle;
    if (TlsErrorStateIsOK(state) && none)
        return;
    if (TlsErrorStateIsOK(state) && both)
    {
        // A client sends the certificate of its configuration (the library's per-handshake
        // choice is a server's); the configuration is this context's own.
        if (const int status = mbedtls_ssl_conf_own_cert(&context.config, TlsFromRef<mbedtls_x509_crt>(chain), TlsFromRef<mbedtls_pk_context>(key));
            status != 0)
            TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
        return;
    }
    context.verifyResult = kTlsVerifyFailed;
    if (state != nullptr)
        state->code = kTlsErrorInternal;
}
}

TlsContext* TlsContextCreateClient(TlsProtocolRange range, const TlsCallbacks* callbacks, const char* commonName, size_t nameLength,
    TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    if (commonName == nullptr || nameLength == kTlsNoNameCheck)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsErrorState creation = TlsErrorStateCreate();
    TlsContext* context = CreateContext(range, callbacks, false, &creation);
    if (context == nullptr)
    {
        *state = creation;
        return nullptr;
    }
    context->commonName = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::Secure, nameLength + 1));
    std::memcpy(context->commonName, commonName, nameLength);
    context->commonName[nameLength] = 0;
    context->nameLength = nameLength;
    if (const int status = mbedtls_ssl_set_hostname(&context->ssl, context->commonName); status != 0)
    {
        TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
        TlsContextFree(context);
        return nullptr;
    }
    // Servers may ask a client to negotiate again (for a client certificate, say); the secure
    // renegotiation extension is always used.
    mbedtls_ssl_conf_renegotiation(&context->config, MBEDTLS_SSL_RENEGOTIATION_ENABLED);
    // An out-of-range protocol value still answers the context; the caller sees the error.
    *state = creation;
    return context;
}

TlsContext* TlsContextCreateServer(TlsProtocolRange range, const TlsCallbacks* callbacks, TlsX509ListRef certificateChain, TlsKeyRef keyRef,
    TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    const mbedtls_x509_crt* chain = TlsFromRef<const mbedtls_x509_crt>(certificateChain);
    mbedtls_pk_context* key = TlsFromRef<mbedtls_pk_context>(keyRef);
    if (!TlsNodeHoldsCertificate(chain) || key == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsContext* context = CreateContext(range, callbacks, true, state);
    if (context == nullptr)
        return nullptr;
    for (const mbedtls_x509_crt* node = chain; TlsNodeHoldsCertificate(node); node = node->next)
    {
        if (const int status = mbedtls_x509_crt_parse_der(&context->ownChain, node->raw.p, node->raw.len); status != 0)
            TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
    }
    {
        KESTU_ALLOC_TEMP(der, unsigned char, kServerKeyBufferSize);
        const int length = mbedtls_pk_write_key_der(key, der, kServerKeyBufferSize);
        if (length <= 0)
            TlsErrorStateRaiseRaw(state, kTlsErrorInternal, length);
        else if (const int status = mbedtls_pk_parse_key(&context->ownKey, der + kServerKeyBufferSize - length, size_t(length), nullptr, 0); status != 0)
            TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
        mbedtls_platform_zeroize(der, kServerKeyBufferSize);
    }
    if (TlsErrorStateIsOK(state))
    {
        if (const int status = mbedtls_ssl_conf_own_cert(&context->config, &context->ownChain, &context->ownKey); status != 0)
            TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
    }
    if (!TlsErrorStateIsOK(state))
    {
        TlsContextFree(context);
        return nullptr;
    }
    return context;
}

void TlsContextRequireClientAuth(TlsContext* context, TlsX509ListRef clientCAs, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    const mbedtls_x509_crt* list = TlsFromRef<const mbedtls_x509_crt>(clientCAs);
    if (context == nullptr || !context->server || list == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    for (const mbedtls_x509_crt* node = list; TlsNodeHoldsCertificate(node); node = node->next)
    {
        if (const int status = mbedtls_x509_crt_parse_der(&context->clientCAs, node->raw.p, node->raw.len); status != 0)
            TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
    }
    // The list names the acceptable authorities in the certificate request; the verify hook, not
    // the library, decides (optional mode).
    mbedtls_ssl_conf_ca_chain(&context->config, &context->clientCAs, nullptr);
    mbedtls_ssl_conf_authmode(&context->config, MBEDTLS_SSL_VERIFY_OPTIONAL);
}

void TlsContextSetCertificateCallback(TlsContext* context, TlsContextCertificateCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    if (context == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    context->certificateCallback = callback;
    context->certificateUserData = userData;
    if (context->server)
        mbedtls_ssl_conf_sni(&context->config, callback != nullptr ? &ServerNameHook : nullptr, context);
}

void TlsContextSetTraceCallback(TlsContext* context, TlsContextTraceCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    if (context == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    context->traceCallback = callback;
    context->traceUserData = userData;
    mbedtls_debug_set_threshold(4);
    mbedtls_ssl_conf_dbg(&context->config, &DebugHook, context);
}

void TlsContextSetVerifyCallback(TlsContext* context, TlsContextVerifyCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    if (context == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    context->verifyCallback = callback;
    context->verifyUserData = userData;
}

void TlsContextSetCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    if (context == nullptr || suites == nullptr || count == 0 || count > (~size_t(0)) / sizeof(int) - 1)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (suites[i] == kTlsNoCipherSuite)
        {
            TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
            return;
        }
    }
    int* copy = static_cast<int*>(KESTU_MALLOC(MemLabelIdentifier::Secure, (count + 1) * sizeof(int)));
    for (size_t i = 0; i < count; ++i)
        copy[i] = int(suites[i]);
    copy[count] = 0;
    mbedtls_ssl_conf_ciphersuites(&context->config, copy);
    KESTU_FREE(MemLabelIdentifier::Secure, context->cipherSuites);
    context->cipherSuites = copy;
}

uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsNoCipherSuite;
    if (context == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsNoCipherSuite;
    }
    if (!IsContextReady(context, state))
        return kTlsNoCipherSuite;
    const char* name = mbedtls_ssl_get_ciphersuite(&context->ssl);
    const int suite = name != nullptr ? mbedtls_ssl_get_ciphersuite_id(name) : 0;
    return suite > 0 ? uint32_t(suite) : kTlsNoCipherSuite;
}

uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsProtocolUnknown;
    if (context == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsProtocolUnknown;
    }
    if (!IsContextReady(context, state) || context->ssl.major_ver != MBEDTLS_SSL_MAJOR_VERSION_3)
        return kTlsProtocolUnknown;
    switch (context->ssl.minor_ver)
    {
        case MBEDTLS_SSL_MINOR_VERSION_1: return kTlsProtocolTLS10;
        case MBEDTLS_SSL_MINOR_VERSION_2: return kTlsProtocolTLS11;
        case MBEDTLS_SSL_MINOR_VERSION_3: return kTlsProtocolTLS12;
        default: return kTlsProtocolUnknown;
    }
}

uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsVerifyFailed;
    if (context == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsVerifyFailed;
    }
    if (context->handshakeDone)
        return context->verifyResult;
    while (TlsErrorStateIsOK(state))
    {
        if (context->ssl.state == MBEDTLS_SSL_HANDSHAKE_OVER)
        {
            context->handshakeDone = true;
            return context->verifyResult;
        }
        if (!context->server && context->ssl.state == MBEDTLS_SSL_CLIENT_CERTIFICATE && context->certificateCallback != nullptr &&
            context->ssl.client_auth != 0 && !context->askedForClientCertificate)
        {
            ChooseClientCertificate(*context, state);
            if (!TlsErrorStateIsOK(state))
                break;
        }
        const int status = mbedtls_ssl_handshake_step(&context->ssl);
        if (status != 0)
        {
            if (IsWouldBlock(status))
                TlsErrorStateRaise(state, kTlsErrorWouldBlock);
            else
                TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
        }
    }
    return context->verifyResult;
}

size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t size, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return 0;
    if (context == nullptr || buffer == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    if (!IsContextReady(context, state) || size == 0)
        return 0;
    // Only what this call's reads raise reaches the caller.
    context->readState = TlsErrorStateCreate();
    const int status = mbedtls_ssl_read(&context->ssl, buffer, size);
    *state = context->readState;
    return MapTransferResult(context, status, state);
}

size_t TlsContextWrite(TlsContext* context, const uint8_t* data, size_t size, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return 0;
    if (context == nullptr || data == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    if (!IsContextReady(context, state) || size == 0)
        return 0;
    context->writeState = TlsErrorStateCreate();
    const int status = mbedtls_ssl_write(&context->ssl, data, size);
    *state = context->writeState;
    return MapTransferResult(context, status, state);
}

int32_t TlsContextNotifyClose(TlsContext* context, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return 0;
    if (context == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    if (!IsContextReady(context, state))
        return 0;
    const int status = mbedtls_ssl_close_notify(&context->ssl);
    if (status >= 0)
        context->closed = true;
    else if (IsWouldBlock(status))
        TlsErrorStateRaise(state, kTlsErrorWouldBlock);
    else
        TlsErrorStateRaiseRaw(state, kTlsErrorInternal, status);
    return status;
}

void TlsContextFree(TlsContext* context)
{
    if (context == nullptr)
        return;
    mbedtls_ssl_free(&context->ssl);
    mbedtls_ssl_config_free(&context->config);
    mbedtls_pk_free(&context->ownKey);
    mbedtls_x509_crt_free(&context->ownChain);
    mbedtls_x509_crt_free(&context->clientCAs);
    if (context->commonName != nullptr)
    {
        mbedtls_platform_zeroize(context->commonName, context->nameLength);
        KESTU_FREE(MemLabelIdentifier::Secure, context->commonName);
    }
    KESTU_FREE(MemLabelIdentifier::Secure, context->cipherSuites);
    context->~TlsContext();
    KESTU_FREE(MemLabelIdentifier::Secure, context);
}
