#include "tools/info.h"

namespace quillon::tools {

std::optional<InfoKind> info_kind_of(const std::filesystem::path&) {
    return std::nullopt;
}

std::span<const InfoField> fields_of_kind(InfoKind) {
    return {};
}

std::expected<FileInfo, ToolError> read_file_info(const std::filesystem::path&) {
    return std::unexpected(ToolError::unsupported("not built yet"));
}

}  // namespace quillon::tools
