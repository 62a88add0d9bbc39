#include "app/ai/hub/extract.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "ai/tasks/ocr.h"
#include "core/sys/thread.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "fs/regular_file.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "tools/document.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::PrivacyPolicy;

// The label that goes before the text read from a picture file.
constexpr std::string_view kPictureTextLabel = "(text read from this picture by OCR)";

// The extensions read through the document converter.
constexpr std::string_view kConvertedExtensions[] = {"docx", "pptx", "xlsx", "html", "epub", "odt",
                                                     "ods",  "odp",  "rtf",  "htm",  "csv",  "xhtml"};

ExtractedFile left_out(const stdfs::path& path, LeftOutReason reason) {
    return ExtractedFile{ExtractedFile::LeftOut{.path = path, .reason = reason}};
}

ExtractedFile text_of(const stdfs::path& path, std::string text, bool cut) {
    return ExtractedFile{ExtractedFile::Text{.path = path, .text = std::move(text), .cut = cut}};
}

ExtractedFile cut_text_of(const stdfs::path& path, std::string_view text, std::size_t char_limit) {
    CutText cut = truncate_chars(text, char_limit);
    return text_of(path, std::move(cut.text), cut.cut);
}

ExtractedFile read_picture(const stdfs::path& path, const struct stat& facts, std::size_t char_limit,
                           PictureMode mode) {
    switch (mode) {
        case PictureMode::Attach: {
            auto picture = quillon::ai::load_picture_for_ai(path);
            if (picture) return ExtractedFile{ExtractedFile::Picture{.path = path, .picture = std::move(*picture)}};
            const bool too_large = static_cast<std::uint64_t>(facts.st_size) > quillon::ai::kAiPictureSizeLimit;
            return left_out(path, too_large ? LeftOutReason::TooLarge : LeftOutReason::Unreadable);
        }
        case PictureMode::Ocr: {
            const quillon::ai::OcrOutcome outcome = quillon::ai::recognize_picture_text(path);
            if (const auto* text = std::get_if<quillon::ai::ocr_outcome::Text>(&outcome)) {
                CutText cut = truncate_chars(text->text, char_limit);
                std::string labelled(kPictureTextLabel);
                labelled += '\n';
                labelled += cut.text;
                return text_of(path, std::move(labelled), cut.cut);
            }
            if (std::holds_alternative<quillon::ai::ocr_outcome::NoText>(outcome))
                return text_of(path, std::string(kNoPictureText), false);
            return left_out(path, LeftOutReason::Picture);
        }
        case PictureMode::None:
            return left_out(path, LeftOutReason::Picture);
    }
    return left_out(path, LeftOutReason::Picture);
}

ExtractedFile read_converted_document(const stdfs::path& path, std::size_t char_limit) {
    static const std::atomic<bool> kNeverCancelled{false};
    auto text = tools::document_plain_text(path, kNeverCancelled);
    if (!text) return left_out(path, LeftOutReason::Unreadable);
    return cut_text_of(path, *text, char_limit);
}

ExtractedFile read_plain_file(const stdfs::path& path, std::size_t char_limit) {
    // One byte past the cap tells a file the cap cut from one that ends there.
    auto bytes = fs::read_regular_file(path, kPlainFileReadLimit + 1, fs::OverLimit::cut);
    if (!bytes) return left_out(path, LeftOutReason::Unreadable);
    const bool capped = bytes->size() > kPlainFileReadLimit;
    if (capped) bytes->resize(kPlainFileReadLimit);
    const std::string_view probe = std::string_view(*bytes).substr(0, kZeroByteProbe);
    if (probe.find('\0') != std::string_view::npos) return left_out(path, LeftOutReason::NotText);
    CutText cut = truncate_chars(lossy_utf8(*bytes), char_limit);
    return text_of(path, std::move(cut.text), cut.cut || capped);
}

// One name of a listing with the key it is ordered by.
struct ListedName {
    std::string key;  // the name lower-cased
    std::string name;
};

bool listed_before(const ListedName& a, const ListedName& b) {
    return a.key < b.key;
}

ExtractedFile read_listing(const stdfs::path& path, const PrivacyPolicy& policy) {
    FolderListing listing = list_folder(path, policy);
    return text_of(path, std::move(listing.text), listing.cut);
}

bool is_converted_extension(std::string_view extension) {
    return std::ranges::find(kConvertedExtensions, extension) != std::end(kConvertedExtensions);
}

// The budget pass over a whole call's results, in their order.
void apply_budget(std::vector<ExtractedFile>& results) {
    std::uint64_t text_bytes = 0;
    std::size_t pictures = 0;
    for (ExtractedFile& result : results) {
        if (const auto* text = std::get_if<ExtractedFile::Text>(&result.value)) {
            const std::uint64_t size = text->text.size();
            if (text_bytes >= kExtractionTextBudget) result = left_out(text->path, LeftOutReason::TooLarge);
            text_bytes += size;
        } else if (const auto* picture = std::get_if<ExtractedFile::Picture>(&result.value)) {
            if (++pictures > kExtractionPictureLimit) result = left_out(picture->path, LeftOutReason::TooLarge);
        }
    }
}

// Runs the reader of one path; whatever escapes it costs only that path.
ExtractedFile guarded_read(const stdfs::path& path, const PrivacyPolicy& policy, bool remote, std::size_t char_limit,
                           PictureMode mode) {
    try {
        return text_extraction_worker(path, policy, remote, char_limit, mode);
    } catch (...) {
        return left_out(path, LeftOutReason::Unreadable);
    }
}

}  // namespace

const std::filesystem::path& ExtractedFile::path() const {
    return std::visit([](const auto& file) -> const std::filesystem::path& { return file.path; }, value);
}

std::string_view left_out_phrase(LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::Never:
        case LeftOutReason::LocalOnly:
        case LeftOutReason::PrivacyMode:
            return "the user's privacy rules keep that file from AI";
        case LeftOutReason::NotText:
            return "that file has no text to read";
        case LeftOutReason::Picture:
            return "that picture's text cannot be read on this computer";
        case LeftOutReason::Unreadable:
        case LeftOutReason::TooLarge:
            return kFileNotReadable;
    }
    return kFileNotReadable;
}

CutText truncate_chars(std::string_view text, std::size_t count) {
    const std::string_view head = unicode::first_scalars(text, count);
    return CutText{.text = std::string(head), .cut = head.size() < text.size()};
}

std::optional<LeftOutReason> privacy_reason(const PrivacyPolicy& policy, const std::filesystem::path& path,
                                            bool remote) {
    const FolderAccess access = lumenforge::providers::path_verdict(policy, path).access;
    if (access == FolderAccess::Never) return LeftOutReason::Never;
    if (remote && access == FolderAccess::LocalOnly) return LeftOutReason::LocalOnly;
    if (remote && policy.privacy_mode) return LeftOutReason::PrivacyMode;
    return std::nullopt;
}

std::optional<std::string> next_listing_name(int dir_fd, fs::DirReader& reader, const stdfs::path& folder,
                                             const PrivacyPolicy& policy) {
    while (true) {
        auto next = reader.next();
        if (!next || !*next) return std::nullopt;
        const fs::DirEntry& found = **next;
        // Not even the name of what no provider may see goes out.
        if (lumenforge::providers::path_verdict(policy, folder / found.name).access == FolderAccess::Never) continue;
        bool is_folder = found.type == fs::EntryType::Directory;
        if (found.type == fs::EntryType::Unknown) {
            const std::string name(found.name);
            const auto facts = fs::stat_at(dir_fd, name.c_str(), fs::FollowLinks::No);
            if (!facts) continue;
            is_folder = S_ISDIR(facts->st_mode);
        }
        std::string text = lossy_utf8(found.name);
        if (is_folder) text += '/';
        return text;
    }
}

FolderListing list_folder(const std::filesystem::path& folder, const PrivacyPolicy& policy) {
    auto dir = fs::open_dir_at(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes);
    if (!dir) return {};
    // The first names in order, kept as a heap whose top is the last of them.
    std::vector<ListedName> kept;
    kept.reserve(kListingNameLimit + 1);
    std::size_t count = 0;
    fs::DirReader reader(dir->get());
    ListedName entry;
    while (std::optional<std::string> name = next_listing_name(dir->get(), reader, folder, policy)) {
        entry.name = std::move(*name);
        entry.key = unicode::to_lower_full(entry.name);
        ++count;
        if (kept.size() == kListingNameLimit) {
            if (!listed_before(entry, kept.front())) continue;
            std::ranges::pop_heap(kept, listed_before);
            std::swap(kept.back(), entry);
            std::ranges::push_heap(kept, listed_before);
        } else {
            kept.push_back(std::move(entry));
            std::ranges::push_heap(kept, listed_before);
        }
    }
    std::ranges::sort_heap(kept, listed_before);
    FolderListing listing;
    listing.cut = count > kListingNameLimit;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) listing.text += '\n';
        listing.text += kept[i].name;
    }
    return listing;
}

ExtractedFile text_extraction_worker(const std::filesystem::path& path, const PrivacyPolicy& policy, bool remote,
                                     std::size_t char_limit, PictureMode mode) {
    if (const auto reason = privacy_reason(policy, path, remote)) return left_out(path, *reason);
    // Only a folder or a regular file is read: opening a pipe, a socket or a device could
    // block the reading thread for good.
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return left_out(path, LeftOutReason::Unreadable);
    if (S_ISDIR(facts.st_mode)) return read_listing(path, policy);
    if (!S_ISREG(facts.st_mode)) return left_out(path, LeftOutReason::Unreadable);
    if (quillon::ai::picture_mime_type(path)) return read_picture(path, facts, char_limit, mode);
    const std::string extension = tools::text_of_extension(path);
    if (extension == "pdf") return read_pdf_for_ai(path, char_limit, mode);
    if (is_converted_extension(extension)) return read_converted_document(path, char_limit);
    return read_plain_file(path, char_limit);
}

std::vector<ExtractedFile> start_text_extraction(std::span<const std::filesystem::path> paths,
                                                 const PrivacyPolicy& policy, bool remote, std::size_t char_limit,
                                                 PictureMode mode) {
    std::vector<ExtractedFile> results;
    results.reserve(paths.size());
    for (std::size_t start = 0; start < paths.size(); start += kExtractionThreads) {
        const std::size_t end = std::min(paths.size(), start + kExtractionThreads);
        std::vector<std::optional<ExtractedFile>> slots(end - start);
        std::vector<std::thread> threads;
        std::vector<std::size_t> refused;
        threads.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            auto thread = try_spawn_named_thread("quillon-ai-read", [&, i, slot = &slots[i - start]] {
                *slot = guarded_read(paths[i], policy, remote, char_limit, mode);
            });
            if (thread)
                threads.push_back(std::move(*thread));
            else
                refused.push_back(i);
        }
        // A path whose thread could not start is read here, beside the others.
        for (const std::size_t i : refused) slots[i - start] = guarded_read(paths[i], policy, remote, char_limit, mode);
        for (std::thread& thread : threads) thread.join();
        for (std::size_t i = start; i < end; ++i) {
            std::optional<ExtractedFile>& slot = slots[i - start];
            results.push_back(slot ? std::move(*slot) : left_out(paths[i], LeftOutReason::Unreadable));
        }
    }
    apply_budget(results);
    return results;
}

std::expected<std::string, std::string> why_file_not_readable(const std::filesystem::path& path,
                                                              const PrivacyPolicy& policy, bool remote,
                                                              std::size_t char_limit) {
    auto read = read_for_tools(path, policy, remote, char_limit);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->text);
}

std::expected<ExtractedFile::Text, std::string> read_for_tools(const std::filesystem::path& path,
                                                               const PrivacyPolicy& policy, bool remote,
                                                               std::size_t char_limit) {
    std::vector<ExtractedFile> results =
        start_text_extraction(std::span(&path, 1), policy, remote, char_limit, PictureMode::Ocr);
    if (results.empty()) return std::unexpected(std::string(kFileNotReadable));
    if (auto* text = std::get_if<ExtractedFile::Text>(&results.front().value)) return std::move(*text);
    if (const auto* out = std::get_if<ExtractedFile::LeftOut>(&results.front().value))
        return std::unexpected(std::string(left_out_phrase(out->reason)));
    return std::unexpected(std::string(kFileNotReadable));
}

void picture_text_pool(std::vector<std::filesystem::path> paths, lumenforge::providers::PrivacyPolicy policy,
                       bool remote, std::shared_ptr<lumenforge::providers::StopSignal> stop,
                       Sender<PictureTextResult> sender, std::size_t workers) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            while (true) {
                const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
                if (index >= paths.size()) return;
                if ((stop && stop->is_stopped()) || failed.load(std::memory_order_relaxed)) return;
                PictureTextResult result{.index = index, .outcome = {}};
                if (privacy_reason(policy, paths[index], remote)) {
                    result.outcome.value = PictureTextOutcome::Refused{};
                } else {
                    quillon::ai::OcrOutcome read = quillon::ai::recognize_picture_text(paths[index]);
                    if (auto* text = std::get_if<quillon::ai::ocr_outcome::Text>(&read))
                        result.outcome.value = PictureTextOutcome::Text{std::move(text->text)};
                    else if (std::holds_alternative<quillon::ai::ocr_outcome::NoText>(read))
                        result.outcome.value = PictureTextOutcome::NoText{};
                    else
                        result.outcome.value = PictureTextOutcome::Unavailable{};
                }
                if (!sender.send(std::move(result))) return;  // nobody is listening any more
            }
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    };
    const std::size_t count = std::min(std::max<std::size_t>(workers, 1), paths.size());
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto thread = try_spawn_named_thread("quillon-ai-ocr", work);
        if (thread) threads.push_back(std::move(*thread));
    }
    // With no thread at all the pictures are read here.
    if (threads.empty() && !paths.empty()) work();
    for (std::thread& thread : threads) thread.join();
    Sender<PictureTextResult> dropped = std::move(sender);
}

}  // namespace quillon::app::ai::hub
