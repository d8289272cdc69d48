// Arbitrary bytes as PEM text and as DER: the block finder, the list's PEM and DER appends and
// the key parse answer a result or an error state, never crash or read out of bounds. A block's
// decoded size asked for first never exceeds what the decode then writes into that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Modules/TLS/TLSInterface.h"
#include "Runtime/Testing/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    TlsErrorState state = TlsErrorStateCreate();
    char label[33];
    const size_t needed = TlsPemFindBlock(nullptr, 0, text, size, label, &state);
    if (state.code == kTlsErrorOK)
    {
        std::vector<uint8_t> block(needed);
        const size_t decoded = TlsPemFindBlock(block.data(), block.size(), text, size, nullptr, &state);
        if (state.code != kTlsErrorOK || decoded > needed)
            abort();
    }

    state = TlsErrorStateCreate();
    TlsX509List* list = TlsX509ListCreate(&state);
    const size_t appended = TlsX509ListAppendPem(list, text, size, &state);
    state = TlsErrorStateCreate();
    TlsX509ListAppendDer(list, data, size, &state);
    const size_t count = appended + (state.code == kTlsErrorOK ? 1 : 0);
    TlsErrorState getState = TlsErrorStateCreate();
    for (size_t i = 0; i < count; ++i)
    {
        const TlsX509Ref certificate = TlsX509ListGetX509(reinterpret_cast<TlsX509ListRef>(list), i, &getState);
        if (certificate == kTlsInvalidHandle || TlsX509ExportDer(certificate, nullptr, 0, &getState) == 0)
            abort();
    }
    TlsX509ListFree(list);

    state = TlsErrorStateCreate();
    TlsKeyFree(TlsKeyParsePem(text, size, nullptr, 0, &state));
    state = TlsErrorStateCreate();
    TlsKeyFree(TlsKeyParseDer(data, size, nullptr, 0, &state));
    return 0;
}
