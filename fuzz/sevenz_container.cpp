// 7z archives from anywhere: the container reader reads the directory (plain, encoded
// or encrypted headers) and decodes every folder, ending each in data or an error, and
// the members it names add up to the streams it found.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/sevenz_reader.h"
#include "fuzz/fuzz_input.h"

namespace sevenz = quillon::archive::sevenz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Folders are decoded only this far, so that a declared size of terabytes costs
    // nothing but its header.
    constexpr std::uint64_t kDecodeLimit = 16 << 20;
    quillon::fuzz::FuzzInput input(data, size);
    const std::optional<std::string> password =
        input.flag() ? std::optional<std::string>("secret") : std::optional<std::string>();
    const auto source = sevenz::memory_source(std::string(input.rest()));
    const std::atomic<bool> cancel{false};
    auto archive = sevenz::read_archive(*source, password, cancel);
    if (!archive) return 0;

    std::uint64_t streams = 0;
    for (const auto& folder : archive->folders) streams += folder.substreams;
    std::uint64_t with_data = 0;
    for (const auto& file : archive->files) with_data += file.has_stream ? 1 : 0;
    QUILLON_FUZZ_CHECK(streams == with_data);

    std::vector<char> buffer(64 * 1024);
    for (std::size_t index = 0; index < archive->folders.size(); ++index) {
        if (archive->folders[index].unpack_size() > kDecodeLimit) continue;
        auto reader = sevenz::open_folder(*source, *archive, index, password, cancel);
        if (!reader) continue;
        std::uint64_t total = 0;
        while (true) {
            auto got = (*reader)->read(buffer.data(), buffer.size());
            if (!got || *got == 0) break;
            total += *got;
            QUILLON_FUZZ_CHECK(total <= archive->folders[index].unpack_size());
        }
    }
    return 0;
}
