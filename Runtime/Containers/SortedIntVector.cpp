#include "Runtime/Containers/SortedIntVector.h"
#include <algorithm>

std::pair<size_t, bool> SortedIntVectorInsert(std::vector<int32_t>& set, int32_t value)
{
    const std::vector<int32_t>::iterator it = std::lower_bound(set.begin(), set.end(), value);
    const size_t position = static_cast<size_t>(it - set.begin());
    if (it != set.end() && *it == value)
        return std::make_pair(position, false);
    set.insert(it, value);
    return std::make_pair(position, true);
}
