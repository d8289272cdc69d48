// Transfer kinds against the copies they stand on:
//   BM_LayoutRead_FloatArray      a 4 MB array of floats through the layout reader (count, then one
//                                 block copy), read from 7168-byte memory blocks as a file's are
//   BM_LayoutRead_ByteArray       the same bytes as an array of UInt8
//   BM_LayoutRead_KeyframeArray   the same bytes as an array of 28-byte keyframes
//   BM_Memcpy_4MB                 memcpy of the same 4 MB into a buffer kept between runs (anchor)
//   BM_TolerantRead_FloatArray    the float array through the tolerant reader's per-array fast path
//   BM_TolerantRead_InOrder       64 int fields read through the stored tree in stored order
//   BM_TolerantRead_Shuffled      the same fields asked for in a shuffled order (anchor of the
//                                 in-order read: each miss walks the siblings again)
// After the run, one "ratio" line per pair (above 1: slower than the anchor).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace
{
constexpr size_t kArrayBytes = 4 << 20;
constexpr uint64_t kFileBlockSize = 7168;
constexpr int kFieldCount = 64;

template<class T>
struct ArrayHolder
{
    dynamic_array<T> values;
    static const char* GetTypeString() { return "ArrayHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(values);
    }
};

// Serialized bytes in blocks of a file's block size.
class MemoryFile
{
public:
    void Assign(const dynamic_array<uint8_t>& bytes)
    {
        m_Bytes.assign(bytes.begin(), bytes.end());
        m_Blocks.clear();
        for (size_t at = 0; at < m_Bytes.size(); at += kFileBlockSize)
            m_Blocks.push_back(m_Bytes.data() + at);
        m_Cacher.reset(new MemoryCacherReadBlocks(m_Blocks.data(), m_Bytes.size(), kFileBlockSize));
    }
    MemoryCacherReadBlocks& Cacher() { return *m_Cacher; }
    uint64_t Size() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Blocks;
    std::unique_ptr<MemoryCacherReadBlocks> m_Cacher;
};

template<class T>
MemoryFile& ArrayFile()
{
    static MemoryFile s_File;
    if (s_File.Size() == 0)
    {
        ArrayHolder<T> holder;
        holder.values.resize_initialized(kArrayBytes / sizeof(T), T());
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
        WriteValueLayout(holder, bytes);
        s_File.Assign(bytes);
    }
    return s_File;
}

const TypeTree& ArrayTree()
{
    static TypeTree s_Tree(MemLabelIdentifier::TypeTree);
    if (s_Tree.GetNodes().size() <= 1)
    {
        ArrayHolder<float> holder;
        TypeTreeBuilder builder(s_Tree);
        builder.Transfer(holder, "Base");
    }
    return s_Tree;
}

template<class T>
void BM_LayoutRead(benchmark::State& state)
{
    MemoryFile& file = ArrayFile<T>();
    ArrayHolder<T> holder;
    for (auto _ : state)
    {
        LayoutBinaryReader reader;
        reader.BeginReading(file.Cacher(), 0, file.Size());
        reader.Transfer(holder, "Base");
        reader.EndReading();
        benchmark::DoNotOptimize(holder.values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArrayBytes));
}

void BM_LayoutRead_FloatArray(benchmark::State& state)
{
    BM_LayoutRead<float>(state);
}
void BM_LayoutRead_ByteArray(benchmark::State& state)
{
    BM_LayoutRead<uint8_t>(state);
}
void BM_LayoutRead_KeyframeArray(benchmark::State& state)
{
    BM_LayoutRead<Keyframe>(state);
}

void BM_Memcpy_4MB(benchmark::State& state)
{
    std::vector<uint8_t> source(kArrayBytes, 1);
    std::vector<uint8_t> destination(kArrayBytes, 0);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kArrayBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArrayBytes));
}

void BM_TolerantRead_FloatArray(benchmark::State& state)
{
    MemoryFile& file = ArrayFile<float>();
    const TypeTree& tree = ArrayTree();
    ArrayHolder<float> holder;
    for (auto _ : state)
    {
        TypeTreeBinaryReader reader(tree.Root());
        reader.BeginReading(file.Cacher(), 0, file.Size());
        reader.Transfer(holder, "Base");
        reader.EndReading();
        benchmark::DoNotOptimize(holder.values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArrayBytes));
}

// kFieldCount int fields "f0" ... asked for in the order given.
struct ManyFields
{
    static std::vector<std::string> s_Names;
    int32_t values[kFieldCount] = {};
    const int* order = nullptr;

    static const char* GetTypeString() { return "ManyFields"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < kFieldCount; ++i)
        {
            const int field = order != nullptr ? order[i] : i;
            transfer.Transfer(values[field], s_Names[size_t(field)].c_str());
        }
    }
};
std::vector<std::string> ManyFields::s_Names;

struct FieldsData
{
    MemoryFile file;
    TypeTree tree{MemLabelIdentifier::TypeTree};
    int inOrder[kFieldCount];
    int shuffled[kFieldCount];
};

FieldsData& Fields()
{
    static FieldsData* s_Data = nullptr;
    if (s_Data == nullptr)
    {
        s_Data = new FieldsData;
        for (int i = 0; i < kFieldCount; ++i)
        {
            std::string name(1, 'f');
            name += std::to_string(i);
            ManyFields::s_Names.push_back(name);
        }
        ManyFields value;
        for (int i = 0; i < kFieldCount; ++i)
        {
            value.values[i] = i * 3;
            s_Data->inOrder[i] = i;
            s_Data->shuffled[i] = i;
        }
        std::shuffle(s_Data->shuffled, s_Data->shuffled + kFieldCount, std::mt19937(1234));
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
        WriteValueLayout(value, bytes);
        s_Data->file.Assign(bytes);
        TypeTreeBuilder builder(s_Data->tree);
        builder.Transfer(value, "Base");
    }
    return *s_Data;
}

void TolerantFields(benchmark::State& state, bool shuffled)
{
    FieldsData& data = Fields();
    ManyFields value;
    value.order = shuffled ? data.shuffled : data.inOrder;
    for (auto _ : state)
    {
        TypeTreeBinaryReader reader(data.tree.Root());
        reader.BeginReading(data.file.Cacher(), 0, data.file.Size());
        reader.Transfer(value, "Base");
        reader.EndReading();
        benchmark::DoNotOptimize(value.values);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFieldCount);
}

void BM_TolerantRead_InOrder(benchmark::State& state)
{
    TolerantFields(state, false);
}
void BM_TolerantRead_Shuffled(benchmark::State& state)
{
    TolerantFields(state, true);
}

BENCHMARK(BM_LayoutRead_FloatArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutRead_ByteArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutRead_KeyframeArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_4MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TolerantRead_FloatArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TolerantRead_InOrder);
BENCHMARK(BM_TolerantRead_Shuffled);

} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_LayoutRead_FloatArray", "BM_Memcpy_4MB");
        reporter.PrintRatio("BM_LayoutRead_ByteArray", "BM_Memcpy_4MB");
        reporter.PrintRatio("BM_LayoutRead_KeyframeArray", "BM_Memcpy_4MB");
        reporter.PrintRatio("BM_TolerantRead_FloatArray", "BM_Memcpy_4MB");
        reporter.PrintRatio("BM_TolerantRead_InOrder", "BM_TolerantRead_Shuffled");
    });
    return Kestu::Bench::FinishBenchmarks();
}
