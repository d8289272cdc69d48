// A set of ints kept in a standard vector, ascending and without duplicates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Inserts value at its sorted position unless present. Returns its position and whether it
// was inserted.
std::pair<size_t, bool> SortedIntVectorInsert(std::vector<int32_t>& set, int32_t value);
