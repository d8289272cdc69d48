// The two flag words of the transfer framework: the meta flags that every transferred field
// carries (and that type trees store per node), and the flags of the transfer object itself. A
// kind acts on the bits it knows and passes every other bit through unchanged.
#pragma once
#include <cstdint>

// Plain constants rather than enumerators, so that they combine with other flag words without
// enum-conversion warnings.

// Per-field flags. A kind ORs a field's flags with those of the fields enclosing it, so a bit
// given to a field acts on everything inside that field too.
typedef uint32_t TransferMetaFlags;

constexpr uint32_t kNoTransferMetaFlags = 0;
// Colour channels, gradient and curve fields, the inner "Array" of a string; recorded in
// type trees, never acted on.
constexpr uint32_t MetaHiddenField = 0x1;
// Reference collection follows this reference.
constexpr uint32_t MetaStrongReference = 0x40;
// One-byte values that stand for booleans: text forms write and read true and false.
constexpr uint32_t MetaBooleanByte = 0x100;
// The type-tree builder gives such nodes index -1 when its flags carry kTransferUnindexedNoIndex.
constexpr uint32_t MetaUnindexed = 0x1000;
// After this field the stream position is rounded up to a multiple of 4.
constexpr uint32_t MetaAlign = 0x4000;
// Some descendant carries MetaAlign: the node's stored size cannot be found by multiplication.
constexpr uint32_t MetaChildAligned = 0x8000;
// A field that text forms leave out when the transfer flags carry kTransferOmitOptionalFields.
constexpr uint32_t MetaOmittable = 0x80000;
// Set by small value types (vectors, quaternions, colours); recorded, never acted on.
constexpr uint32_t MetaCompactValue = 0x200000;
// The two id fields of an object reference (with MetaHiddenField); recorded only.
constexpr uint32_t MetaReferenceIdentifier = 0x800000;
// 8-byte integers in text forms: 16 hex digits over the bytes in memory order.
constexpr uint32_t MetaHexText64 = 0x1000000;

// Flags of a transfer object.
typedef uint32_t TransferFlags;

constexpr uint32_t kNoTransferFlags = 0;
// Object references travel as persistent identifiers (file and path) instead of instance IDs.
constexpr uint32_t kTransferPersistentReferences = 0x1;

// Bit 0 of the transfer's flags clear: the transfer writes no persistent references (one
// instance per transfer kind, each reading its own transfer's flags).
template<class TransferFunction>
inline bool TransferFlagBit0Clear(const TransferFunction& transfer)
{
    return (transfer.GetFlags() & kTransferPersistentReferences) == 0;
}
// Text forms leave out the fields that carry MetaOmittable.
constexpr uint32_t kTransferOmitOptionalFields = 0x2;
// The type-tree builder gives nodes with MetaUnindexed index -1.
constexpr uint32_t kTransferUnindexedNoIndex = 0x20;
// A copy is being read and remapped (cloning).
constexpr uint32_t kTransferCloneRemapRead = 0x80;
// The object is read from a serialized file.
constexpr uint32_t kTransferReadFromFile = 0x100;
// The stored byte order differs from the machine's: multi-byte values are swapped after reading.
constexpr uint32_t kTransferSwapEndianess = 0x200;
// The running layout is built to be compared with a file's stored tree.
constexpr uint32_t kTransferCompareStoredTree = 0x2000;
// The transfer copies objects (cloning, the JSON utility); a component's reference visit
// then skips its owning game object.
constexpr uint32_t kTransferObjectCopy = 0x4000;
// Set for every object read from a serialized file (with kTransferReadFromFile).
constexpr uint32_t kTransferLoadingThread = 0x800000;
// The file is one of the built-in resource files.
constexpr uint32_t kTransferBuiltinResources = 0x1000000;
// The copy of a clone is being read.
constexpr uint32_t kTransferCloneReadCopy = 0x10000000;
