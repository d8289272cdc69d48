// The allocator record every LZMA SDK call gets (decoder here, encoder in the archive tools).
// The SDK reports a failed allocation as an error, so a request the heap cannot serve fails the
// operation instead of ending the process.
#pragma once
#include <lzma/Types.h>

extern ISzAlloc g_LzmaAllocator;
