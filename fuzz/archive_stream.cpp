// Tar archives, bare or compressed, and single compressed files from anywhere: the
// extraction into a staging folder ends in a result or an error, through the
// decompression guard, and never writes outside the staging folder.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "archive/tar_extract.h"
#include "fuzz/fuzz_input.h"

using quillon::archive::ArchiveFormat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr struct {
        ArchiveFormat format;
        const char* name;
    } kinds[] = {
        {ArchiveFormat::Tar, "in.tar"},        {ArchiveFormat::TarGz, "in.tar.gz"},
        {ArchiveFormat::TarXz, "in.tar.xz"},   {ArchiveFormat::TarZst, "in.tar.zst"},
        {ArchiveFormat::TarBz2, "in.tar.bz2"}, {ArchiveFormat::Gz, "in.gz"},
        {ArchiveFormat::Xz, "in.xz"},          {ArchiveFormat::Zst, "in.zst"},
    };
    quillon::fuzz::FuzzInput input(data, size);
    const auto& kind = kinds[input.below(std::size(kinds))];
    const auto run = quillon::fuzz::scratch_folder() / "archive";
    std::filesystem::remove_all(run);
    std::filesystem::create_directories(run / "dest" / "staging");
    const auto archive_path = run / kind.name;
    quillon::fuzz::write_file(archive_path, input.rest());

    quillon::archive::ExtractProgress progress;
    const std::atomic<bool> cancel{false};
    const quillon::archive::ExtractContext context{archive_path, run / "dest" / "staging", progress, cancel, {}, false};
    (void)quillon::archive::extract_tar_or_stream(context, kind.format);

    // Only the archive and the destination with its staging folder may be there.
    std::size_t entries = 0;
    for (const auto& item : std::filesystem::directory_iterator(run)) entries += item.path() != archive_path;
    QUILLON_FUZZ_CHECK(entries == 1);
    std::size_t in_dest = 0;
    for (const auto& item : std::filesystem::directory_iterator(run / "dest"))
        in_dest += item.path().filename() == "staging" ? 0 : 1;
    QUILLON_FUZZ_CHECK(in_dest == 0);
    return 0;
}
