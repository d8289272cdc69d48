// Property sheets against the plain forms of the same work, over the same data: finding one of 32
// vectors (anchor: a linear scan of a std::vector of (id, vector) pairs), hashing a 2 KB sheet
// (anchor: raw XXH32 chained over the same three arrays) and sorting 64 pending vectors into a
// dynamic sheet (anchor: std::stable_sort of the same records). After the run, one "ratio" line
// per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <xxhash.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Shaders/DynamicPropertySheet.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr int kVectorCount = 32;
constexpr int kPendingCount = 64;

std::vector<FastPropertyName> InternedNames(const char* prefix, int count)
{
    std::vector<FastPropertyName> names;
    for (int i = 0; i < count; ++i)
        names.push_back(FastPropertyName((prefix + std::to_string(i)).c_str()));
    return names;
}

// The names asked in turn: each of the 32 once per round, in a scattered order.
std::vector<FastPropertyName> AskedOrder(const std::vector<FastPropertyName>& names)
{
    std::vector<FastPropertyName> asked;
    for (size_t i = 0; i < names.size(); ++i)
        asked.push_back(names[(i * 13) % names.size()]);
    return asked;
}

void BM_PropertySheet_FindVector(benchmark::State& state)
{
    const std::vector<FastPropertyName> names = InternedNames("_BenchFind", kVectorCount);
    ShaderPropertySheet sheet;
    for (int i = 0; i < kVectorCount; ++i)
        sheet.SetVector(names[size_t(i)], Vector4f(float(i), 0, 0, 0));
    const std::vector<FastPropertyName> asked = AskedOrder(names);
    size_t at = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sheet.FindVectorValueOffset(asked[at]));
        at = at + 1 == asked.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PropertySheet_FindVector_LinearPairScan(benchmark::State& state)
{
    const std::vector<FastPropertyName> names = InternedNames("_BenchFind", kVectorCount);
    std::vector<std::pair<int, Vector4f>> pairs;
    for (int i = 0; i < kVectorCount; ++i)
        pairs.emplace_back(names[size_t(i)].index, Vector4f(float(i), 0, 0, 0));
    const std::vector<FastPropertyName> asked = AskedOrder(names);
    size_t at = 0;
    for (auto _ : state)
    {
        const int id = asked[at].index;
        const auto found = std::find_if(pairs.begin(), pairs.end(), [id](const std::pair<int, Vector4f>& pair) { return pair.first == id; });
        benchmark::DoNotOptimize(found);
        at = at + 1 == asked.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// About 2 KB of sheet: 120 vectors (1920 value bytes, 960 bytes of names and descriptors).
void FillHashedSheet(ShaderPropertySheet& sheet)
{
    const std::vector<FastPropertyName> names = InternedNames("_BenchHash", 120);
    for (size_t i = 0; i < names.size(); ++i)
        sheet.SetVector(names[i], Vector4f(float(i), 1, 2, 3));
}

void BM_PropertySheet_ComputeHash(benchmark::State& state)
{
    ShaderPropertySheet sheet;
    FillHashedSheet(sheet);
    for (auto _ : state)
    {
        sheet.ComputeHash();
        benchmark::DoNotOptimize(sheet.GetHash());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.GetFlatSize()));
}

void BM_PropertySheet_ComputeHash_RawXXH32(benchmark::State& state)
{
    ShaderPropertySheet sheet;
    FillHashedSheet(sheet);
    const size_t n = size_t(sheet.GetPropertyCount());
    std::vector<int32_t> names(n);
    std::vector<uint32_t> descriptors(n);
    for (size_t i = 0; i < n; ++i)
    {
        names[i] = sheet.GetName(int(i)).index;
        descriptors[i] = sheet.GetDescriptor(int(i));
    }
    const std::vector<uint8_t> values(sheet.GetValueBytes(), sheet.GetValueBytes() + sheet.GetValueByteCount());
    for (auto _ : state)
    {
        const uint32_t layout = XXH32(descriptors.data(), 4 * n, XXH32(names.data(), 4 * n, 0x8F37154Bu));
        benchmark::DoNotOptimize(XXH32(values.data(), values.size(), layout));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.GetFlatSize()));
}

// Both sides refill 64 records (a vector each, kinds as a draw's sheet has them) and sort them in
// by kind, keeping the order of addition within a kind.
const std::vector<FastPropertyName>& PendingNames()
{
    static const std::vector<FastPropertyName> names = InternedNames("_BenchPending", kPendingCount);
    return names;
}

void BM_DynamicPropertySheet_CommitPending(benchmark::State& state)
{
    const std::vector<FastPropertyName>& names = PendingNames();
    DynamicPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_BenchCommittedFloat"), 1.0f);
    sheet.SetMatrix(FastPropertyName("_BenchCommittedMatrix"), Matrix4x4f::identity);
    for (auto _ : state)
    {
        sheet.Clear(true);
        for (int i = 0; i < kPendingCount; ++i)
            sheet.SetVectorDeferred(names[size_t(i)], Vector4f(float(i), 0, 0, 0));
        sheet.CommitPending();
        benchmark::DoNotOptimize(sheet.GetKindBegin(kShaderPropertyKindCount));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPendingCount);
}

void BM_DynamicPropertySheet_CommitPending_StableSort(benchmark::State& state)
{
    struct Record
    {
        int32_t kind;
        int32_t name;
        uint32_t descriptor;
    };
    const std::vector<FastPropertyName>& names = PendingNames();
    std::vector<Record> records;
    std::vector<uint8_t> values;
    records.reserve(kPendingCount);
    values.reserve(kPendingCount * sizeof(Vector4f));
    for (auto _ : state)
    {
        records.clear();
        values.clear();
        for (int i = 0; i < kPendingCount; ++i)
        {
            const Vector4f value(float(i), 0, 0, 0);
            records.push_back(Record{kShaderPropertyVector, names[size_t(i)].index, uint32_t(values.size()) | (1u << 20)});
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            values.insert(values.end(), bytes, bytes + sizeof(value));
        }
        std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.kind < b.kind; });
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPendingCount);
}

BENCHMARK(BM_PropertySheet_FindVector);
BENCHMARK(BM_PropertySheet_FindVector_LinearPairScan);
BENCHMARK(BM_PropertySheet_ComputeHash);
BENCHMARK(BM_PropertySheet_ComputeHash_RawXXH32);
BENCHMARK(BM_DynamicPropertySheet_CommitPending);
BENCHMARK(BM_DynamicPropertySheet_CommitPending_StableSort);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_PropertySheet_FindVector", "BM_PropertySheet_FindVector_LinearPairScan");
        reporter.PrintRatio("BM_PropertySheet_ComputeHash", "BM_PropertySheet_ComputeHash_RawXXH32");
        reporter.PrintRatio("BM_DynamicPropertySheet_CommitPending", "BM_DynamicPropertySheet_CommitPending_StableSort");
    });
    return Kestu::Bench::FinishBenchmarks();
}
