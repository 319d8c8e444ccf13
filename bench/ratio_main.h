// Shared main of the crypto benchmarks: runs each "ours/<case>" beside
// "openssl/<case>", prints the ratio table and the goal lines, then runs the symmetric cases again
// in a child with OpenSSL's assembly paths switched off (OPENSSL_ia32cap=0), and the RSA private
// case in one with only OpenSSL's AVX-512 IFMA path off.
#pragma once
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "goal_line.h"

namespace benchratio {

// An OpenSSL RSA key of the given size and public exponent.
inline EVP_PKEY* rsaKey(unsigned bits, unsigned long e) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    BIGNUM* pe = BN_new();
    BN_set_word(pe, e);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, int(bits));
    EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, pe);
    EVP_PKEY* k = nullptr;
    EVP_PKEY_keygen(ctx, &k);
    BN_free(pe);
    EVP_PKEY_CTX_free(ctx);
    return k;
}

class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

inline void printTable(const Collect& c, const char* title) {
    std::printf("\n== ratio ours / OpenSSL (%s) ==\n%-28s %12s %12s %8s\n", title, "case", "ours ns", "openssl ns",
                "ratio");
    for (const auto& [name, t] : c.ns) {
        if (name.rfind("ours/", 0) != 0) continue;
        std::string rest = name.substr(5);
        auto peer = c.ns.find("openssl/" + rest);
        if (peer == c.ns.end()) {
            std::printf("%-28s %12.0f %12s %8s\n", rest.c_str(), t, "-", "-");
        } else {
            std::printf("%-28s %12.0f %12.0f %8.2f\n", rest.c_str(), t, peer->second, t / peer->second);
        }
    }
    std::fflush(stdout);
}

// The cases with a goal against OpenSSL's default paths: one goal line each.
using Goals = std::map<std::string, double>;
inline void printGoals(const Collect& c, const Goals& goals) {
    for (const auto& [name, goal] : goals) {
        auto ours = c.ns.find("ours/" + name), peer = c.ns.find("openssl/" + name);
        if (ours == c.ns.end() || peer == c.ns.end()) continue;
        benchgoal::line(name.c_str(), ours->second, "peer OpenSSL", peer->second, "ns", goal);
    }
}

// The runs after the first, each a new process (OpenSSL reads OPENSSL_ia32cap when it loads).
struct Stage {
    const char* title;
    const char* ia32cap;
    const char* filter;
};
// 0: OpenSSL's paths as it picks them. 1: its assembly off, for the symmetric ciphers. 2: only its
// AVX-512 IFMA path off (CPUID leaf 7 EBX bit 21), for the RSA private operation: where the
// processor has IFMA, OpenSSL's 2048-bit CRT runs on 52-bit vector lanes, a path the portable and
// mulx rows here do not have; this shows the scalar peer beside it.
inline const Stage kStages[] = {{"OpenSSL default paths", nullptr, nullptr},
                                {"OPENSSL_ia32cap=0", "0", nullptr},
                                {"OpenSSL without its AVX-512 IFMA path", "~0x0:~0x200000", nullptr}};

// symmetricFilter: the cases to repeat with OpenSSL's assembly off; scalarFilter: those to repeat
// with only its IFMA path off (nullptr: none).
inline int run(int argc, char** argv, const char* symmetricFilter, const Goals& goals = {},
               const char* scalarFilter = nullptr) {
    const char* stageEnv = std::getenv("TARVIX_BENCH_STAGE");
    const int stage = stageEnv != nullptr ? std::atoi(stageEnv) : 0;
    benchmark::Initialize(&argc, argv);
    Collect c;
    benchmark::RunSpecifiedBenchmarks(&c);
    printTable(c, kStages[stage].title);
    if (stage == 0) printGoals(c, goals);
    benchmark::Shutdown();
    int next = stage + 1;
    if (next == 1 && symmetricFilter == nullptr) ++next;
    if (next == 2 && scalarFilter == nullptr) ++next;
    if (next > 2) return 0;
    setenv("OPENSSL_ia32cap", kStages[next].ia32cap, 1);
    setenv("TARVIX_BENCH_STAGE", std::to_string(next).c_str(), 1);
    std::string filter = std::string("--benchmark_filter=") + (next == 1 ? symmetricFilter : scalarFilter);
    std::vector<char*> args = {argv[0], filter.data(), nullptr};
    execv("/proc/self/exe", args.data());
    std::perror("execv");
    return 1;
}
}  // namespace benchratio
