// 128-bit content hash (SpookyHash V2). Results are stored in serialized data, so they must
// never change: the algorithm follows the published version 2 bit for bit.
#pragma once
#include <cstddef>
#include <cstdint>

// Hashes length bytes. Both seeds are read and replaced by the two 64-bit halves of the hash,
// so consecutive calls with the same two words chain (each call is seeded with the hash so far).
void SpookyHash128(const void* data, size_t length, uint64_t* seed1, uint64_t* seed2);
// The same hash of two byte runs joined (first, then second), without joining them.
void SpookyHash128Joined(const void* first, size_t firstLength, const void* second, size_t secondLength, uint64_t* seed1, uint64_t* seed2);
