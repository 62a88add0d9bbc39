#include "tools/meta.h"

namespace quillon::tools {

EditInfoReport edit_info_files(const std::vector<std::filesystem::path>& paths, const FileInfo&,
                               const std::atomic<bool>&, std::atomic<std::uint64_t>&,
                               std::atomic<std::uint64_t>& total) {
    total = paths.size();
    return {};
}

}  // namespace quillon::tools
