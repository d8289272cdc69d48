// Keys, certificate lists, PEM blocks and DER export.
#include <mbedtls/base64.h>
#include <mbedtls/platform_util.h>
#include <cstring>
#include "Modules/TLS/TLSShared.h"
#include "Runtime/Allocator/TempAllocScope.h"

namespace
{
const char kPemBeginMarker[] = "-----BEGIN ";
const char kPemEndMarker[] = "-----END ";
constexpr size_t kMaxPemLabelLength = 32;

const char* FindPemText(const char* text, size_t length, const char* what, size_t whatLength)
{
    return static_cast<const char*>(memmem(text, length, what, whatLength));
}

bool IsPemSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}
}

TlsKeyRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsInvalidHandle;
    if (key == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsInvalidHandle;
    }
    return TlsToRef(key);
}

TlsKey* TlsKeyParseDer(const uint8_t* bytes, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    if (bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    if (password == nullptr || passwordLength == 0)
    {
        password = reinterpret_cast<const uint8_t*>(TlsGetDefaultKeyPassword());
        passwordLength = std::strlen(TlsGetDefaultKeyPassword());
    }
    auto* key = static_cast<TlsKey*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Secure, sizeof(TlsKey), 16));
    mbedtls_pk_init(key);
    const int status = mbedtls_pk_parse_key(key, bytes, length, password, passwordLength);
    if (status != 0)
    {
        TlsKeyFree(key);
        const bool wrongPassword = status == MBEDTLS_ERR_PK_PASSWORD_MISMATCH || status == MBEDTLS_ERR_PK_PASSWORD_REQUIRED;
        TlsErrorStateRaiseRaw(state, wrongPassword ? kTlsErrorInvalidPassword : kTlsErrorInvalidFormat, status);
        return nullptr;
    }
    return key;
}

TlsKey* TlsKeyParsePem(const char* text, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    if (text == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    // Decoded bytes never outnumber the text's characters, whatever size the decoder asks for.
    KESTU_ALLOC_TEMP(der, uint8_t, length);
    const size_t size = TlsPemFindBlock(der, length, text, length, nullptr, state);
    TlsKey* key = TlsErrorStateIsOK(state) ? TlsKeyParseDer(der, size, password, passwordLength, state) : nullptr;
    mbedtls_platform_zeroize(der, size);
    return key;
}

void TlsKeyFree(TlsKey* key)
{
    if (key == nullptr)
        return;
    mbedtls_pk_free(key);
    KESTU_FREE(MemLabelIdentifier::Secure, key);
}

size_t TlsPemFindBlock(uint8_t* output, size_t outputSize, const char* text, size_t textLength, char* labelOut, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return 0;
    if (text == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    const char* begin = FindPemText(text, textLength, kPemBeginMarker, sizeof(kPemBeginMarker) - 1);
    const char* end = FindPemText(text, textLength, kPemEndMarker, sizeof(kPemEndMarker) - 1);
    if (begin == nullptr || end == nullptr || end < begin + sizeof(kPemBeginMarker) - 1)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
        return 0;
    }
    const char* label = begin + sizeof(kPemBeginMarker) - 1;
    const char* labelEnd = label;
    while (labelEnd < end && *labelEnd != '-')
        ++labelEnd;
    if (labelOut != nullptr)
    {
        const size_t labelLength = size_t(labelEnd - label) < kMaxPemLabelLength ? size_t(labelEnd - label) : kMaxPemLabelLength;
        std::memcpy(labelOut, label, labelLength);
        labelOut[labelLength] = 0;
    }
    const char* body = labelEnd;
    while (body < end && (*body == '-' || IsPemSpace(*body)))
        ++body;
    if (body == end)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
        return 0;
    }
    const char* bodyEnd = static_cast<const char*>(std::memchr(body, 0, size_t(end - body)));
    const size_t bodyLength = size_t((bodyEnd != nullptr ? bodyEnd : end) - body);
    if (bodyLength < 4)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
        return 0;
    }
    size_t written = 0;
    const int status = mbedtls_base64_decode(output, output != nullptr ? outputSize : 0, &written, reinterpret_cast<const unsigned char*>(body), bodyLength);
    if (status == 0)
        return written;
    if (status == MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL)
    {
        if (output == nullptr)
            return written;
        TlsErrorStateRaiseRaw(state, kTlsErrorBufferTooSmall, status);
        return 0;
    }
    TlsErrorStateRaiseRaw(state, status == MBEDTLS_ERR_BASE64_INVALID_CHARACTER ? kTlsErrorInvalidFormat : kTlsErrorInternal, status);
    return 0;
}

size_t TlsX509ExportDer(TlsX509Ref certificate, uint8_t* buffer, size_t size, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return 0;
    const mbedtls_x509_crt* node = TlsFromRef<const mbedtls_x509_crt>(certificate);
    if (!TlsNodeHoldsCertificate(node))
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    if (buffer == nullptr)
        return node->raw.len;
    if (size < node->raw.len)
    {
        TlsErrorStateRaise(state, kTlsErrorBufferTooSmall);
        return 0;
    }
    std::memcpy(buffer, node->raw.p, node->raw.len);
    return node->raw.len;
}

TlsX509ListRef TlsX509ListGetRef(TlsX509List* list, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsInvalidHandle;
    if (list == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsInvalidHandle;
    }
    return TlsToRef(list);
}

TlsX509Ref TlsX509ListGetX509(TlsX509ListRef listRef, size_t index, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return kTlsInvalidHandle;
    mbedtls_x509_crt* node = TlsFromRef<mbedtls_x509_crt>(listRef);
    if (node == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsInvalidHandle;
    }
    for (size_t i = 0; i < index && node != nullptr; ++i)
        node = node->next;
    return TlsNodeHoldsCertificate(node) ? TlsToRef(node) : kTlsInvalidHandle;
}

TlsX509List* TlsX509ListCreate(TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return nullptr;
    auto* list = static_cast<TlsX509List*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Secure, sizeof(TlsX509List), 16));
    std::memset(list, 0, sizeof(TlsX509List));
    mbedtls_x509_crt_init(list);
    return list;
}

void TlsX509ListAppendDer(TlsX509List* list, const uint8_t* bytes, size_t length, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    if (list == nullptr || bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    if (const int status = mbedtls_x509_crt_parse_der(list, bytes, length); status != 0)
        TlsErrorStateRaiseRaw(state, kTlsErrorInvalidFormat, status);
}

void TlsX509ListAppend(TlsX509List* list, TlsX509Ref certificate, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return;
    const mbedtls_x509_crt* node = TlsFromRef<const mbedtls_x509_crt>(certificate);
    if (list == nullptr || !TlsNodeHoldsCertificate(node))
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    TlsX509ListAppendDer(list, node->raw.p, node->raw.len, state);
}

size_t TlsX509ListAppendPem(TlsX509List* list, const char* text, size_t length, TlsErrorState* state)
{
    if (!TlsErrorStateIsOK(state))
        return 0;
    if (list == nullptr || text == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    // One scratch buffer for every block: no block decodes to more bytes than the text holds.
    KESTU_ALLOC_TEMP(der, uint8_t, length);
    size_t appended = 0;
    const char* end = text + length;
    for (const char* block = FindPemText(text, length, kPemBeginMarker, sizeof(kPemBeginMarker) - 1); block != nullptr;
         block = FindPemText(block + 1, size_t(end - block - 1), kPemBeginMarker, sizeof(kPemBeginMarker) - 1))
    {
        TlsErrorState blockState = TlsErrorStateCreate();
        const size_t size = TlsPemFindBlock(der, length, block, size_t(end - block), nullptr, &blockState);
        if (TlsErrorStateIsOK(&blockState))
            TlsX509ListAppendDer(list, der, size, &blockState);
        if (TlsErrorStateIsOK(&blockState))
            ++appended;
        else
            *state = blockState;
    }
    if (appended > 0)
        return appended;
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsPemSpace(text[i]))
        {
            TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
            break;
        }
    }
    return 0;
}

void TlsX509ListFree(TlsX509List* list)
{
    if (list == nullptr)
        return;
    mbedtls_x509_crt_free(list);
    KESTU_FREE(MemLabelIdentifier::Secure, list);
}

TlsX509List* TlsX509ListParse(const uint8_t* bytes, size_t length, TlsErrorState* state)
{
    TlsX509List* list = TlsX509ListCreate(state);
    if (list == nullptr)
        return nullptr;
    TlsX509ListAppendDer(list, bytes, length, state);
    if (!TlsErrorStateIsOK(state))
    {
        TlsX509ListFree(list);
        TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
        return nullptr;
    }
    return list;
}
