#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace quillon::testing {

// What a test program made once for its whole run and must take away when its tests end:
// the shared main ends the program with _Exit (test_main.cpp says why), which runs
// neither static destructors nor atexit handlers, so it runs these itself, last made
// first, after the last test.
class EndOfRun {
public:
    static EndOfRun& get() {
        static EndOfRun* run = new EndOfRun;  // never destroyed: the program _Exits
        return *run;
    }

    void add(std::function<void()> step) {
        std::lock_guard hold(lock_);
        steps_.push_back(std::move(step));
    }

    void run_all() {
        std::vector<std::function<void()>> steps;
        {
            std::lock_guard hold(lock_);
            steps.swap(steps_);
        }
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) (*step)();
    }

private:
    std::mutex lock_;
    std::vector<std::function<void()>> steps_;
};

// Removes `folder` with everything in it when the program's tests end.
inline void remove_when_the_run_ends(std::filesystem::path folder) {
    EndOfRun::get().add([folder = std::move(folder)] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

}  // namespace quillon::testing
