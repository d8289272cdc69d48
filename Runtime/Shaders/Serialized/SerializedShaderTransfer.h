// How the records of a shader's parsed form use the transfer kinds, shared by all of them:
// - a byte stored field kept in a 32-bit member is sign-extended when read;
// - a vector pads after itself (in type trees the padding sits on its "Array" node); a record
//   that pads once more after it calls Align itself;
// - a map is stored as a "map" of "pair" elements and read through a temporary of pairs, of
//   which the first of equal keys wins (the caller's insertion).
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace SerializedShaderDetail
{
template<class TransferFunction>
void TransferSignedByte(TransferFunction& transfer, int32_t& member, const char* name)
{
    int8_t stored = static_cast<int8_t>(member);
    transfer.Transfer(stored, name);
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        member = stored;
}

// The element type name of a container's "data" node.
template<class Container>
void DescribeVector(TypeTreeBuilder& builder, Container& data, const char* name, const char* typeName)
{
    typedef typename SerializeArrayType<Container>::Element Element;
    builder.BeginTransfer(name, typeName, &data, kNoTransferMetaFlags);
    builder.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
    Element element = Element();
    builder.Transfer(element, "data");
    builder.EndArrayTransfer();
    builder.Align();
    builder.EndTransfer();
}

template<class TransferFunction, class Container>
void TransferVector(TransferFunction& transfer, Container& data, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        DescribeVector(transfer, data, name, "vector");
    else
    {
        transfer.Transfer(data, name);
        transfer.Align();
    }
}

// A "map" field through its pairs. False when a reader found no such field (the map then
// keeps what it holds).
template<class TransferFunction, class Pair>
bool TransferMapPairs(TransferFunction& transfer, dynamic_array<Pair>& pairs, const char* name)
{
    transfer.TransferWithTypeString(pairs, name, "map");
    return !transfer.IsReading() || transfer.DidReadLastProperty();
}

// Pairs read from data, ordered by key with the first of equal keys kept.
template<class Pair>
void OrderPairsFirstKeyWins(dynamic_array<Pair>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
    Pair* last = std::unique(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return !(a.first < b.first) && !(b.first < a.first); });
    pairs.erase(last, pairs.end());
}
} // namespace SerializedShaderDetail
