#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Linked GL programs kept between runs. Compiling the renderer's programs is most of what
// a first frame costs on a software rasteriser; a driver hands a linked program back as a
// binary blob that it takes again far faster than it compiles the sources. The blobs live
// in one file per GPU in the cache folder, tagged with the driver's renderer and version
// strings and each program's source text, so that another driver, a driver update or
// changed shaders never reuse them; a blob the driver refuses is rebuilt without a word.
namespace quillon::renderer {

class GpuDevice;

class ProgramCache {
public:
    // What a GL context says about its driver.
    struct Driver {
        std::string renderer;
        std::string version;
    };

    // Keeps its files in `folder`. `driver` stands in for what the current context says
    // (tests play another driver with it).
    explicit ProgramCache(std::filesystem::path folder, std::optional<Driver> driver = std::nullopt);
    // Writes the programs built since the last write, and waits for the write.
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // On the thread whose context is current. The program `label` made of `sources`: the
    // kept binary when this driver takes it, else the program `build` links (0 when it
    // fails), kept for the next run. `device` hears no error from a refused binary.
    unsigned program(GpuDevice& device, std::string_view label, std::span<const std::string> sources,
                     const std::function<unsigned()>& build);

    // On the thread whose context is current: whether the file of its driver keeps no
    // program at all (a first start, or a new driver).
    bool keeps_nothing();

    // Programs built for this cache by another thread, on a context of its own (a software
    // rasteriser keeps what compiling costs with the display it compiled on, which that
    // thread then closes). After `expect_programs`, asking for a program waits until
    // `hand_over` gave this cache the programs `built` made (or none); they are written
    // with the next `save`. From any thread, each once.
    void expect_programs();
    void hand_over(ProgramCache& built);
    // Whether asking for a program would wait for a hand-over now.
    bool awaits_hand_over();

    // Writes the programs built since the last write, on a thread of its own, through the
    // atomic writer; a failure is logged and costs only the next start's time.
    void save();
    // Waits until the last write has ended.
    void wait();

    const std::filesystem::path& folder() const { return folder_; }
    // The file of the driver the last program was asked for (none before).
    std::optional<std::filesystem::path> file() const;

    // How the programs asked for so far were made.
    struct Counts {
        int loaded = 0;   // from a kept binary
        int built = 0;    // compiled and linked
        int refused = 0;  // a kept binary the driver did not take (then built)
    };
    Counts counts() const { return counts_; }

    // The file's name for a renderer string: the same for every version of its driver,
    // so that an update replaces the old blobs instead of adding to them.
    static std::string file_name(std::string_view renderer);

    // Whether `folder` keeps a program file of this cache, of any driver: told without a
    // GL context, which costs a software rasteriser dearly, so that an earlier start's
    // programs need no context made just to find that they are there.
    static bool holds_programs(const std::filesystem::path& folder);

private:
    struct Entry {
        std::uint64_t sources_hash = 0;
        std::uint32_t format = 0;
        std::string binary;
    };

    // Reads the driver's file when the driver differs from the one last read.
    void select_driver(const Driver& driver);
    // Waits until the programs another thread builds are handed over, then takes in those
    // of the selected driver.
    void wait_for_hand_over();
    void take_handed();
    Driver current_driver() const;

    std::filesystem::path folder_;
    std::optional<Driver> driver_override_;
    std::optional<Driver> driver_;  // whose entries are loaded
    std::vector<int> formats_;      // the binary formats the context takes
    std::map<std::string, Entry, std::less<>> entries_;
    bool dirty_ = false;
    Counts counts_;
    std::thread writer_;

    // What another thread handed over, taken in by `select_driver` for its driver.
    std::mutex handed_mutex_;
    std::condition_variable handed_changed_;
    bool awaiting_ = false;
    std::optional<Driver> handed_driver_;
    std::map<std::string, Entry, std::less<>> handed_;
};

}  // namespace quillon::renderer
