/*
 * Loads documents into the converter's JSON model and writes that model out in a target format,
 * with an external program run once for each step. load_document settles the kind of input, then
 * sends markup through read_markup, spreadsheets and presentations through an HTML page made from
 * their parts, and other kinds straight to the converter. export_document takes the model onward
 * through run_writer. These runs meet in run_converter, which adds the sandbox flag, applies the
 * time limit and turns a failed run into one short line. No state is kept between calls: the
 * caller holds the Document and passes the Converter each time.
 */
#include "tools/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/log.h"
#include "core/sys/read_file.h"
#include "core/sys/unique_fd.h"
#include "core/utf8.h"
#include "linux/gio.h"
#include "tools/document_readers.h"
#include "tools/pdf.h"

namespace quillon::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "quillon::document";

struct TargetFacts {
    std::string_view extension;
    std::string_view label_key;
    std::string_view converter_format;
};

// The rows stand in the order of DocumentTarget, because facts_of uses the enumerator as the
// index: Epub is 3 and finds the fourth row. A new target needs its row at the same place, or the
// lookup reads the wrong row or past the end. Markdown is written as "gfm", although Markdown
// input is read as "markdown".
constexpr TargetFacts kTargets[] = {
    {"md", "markdown", "gfm"}, {"json", "json", "json"}, {"docx", "docx", "docx"},
    {"epub", "epub", "epub"},  {"html", "html", "html"},
};

const TargetFacts& facts_of(DocumentTarget target) {
    return kTargets[static_cast<std::size_t>(target)];
}

// The converter's name of an input kind. Spreadsheets and presentations reach it as HTML.
std::string_view converter_format(InputKind kind) {
    switch (kind) {
        case InputKind::Markdown:
            return "markdown";
        case InputKind::Docx:
            return "docx";
        case InputKind::Odt:
            return "odt";
        case InputKind::Rtf:
            return "rtf";
        case InputKind::Csv:
            return "csv";
        case InputKind::Epub:
            return "epub";
        default:
            return "html";
    }
}

// The line of what the converter wrote to standard error that says why it failed: its
// warnings (with their indented continuations) and its own name go.
std::string converter_reason(std::string_view text) {
    // Takes one line off the front per turn and stops at the first that is neither a warning, an
    // indented continuation nor blank. From "[WARNING] a", "  b", "pandoc: c" the answer is made
    // from "c".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may have no line end; then the whole rest goes, so the loop ends instead
        // of finding the same line again.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with("[WARNING]") || line.starts_with("  ") || trim(line).empty()) continue;
        if (line.starts_with("pandoc: ")) line.remove_prefix(8);
        return short_error_text(line);
    }
    return "the document converter failed";
}

// A private folder for one run of the converter, removed with this.
class RunFolder {
public:
    // mkdtemp replaces the six X in the buffer itself and creates the folder for this user alone,
    // so `pattern` must be a writable string and holds the real name only after the call.
    static std::expected<RunFolder, ToolError> make() {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) base = "/tmp";
        std::string pattern = (base / "quillon-convert-XXXXXX").native();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected(ToolError::failed(short_error_text(SystemError::last_os_error().text)));
        }
        return RunFolder(fs::path(pattern));
    }
    // Empties the source path, since the destructor takes an empty path to mean that there is
    // nothing to remove. Without the exchange, a moved-from object could delete the folder while
    // its new owner still uses it, as when make() hands its result over.
    RunFolder(RunFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    RunFolder& operator=(RunFolder&&) = delete;
    // remove_all deletes a symbolic link itself and does not follow it, so the "data/data" link
    // that run_writer puts here goes while the converter's real data folder stays. An error is
    // dropped, as a destructor has nobody to report it to.
    ~RunFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    explicit RunFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Runs the converter sandboxed with `args`, `input` on its standard input, in `folder`
// when given.
std::expected<std::string, ToolError> run_converter(const Converter& converter, std::vector<std::string> args,
                                                    std::string input, std::optional<fs::path> folder = std::nullopt) {
    // Added here and not by the callers, so that no run of the converter goes without the sandbox.
    args.insert(args.begin(), {"--sandbox", "--quiet"});
    auto output = quillon_linux::run_with_timeout_exact({.program = converter.program,
                                                         .args = std::move(args),
                                                         .limit = converter.limit,
                                                         .working_dir = std::move(folder),
                                                         .input = std::move(input)});
    if (output) return std::move(*output);
    const SystemError& error = output.error();
    // Failures are told apart in this order: the time limit, then a system error number, which
    // means that the program could not be run, and last a run that failed by itself. Only in the
    // last case is the text what the converter wrote, so only that goes through converter_reason.
    if (error.kind == ErrorKind::TimedOut) {
        QLOG_WARN(kLog, "the document converter gave no answer in {} ms and was stopped", converter.limit.count());
        return std::unexpected(ToolError::failed("the document converter gave no answer in time"));
    }
    if (error.os_error != 0) {
        return std::unexpected(
            ToolError::failed(short_error_text(fmt::format("the document converter can't run: {}", error.text))));
    }
    return std::unexpected(ToolError::failed(converter_reason(error.text)));
}

// The converter reads the parts of a DOCX and the EPUB style sheet from its data files,
// which its sandbox lets it read only when they are named on its command line; it looks
// them up as "data/data/..." relative to its working folder. So it runs in a private
// folder whose "data/data" is the data folder, and the files are named through an option
// that the target's writer does not use.
std::expected<std::string, ToolError> run_writer(const Converter& converter, DocumentTarget target, std::string json) {
    // The model comes in on standard input, and "-o -" names standard output as the place for the
    // result, including the binary bytes of a DOCX or EPUB.
    std::vector<std::string> args = {"-f", "json", "-t", std::string(facts_of(target).converter_format), "-o", "-"};
    // Without this the converter writes only the body's content, not a page with its own head.
    if (target == DocumentTarget::Html) args.push_back("--standalone");
    if (target != DocumentTarget::Docx && target != DocumentTarget::Epub) {
        return run_converter(converter, std::move(args), std::move(json));
    }
    // Must live until the converter has ended, since its working folder is in here; it is removed
    // when this function returns, on failure too.
    auto folder = RunFolder::make();
    if (!folder) return std::unexpected(folder.error());
    std::error_code error;
    // The outer "data" is a real folder and the inner one a link to the data folder. The link's
    // target is made absolute because a relative one would be resolved from inside the private
    // folder. Both steps share `error`, and the second is skipped when the first failed, so one
    // check covers them.
    fs::create_directory(folder->path() / "data", error);
    if (!error)
        fs::create_directory_symlink(fs::absolute(converter.data_folder), folder->path() / "data" / "data", error);
    if (error) return std::unexpected(ToolError::failed(short_error_text(error.message())));
    // Each option belongs to the other target's writer: fonts are embedded in an EPUB only, and a
    // reference document does not apply to an EPUB. Exchanged, they would take effect, and the
    // EPUB writer would treat the DOCX parts as a font to embed.
    args.push_back(target == DocumentTarget::Docx ? "--epub-embed-font=data/data/docx"
                                                  : "--reference-doc=data/data/epub.css");
    return run_converter(converter, std::move(args), std::move(json), folder->path());
}

// Feeds `text` to the converter's standard input and keeps its JSON output unread. `format` is the
// converter's own name of the input format, not a file extension.
std::expected<Document, ToolError> read_text(const Converter& converter, std::string_view format, std::string text) {
    auto json = run_converter(converter, {"-f", std::string(format), "-t", "json"}, std::move(text));
    if (!json) return std::unexpected(json.error());
    return Document{std::move(*json)};
}

ToolError failed(std::string_view text) {
    return ToolError::failed(short_error_text(text));
}

// How much of a file of unknown kind is read to tell its kind.
constexpr std::size_t kSniffBytes = 64 * 1024;

// The first `limit` bytes of the file at `path`, or all of a shorter one.
std::expected<std::string, SystemError> read_start(const fs::path& path, std::size_t limit) {
    // O_CLOEXEC keeps a program started meanwhile by another thread from inheriting the
    // descriptor.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    // One read may give fewer bytes than asked for, so reading goes on until the buffer is full or
    // the file ends; a read interrupted by a signal is simply repeated. The string is then cut to
    // what arrived.
    while (filled < limit) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, limit - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(SystemError::last_os_error());
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

std::string_view document_target_extension(DocumentTarget target) {
    return facts_of(target).extension;
}

std::string_view document_target_label_key(DocumentTarget target) {
    return facts_of(target).label_key;
}

std::string_view picture_format_extension(PictureFormat format) {
    // In the order of PictureFormat, whose enumerator is the index, so a new format needs its
    // entry at the same place.
    static constexpr std::string_view kExtensions[] = {"png", "jpg", "webp", "avif", "tiff", "bmp", "ico"};
    return kExtensions[static_cast<std::size_t>(format)];
}

// Only what follows the last dot counts: "A.TAR.GZ" gives "gz", while ".bashrc" and "name." give
// nothing.
std::string text_of_extension(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return {};
    const std::string& text = name.native();
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return ascii_lower(std::string_view(text).substr(dot + 1));
}

// The longer lists belong to the extensions that markup_kind_of knows, as DOCX, EPUB and HTML are
// made from markup only; "xhtml" is therefore in the short list, although it loads as HTML. A
// source is not offered its own format.
std::vector<DocumentTarget> document_targets_for(const fs::path& path) {
    using enum DocumentTarget;
    const std::string extension = text_of_extension(path);
    if (extension == "md" || extension == "markdown") return {Docx, Epub, Html};
    if (extension == "htm" || extension == "html") return {Markdown, Json, Docx, Epub};
    for (const std::string_view other : {"docx", "pptx", "xlsx", "odt", "ods", "odp", "rtf", "csv", "epub", "xhtml"}) {
        if (extension == other) return {Markdown, Json};
    }
    return {};
}

std::vector<PictureFormat> picture_targets() {
    using enum PictureFormat;
    return {Png, Jpeg, Webp, Tiff, Bmp, Ico};
}

std::optional<MarkupKind> markup_kind_of(const fs::path& path) {
    const std::string extension = text_of_extension(path);
    if (extension == "md" || extension == "markdown") return MarkupKind::Markdown;
    if (extension == "htm" || extension == "html") return MarkupKind::Html;
    return std::nullopt;
}

// Works in three steps: settle the kind, get hold of the content or at least make sure that the
// path names a readable kind of entry, then convert by kind. `content` is filled only for
// Markdown, HTML and RTF that was recognized by its content; for the others the path itself is
// passed on.
std::expected<Document, ToolError> load_document(const fs::path& path, const Converter& converter) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return std::unexpected(failed(error.message()));
    const std::string extension = text_of_extension(absolute);

    // A known extension wins without a look at the content; sniffing is for files whose extension
    // is absent or unknown.
    std::optional<InputKind> kind = input_kind_of_extension(extension);
    std::optional<std::string> content;
    const auto unrecognized = [&] {
        if (extension.empty()) {
            return std::unexpected(failed(fmt::format(
                "no extension on {} and the content is neither a known signature nor text", absolute.native())));
        }
        return std::unexpected(failed(fmt::format(
            "unrecognized extension '.{}' and the content is neither a known signature nor text", extension)));
    };
    if (!kind) {
        // The start tells the kind, so a large file of another kind is not read whole.
        auto head = read_start(absolute, kSniffBytes);
        if (!head) return std::unexpected(failed(head.error().text));
        kind = input_kind_of_content(absolute, *head);
        if (!kind) return unrecognized();
    }
    if (*kind == InputKind::Markdown || *kind == InputKind::Html ||
        (*kind == InputKind::Rtf && !input_kind_of_extension(extension))) {
        // Read whole, so a file past the cap is refused rather than cut, as a PDF is.
        auto read = read_file(absolute);
        if (!read) return std::unexpected(failed(read.error().text));
        content = std::move(*read);
        // The sniffed start proves only its own 64 KiB to be text. Invalid bytes may follow later,
        // so a file taken for Markdown by content alone is checked again as a whole.
        if (*kind == InputKind::Markdown && !input_kind_of_extension(extension) && !is_valid_utf8(*content)) {
            return unrecognized();
        }
    } else {
        // The converter and the package reader would say the same in longer words.
        struct stat facts {};
        // stat follows symbolic links, so a link to a folder is refused like the folder itself,
        // and a path that doesn't exist gets the system's reason.
        if (::stat(absolute.c_str(), &facts) != 0) return std::unexpected(failed(SystemError::last_os_error().text));
        if (S_ISDIR(facts.st_mode)) return std::unexpected(failed(SystemError::from_errno(EISDIR).text));
    }

    switch (*kind) {
        case InputKind::Markdown:
        case InputKind::Html: {
            const MarkupKind markup = *kind == InputKind::Html ? MarkupKind::Html : MarkupKind::Markdown;
            return read_markup(*content, markup, converter);
        }
        case InputKind::Xlsx:
        case InputKind::Ods:
        case InputKind::Pptx:
        case InputKind::Odp: {
            auto html = package_file_html(*kind, absolute);
            if (!html) return std::unexpected(failed(html.error()));
            // This page has a fixed, shallow structure of headings, tables and paragraphs, so it
            // skips the nesting check that read_markup makes for markup from outside.
            return read_text(converter, "html", std::move(*html));
        }
        default:
            // Among the kinds that get here, only RTF recognized by its content has been read
            // already; it goes in through standard input.
            if (content) return read_text(converter, converter_format(*kind), std::move(*content));
            // The path is absolute, so the converter never takes it for an option.
            auto json = run_converter(
                converter, {"-f", std::string(converter_format(*kind)), "-t", "json", absolute.native()}, {});
            if (!json) return std::unexpected(json.error());
            return Document{std::move(*json)};
    }
}

std::expected<std::string, ToolError> document_text(const fs::path& path, const std::atomic<bool>& cancel,
                                                    const Converter& converter) {
    auto document = load_document(path, converter);
    if (!document) return std::unexpected(document.error());
    // The flag is looked at once, between the two converter runs, and is not handed to either, so
    // a stop raised during a run takes effect only after it. Relaxed order is enough because no
    // other data depends on the flag.
    if (cancel.load(std::memory_order_relaxed)) return std::unexpected(ToolError::stopped());
    return export_document(*document, DocumentTarget::Markdown, converter);
}

std::expected<std::string, ToolError> document_plain_text(const fs::path& path, const std::atomic<bool>& cancel,
                                                          const Converter& converter) {
    auto document = load_document(path, converter);
    if (!document) return std::unexpected(document.error());
    if (cancel.load(std::memory_order_relaxed)) return std::unexpected(ToolError::stopped());
    // Runs the converter directly because plain text is not a DocumentTarget. "--wrap=none" leaves
    // each paragraph on one line instead of breaking it at a column. The loaded document is local,
    // so its JSON can be moved.
    return run_converter(converter, {"-f", "json", "-t", "plain", "--wrap=none", "-o", "-"}, std::move(document->json));
}

std::expected<Document, ToolError> read_markup(std::string_view text, MarkupKind kind, const Converter& converter) {
    // Checked before a process is started, so refused markup never reaches the converter.
    if (const auto problem = markup_problem(text, kind)) return std::unexpected(failed(*problem));
    return read_text(converter, kind == MarkupKind::Html ? "html" : "markdown", std::string(text));
}

std::expected<std::string, ToolError> export_document(const Document& document, DocumentTarget target,
                                                      const Converter& converter) {
    // The model already is the JSON target, so this case needs no converter run and can't fail.
    if (target == DocumentTarget::Json) return document.json;
    return run_writer(converter, target, document.json);
}

}  // namespace quillon::tools
