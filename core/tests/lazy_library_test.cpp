/*
 * Calls a probe library through functions that open it on demand, checking when it loads, how
 * arguments arrive, and what a missing library does. The first test needs a process in which no
 * probe function has run yet.
 */
#include <dlfcn.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
int quillon_probe_loads(void);
long quillon_probe_weigh(long a, long b, long c, long d, long e, long f, long g, long h);
double quillon_probe_sum(int count, ...);
unsigned long quillon_probe_echo(unsigned long value);
int quillon_probe_absent(void);
}

namespace {

bool probe_loaded() {
    // RTLD_NOLOAD only finds a library that is already mapped, but success still takes a
    // reference, which dlclose gives back.
    void* handle = dlopen("libquillon_lazy_probe.so", RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

TEST(LazyLibrary, OpensTheLibraryOnTheFirstCallAndPassesEveryArgumentThrough) {
    ASSERT_FALSE(probe_loaded()) << "the library was mapped before anything called it";

    // 1 + 4 + 9 + 16 + 25 + 36 + 49 + 64 = 204; the differing weights expose swapped arguments.
    EXPECT_EQ(quillon_probe_weigh(1, 2, 3, 4, 5, 6, 7, 8), 204);
    EXPECT_TRUE(probe_loaded());
    EXPECT_EQ(quillon_probe_loads(), 1);

    EXPECT_DOUBLE_EQ(quillon_probe_sum(3, 0.5, 1.25, -2.0), 0.5 + 2.5 - 6.0);
    EXPECT_DOUBLE_EQ(quillon_probe_sum(9, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0), 45.0);

    // Threads that make their first call of a function at once all reach it.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::vector<unsigned long> got(16);
    for (unsigned long i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            // Spinning here lines the threads up, so their first calls overlap.
            while (!go.load()) {
            }
            got[i] = quillon_probe_echo(i + 100);
        });
    go = true;
    for (auto& thread : threads) thread.join();
    for (unsigned long i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i + 100);
    EXPECT_EQ(quillon_probe_loads(), 1);
}

TEST(LazyLibraryDeathTest, AMissingLibraryStopsTheProgramNamingIt) {
    EXPECT_DEATH(quillon_probe_absent(), "libquillon-absent-probe\\.so\\.0 could not be loaded");
}

}  // namespace
