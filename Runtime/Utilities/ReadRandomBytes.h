// Random bytes from the operating system.
#pragma once
#include <cstddef>

// Reads size bytes from "/dev/urandom" (or, failing that, "/dev/random" without blocking);
// true when all of them were read.
bool ReadRandomBytes(void* buffer, size_t size);
