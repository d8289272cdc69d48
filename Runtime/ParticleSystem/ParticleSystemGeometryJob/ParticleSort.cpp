#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSort.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Math/FastSVD3x3.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"

namespace
{
uint32_t KeyBits(const ParticleSortEntry& entry)
{
    uint32_t bits;
    std::memcpy(&bits, &entry.key, sizeof(bits));
    return bits;
}

// Whether a goes before b.
template<bool kDescending>
bool Before(const ParticleSortEntry& a, const ParticleSortEntry& b)
{
    return kDescending ? KeyBits(a) > KeyBits(b) : KeyBits(a) < KeyBits(b);
}

template<bool kDescending>
void InsertionSort(ParticleSortEntry* first, ParticleSortEntry* last)
{
    for (ParticleSortEntry* i = first + 1; i < last; ++i)
    {
        const ParticleSortEntry value = *i;
        ParticleSortEntry* j = i;
        for (; j > first && Before<kDescending>(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}

template<bool kDescending>
void SiftDown(ParticleSortEntry* heap, size_t root, size_t size)
{
    for (;;)
    {
        size_t child = root * 2 + 1;
        if (child >= size)
            return;
        if (child + 1 < size && Before<kDescending>(heap[child], heap[child + 1]))
            ++child;
        if (!Before<kDescending>(heap[root], heap[child]))
            return;
        std::swap(heap[root], heap[child]);
        root = child;
    }
}

template<bool kDescending>
void HeapSort(ParticleSortEntry* first, size_t count)
{
    for (size_t i = count / 2; i-- > 0;)
        SiftDown<kDescending>(first, i, count);
    for (size_t end = count; end-- > 1;)
    {
        std::swap(first[0], first[end]);
        SiftDown<kDescending>(first, 0, end);
    }
}

// The position of the median of three by the sort's order.
template<bool kDescending>
ParticleSortEntry* MedianOfThree(ParticleSortEntry* a, ParticleSortEntry* b, ParticleSortEntry* c)
{
    if (Before<kDescending>(*a, *b))
    {
        if (Before<kDescending>(*b, *c))
            return b;
        return Before<kDescending>(*a, *c) ? c : a;
    }
    if (Before<kDescending>(*a, *c))
        return a;
    return Before<kDescending>(*b, *c) ? c : b;
}

template<bool kDescending>
void IntroSort(ParticleSortEntry* first, size_t count, size_t budget)
{
    while (count > 31)
    {
        if (budget == 0)
        {
            HeapSort<kDescending>(first, count);
            return;
        }
        budget = budget / 2 + budget / 4;
        ParticleSortEntry* last = first + count - 1;
        ParticleSortEntry* middle = first + count / 2;
        ParticleSortEntry* pivot;
        if (count > 64)
        {
            const size_t eighth = count / 8;
            pivot = MedianOfThree<kDescending>(MedianOfThree<kDescending>(first, first + eighth, first + 2 * eighth),
                MedianOfThree<kDescending>(middle - eighth, middle, middle + eighth), MedianOfThree<kDescending>(last - 2 * eighth, last - eighth, last));
        }
        else
            pivot = MedianOfThree<kDescending>(first, middle, last);
        std::swap(*pivot, *last);
        // Lomuto partition around the pivot kept at the end.
        ParticleSortEntry* store = first;
        for (ParticleSortEntry* i = first; i < last; ++i)
            if (Before<kDescending>(*i, *last))
                std::swap(*i, *store++);
        std::swap(*store, *last);
        const size_t left = size_t(store - first);
        const size_t right = count - left - 1;
        // The smaller side is recursed, the larger one loops: the stack stays logarithmic.
        if (left < right)
        {
            IntroSort<kDescending>(first, left, budget);
            first = store + 1;
            count = right;
        }
        else
        {
            IntroSort<kDescending>(store + 1, right, budget);
            count = left;
        }
    }
    if (count > 1)
        InsertionSort<kDescending>(first, first + count);
}

Vector3f Column3(const Matrix4x4f& m, int c)
{
    return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}
} // namespace

void IntroSortByKeyDescending(ParticleSortEntry* entries, size_t count)
{
    IntroSort<true>(entries, count, count);
}

void IntroSortByKeyAscending(ParticleSortEntry* entries, size_t count)
{
    IntroSort<false>(entries, count, count);
}

void SortParticles(const ParticleRenderParams& params, const ParticleSystemParticles& particles, size_t count, uint16_t sortMode,
    ParticleSortEntry* order)
{
    if (sortMode == kParticleSortNone || count == 0 || order == nullptr)
        return;
    if (sortMode == kParticleSortDistance)
    {
        // The camera in simulation space: C = M^-1 (-T), M and T the simulation-to-view transform.
        Matrix4x4f viewAxes = params.viewMatrix;
        viewAxes.Get(0, 3) = viewAxes.Get(1, 3) = viewAxes.Get(2, 3) = 0.0f;
        Matrix4x4f M;
        MultiplyMatrices4x4f(viewAxes, params.simulationToWorld, M);
        const Vector3f T = Column3(params.viewMatrix, 3) + Column3(M, 3);
        const Vector4f axes[3] = {Vector4f(M.Get(0, 0), M.Get(1, 0), M.Get(2, 0), 0.0f), Vector4f(M.Get(0, 1), M.Get(1, 1), M.Get(2, 1), 0.0f),
            Vector4f(M.Get(0, 2), M.Get(1, 2), M.Get(2, 2), 0.0f)};
        Vector4f inverse[3];
        InvertMatrix3x3WithSVDFallback(axes, inverse);
        const Vector3f C = -(Vector3f(inverse[0].x, inverse[0].y, inverse[0].z) * T.x + Vector3f(inverse[1].x, inverse[1].y, inverse[1].z) * T.y +
            Vector3f(inverse[2].x, inverse[2].y, inverse[2].z) * T.z);
        if ((params.renderFlags & kParticleRenderOrthographic) != 0)
        {
            // The view's depth axis in simulation space: the key is the near plane plus the view z.
            Vector3f D(M.Get(2, 0), M.Get(2, 1), M.Get(2, 2));
            const float squared = Dot(D, D);
            D = squared > 1e-30f ? D / std::sqrt(squared) : Vector3f(0.0f, 0.0f, 1.0f);
            const float offset = params.nearPlane - Dot(D, C);
            for (size_t i = 0; i < count; ++i)
            {
                const Vector3f p(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
                order[i] = {uint32_t(i), std::min(offset + Dot(D, p), -1e-6f)};
            }
        }
        else
            for (size_t i = 0; i < count; ++i)
            {
                const Vector3f d = Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]) - C;
                order[i] = {uint32_t(i), -Dot(d, d)};
            }
        IntroSortByKeyDescending(order, count);
    }
    else
    {
        // The remaining lifetime; dead particles (age 100 and more) count as 0.
        for (size_t i = 0; i < count; ++i)
            order[i] = {uint32_t(i), std::max(100.0f - particles.agePercent[i], 0.0f) / particles.invStartLifetime[i]};
        if (sortMode == kParticleSortOldestOnTop)
            IntroSortByKeyDescending(order, count);
        else
            IntroSortByKeyAscending(order, count);
    }
    for (size_t i = count; (i & 3) != 0; ++i)
        order[i] = order[count - 1];
}
