// libjpeg-turbo's errors as a jump back into the caller instead of the library's exit.
#pragma once
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

// The library version the structures are created with.
constexpr int kJpegLibraryVersion = 62;

struct JpegErrorManager
{
    jpeg_error_mgr standard;
    jmp_buf jump;
};

// Prints the library's message, then jumps to the manager's buffer.
[[noreturn]] void JpegErrorExit(j_common_ptr info);
