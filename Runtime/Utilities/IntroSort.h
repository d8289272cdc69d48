// The engine's introsort, for sorts whose order must not depend on the library: insertion sort
// for ranges of 31 items or fewer, a median-of-three pivot, the smaller side recursed into, and
// heap sort once the depth budget (the item count, three quarters of it at each level) runs out.
// The partition scans are bounded, so an order that is not strictly consistent still stays
// inside the range.
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>

constexpr size_t kIntroSortInsertionLimit = 31;

template<class T, class Less>
void IntroSortInsertion(T* items, size_t count, Less& less)
{
    for (size_t i = 1; i < count; ++i)
    {
        T value = items[i];
        size_t j = i;
        for (; j > 0 && less(value, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = value;
    }
}

template<class T, class Less>
void IntroSortRange(T* items, size_t count, size_t budget, Less& less)
{
    while (count > kIntroSortInsertionLimit)
    {
        if (budget == 0)
        {
            std::make_heap(items, items + count, less);
            std::sort_heap(items, items + count, less);
            return;
        }
        budget = budget / 2 + budget / 4;
        // Median of the first, middle and last item into the first slot as the pivot.
        T* a = items;
        T* b = items + count / 2;
        T* c = items + count - 1;
        T* median;
        if (less(*a, *b))
            median = less(*b, *c) ? b : (less(*a, *c) ? c : a);
        else
            median = less(*a, *c) ? a : (less(*b, *c) ? c : b);
        std::swap(items[0], *median);
        const T pivot = items[0];
        size_t left = 1;
        size_t right = count;
        for (;;)
        {
            while (left < count - 1 && less(items[left], pivot))
                ++left;
            --right;
            while (right > 0 && less(pivot, items[right]))
                --right;
            if (left >= right)
                break;
            std::swap(items[left], items[right]);
            ++left;
        }
        // Everything before right is not above the pivot, everything after it not below.
        std::swap(items[0], items[right]);
        const size_t leftCount = right;
        const size_t rightCount = count - right - 1;
        if (leftCount < rightCount)
        {
            IntroSortRange(items, leftCount, budget, less);
            items += right + 1;
            count = rightCount;
        }
        else
        {
            IntroSortRange(items + right + 1, rightCount, budget, less);
            count = leftCount;
        }
    }
    IntroSortInsertion(items, count, less);
}

template<class T, class Less>
void IntroSort(T* items, size_t count, Less less)
{
    if (items == nullptr || count < 2)
        return;
    IntroSortRange(items, count, count, less);
}
