// Speed of the kernel's data layer: parsing a 250-byte READ RECORD response and building a 60-byte CDOL1,
// with a count of heap allocations made inside the timed loops (the layer must make none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/dict.h"
#include "data/params.h"
#include "goal_line.h"
#include "nalvo/emv_tlv.h"

// The allocator entry that glibc exports; the malloc below forwards to it, since calling malloc
// again would recurse without end.
extern "C" void* __libc_malloc(std::size_t size);
namespace {
// Initialised at compile time, so it is ready for allocations made before any constructor has run.
std::atomic<std::size_t> gAllocations{0};
}
// Every heap allocation of the process passes here (operator new ends in malloc too).
extern "C" void* malloc(std::size_t size) {
    // Relaxed order is enough: only the total matters, and nothing else is synchronised through
    // it.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {
// The head carries the tag and the length bytes, so valueLen has to agree with the length written
// there; nothing checks it.
void put(std::vector<u8>& out, std::initializer_list<u8> head, std::size_t valueLen, u8 fill) {
    out.insert(out.end(), head);
    out.insert(out.end(), valueLen, fill);
}

// 70 81 F7 and 247 bytes of typical record objects: 250 bytes in all.
std::vector<u8> readRecordResponse() {
    std::vector<u8> body;
    put(body, {0x5A, 0x08}, 8, 0x62);
    put(body, {0x5F, 0x24, 0x03}, 3, 0x25);
    put(body, {0x5F, 0x25, 0x03}, 3, 0x20);
    put(body, {0x5F, 0x28, 0x02}, 2, 0x01);
    put(body, {0x5F, 0x34, 0x01}, 1, 0x01);
    put(body, {0x9F, 0x07, 0x02}, 2, 0xFF);
    put(body, {0x9F, 0x0D, 0x05}, 5, 0xD8);
    put(body, {0x9F, 0x0E, 0x05}, 5, 0x00);
    put(body, {0x9F, 0x0F, 0x05}, 5, 0xD8);
    put(body, {0x8E, 0x0C}, 12, 0x42);
    put(body, {0x8F, 0x01}, 1, 0x08);
    put(body, {0x9F, 0x32, 0x01}, 1, 0x03);
    // The certificate fills whatever is left. The objects so far take 81 bytes and its own header
    // 3, so 247 - 81 - 3 = 163 bytes, which is above 127 and hence needs the 81 length form.
    const std::size_t certLen = 247 - body.size() - 3;
    put(body, {0x90, 0x81, static_cast<u8>(certLen)}, certLen, 0x5C);
    std::vector<u8> r = {0x70, 0x81, static_cast<u8>(body.size())};
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// Template 70 and the 13 objects of the record. Keep it in step with readRecordResponse: a row
// left out would keep its length from the pass before, and that object would no longer be stored
// afresh.
const u8 kRecordRows[] = {RECORD_TEMPLATE_70,  PAN_5A,           EXP_DATE_5F24, EFF_DATE_5F25,
                          ISSUER_COUNTRY_5F28, PAN_SEQ_5F34,     AUC_9F07,      IAC_DEFAULT_9F0D,
                          IAC_DENIAL_9F0E,     IAC_ONLINE_9F0F,  CVM_LIST_8E,   CAPK_INDEX_ICC_8F,
                          ISSUER_PK_EXP_9F32,  ISSUER_PK_CERT_90};

void BM_ParseReadRecord250(benchmark::State& state) {
    const std::vector<u8> resp = readRecordResponse();
    ClearALLTLVData();
    // Read after the response is built, so the vectors' own allocations are not counted.
    const std::size_t before = gAllocations.load();
    for (auto _ : state) {
        // Only the rows this record fills are emptied, so every pass stores them afresh.
        for (u8 row : kRecordRows) _gtDataDict[row].len = 0;
        const u8 r = AllSeparateBER_TLV(resp.data(), static_cast<u32>(resp.size()));
        if (r != EMV_TLV_OK) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(r);
    }
    // A total over all passes, not per pass, so even a single allocation in the loop shows.
    state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
    state.counters["allocs_before"] = static_cast<double>(before);  // non-zero: the counter sees the process
    state.counters["bytes"] = static_cast<double>(resp.size());
}
BENCHMARK(BM_ParseReadRecord250);

// A CDOL1 asking for 60 bytes.
const u8 cdol1[] = {0x9F, 0x02, 0x06, 0x9F, 0x03, 0x06, 0x9F, 0x1A, 0x02, 0x95, 0x05, 0x5F, 0x2A, 0x02, 0x9A,
                    0x03, 0x9C, 0x01, 0x9F, 0x37, 0x04, 0x9F, 0x35, 0x01, 0x9F, 0x45, 0x02, 0x9F, 0x4C, 0x08,
                    0x9F, 0x34, 0x03, 0x9F, 0x21, 0x03, 0x9F, 0x1E, 0x08, 0x9F, 0x09, 0x02, 0x9F, 0x41, 0x04};

// The list is 45 bytes long, and its 16 lengths add up to the 60 bytes expected.
void BM_BuildCdol1Of60(benchmark::State& state) {
    ClearALLTLVData();
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    const std::size_t before = gAllocations.load();
    for (auto _ : state) {
        // buildDOL leaves its result in the row that held the list, so the list must be stored
        // again before every pass; that store is part of the measured time.
        dict::store(CDOL1_8C, cdol1, sizeof cdol1);
        const u8 r = buildDOL(0x8C);
        // The length proves that the 60-byte result has replaced the 45-byte list.
        if (r != 0 || _gtDataDict[CDOL1_8C].len != 60) state.SkipWithError("build failed");
        benchmark::DoNotOptimize(r);
    }
    state.counters["allocs"] = static_cast<double>(gAllocations.load() - before);
}
BENCHMARK(BM_BuildCdol1Of60);

// ---- the floor: a minimal TLV walker and DOL builder over a direct tag table -------------------
// What the same work costs without the dictionary's rules (length bounds, sources, duplicates,
// formats): the yardstick the two cases above are measured against.
struct FloorTable {
    // One entry for each 16-bit slot, with -1 where no row has that tag.
    std::vector<short> rowOf = std::vector<short>(1 << 16, -1);
    // Tags of one or two bytes are their own slot, such as 9F37; a third byte is folded in, so
    // DF8101 becomes 8101 ^ 00DF = 81DE.
    static unsigned slot(u32 tag) { return (tag ^ (tag >> 16)) & 0xFFFF; }
    FloorTable() {
        // Goes from the last row to the first, so where several rows share a slot the lowest one
        // is written last and wins.
        for (int i = static_cast<int>(dict::kRows) - 1; i >= 0; --i)
            rowOf[slot(_gtDataDict[i].tag)] = static_cast<short>(i);
    }
};

// Does no bounds checks, so it is fit only for well-formed input like the response built above. It
// reads tag, length and row for each object and copies the value if the row has storage.
bool floorParse(const FloorTable& t, const u8* p, std::size_t n) {
    std::size_t at = 0;
    while (at < n) {
        u32 tag = p[at++];
        // Low five bits all set mean more tag bytes follow, until one without the top bit: 9F 07
        // gives 9F07.
        if ((tag & 0x1F) == 0x1F) {
            do tag = (tag << 8) | p[at];
            while (p[at++] & 0x80);
        }
        std::size_t len = p[at++];
        // Only the short and the 81 length forms are read, which covers F7 for the template and A3
        // for the certificate.
        if (len == 0x81) len = p[at++];
        const bool constructed = ((tag > 0xFF ? tag >> 8 : tag) & 0x20) != 0;
        const short row = t.rowOf[FloorTable::slot(tag)];
        if (row >= 0 && _gtDataDict[row].pContent != nullptr) {
            std::memcpy(_gtDataDict[row].pContent, p + at, len);
            _gtDataDict[row].len = static_cast<s32>(len);
        }
        // A constructed object is not skipped, so the walk goes on inside it: after the header of
        // template 70 the next tag read is 5A.
        if (!constructed) at += len;
    }
    return true;
}

void BM_FloorParseReadRecord250(benchmark::State& state) {
    const std::vector<u8> resp = readRecordResponse();
    ClearALLTLVData();
    // The table is built before the loop, so its 65536 entries are not part of the floor.
    const FloorTable t;
    for (auto _ : state) {
        // The same reset as in the measured case, so its cost is on both sides of the ratio.
        for (u8 row : kRecordRows) _gtDataDict[row].len = 0;
        benchmark::DoNotOptimize(floorParse(t, resp.data(), resp.size()));
    }
}
BENCHMARK(BM_FloorParseReadRecord250);

void BM_FloorBuildCdol1Of60(benchmark::State& state) {
    ClearALLTLVData();
    const FloorTable t;
    u8 out[256];
    for (auto _ : state) {
        std::size_t at = 0, total = 0;
        while (at < sizeof cdol1) {
            u32 tag = cdol1[at++];
            // One extra byte is enough here, since no tag in cdol1 is longer than two bytes.
            if ((tag & 0x1F) == 0x1F) tag = (tag << 8) | cdol1[at++];
            const std::size_t want = cdol1[at++];
            const short row = t.rowOf[FloorTable::slot(tag)];
            const std::size_t have =
                row >= 0 && _gtDataDict[row].len > 0 ? static_cast<std::size_t>(_gtDataDict[row].len) : 0;
            // A long value gives its first want bytes. A short one is right-aligned behind zeros:
            // 2 bytes for a 6-byte field become four zeros and then the 2 bytes.
            if (have >= want) {
                std::memcpy(out + total, _gtDataDict[row].pContent, want);
            } else {
                std::memset(out + total, 0, want);
                if (have > 0) std::memcpy(out + total + want - have, _gtDataDict[row].pContent, have);
            }
            total += want;
        }
        // Stores the result in the CDOL1 row as the measured case does, so the floor pays for that
        // copy too.
        dict::store(CDOL1_8C, out, total);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FloorBuildCdol1Of60);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Passed as the reporter, it prints the usual table and keeps the CPU times that the goal
    // lines need afterwards.
    benchgoal::CpuTimes c;
    benchmark::RunSpecifiedBenchmarks(&c);
    benchmark::Shutdown();
    const struct {
        const char *title, *ours, *floor;
    } lines[] = {
        {"record parse (250-byte READ RECORD, 0 allocations)", "BM_ParseReadRecord250", "BM_FloorParseReadRecord250"},
        {"CDOL1 build (60 bytes, 0 allocations)", "BM_BuildCdol1Of60", "BM_FloorBuildCdol1Of60"}};
    std::printf("\n");
    for (const auto& l : lines) {
        const auto ours = c.cpu.find(l.ours), floor = c.cpu.find(l.floor);
        // A filter may have left out either side, and then the line is not printed.
        if (ours != c.cpu.end() && floor != c.cpu.end()) {
            // Neither pair sets a time unit, so the times are in the library's default, ns.
            benchgoal::line(l.title, ours->second, "floor", floor->second, "ns", 1.5);
        }
    }
    return 0;
}
