/*
 * Sorts a file or directory into a category by its name alone, and tells which names count as
 * hidden, without reading the disk. A path is cut to its last component, then to its extension,
 * which is looked up in one of two hash tables: one for directories, one for everything else. A
 * name without a usable extension is matched against lists of whole names, and what matches
 * nothing ends as the plain folder or other category. The tables are built from the constant lists
 * on first use and are read-only afterwards. Names are treated as raw bytes that may not be valid
 * UTF-8.
 */
#include "core/categories.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/once.h"
#include "core/sys/panic.h"
#include "core/utf8.h"

namespace quillon {
namespace {

using C = FileCategory;
using Names = std::span<const std::string_view>;

// Indexed by the numeric value of the category, so the order here must follow the order of the
// enumerators. The array size catches a key too many, but a missing one would only leave an empty
// key at the end.
constexpr std::array<std::string_view, kFileCategoryCount> kCategoryKeys = {
    "folder", "application", "document", "image",  "video", "audio",    "code",        "archive", "disk_image",
    "font",   "web",         "model_3d", "design", "data",  "subtitle", "certificate", "other",
};

// Extensions of files, in lower case, each in exactly one category.
constexpr std::string_view kDocumentFileExtensions[] = {
    "pdf",  "doc",  "docx", "odt",  "rtf",  "txt",      "md",   "pages",   "key",  "numbers", "xls",      "xlsx",
    "ods",  "ppt",  "pptx", "odp",  "csv",  "epub",     "docm", "dot",     "dotx", "wpd",     "xlsm",     "xlsb",
    "xlt",  "xltx", "pptm", "pps",  "ppsx", "pot",      "potx", "tsv",     "text", "nfo",     "markdown", "mdown",
    "mkd",  "mkdn", "mdwn", "rst",  "adoc", "asciidoc", "org",  "textile", "wiki", "mobi",    "azw",      "azw3",
    "fb2",  "djvu", "ics",  "ical", "vcf",  "vcard",    "dotm", "xltm",    "xlam", "potm",    "ppsm",     "ppam",
    "pst",  "ost",  "msg",  "eml",  "emlx", "mbox",     "one",  "onetoc2", "vsd",  "vsdx",    "vsdm",     "vssx",
    "vstx", "log",  "tex",  "rmd",  "qmd",  "bib",      "xps",  "oxps",    "chm",  "odg",     "wps",      "hwp"};
// Entries must be in lower case, here and in the other extension lists, because the lookup folds
// the name's extension but not the entry: "PNG" in this list would never match.
constexpr std::string_view kImageFileExtensions[] = {
    "png",  "jpg", "jpeg", "gif", "bmp", "svg", "webp", "heic", "heif", "tiff", "tif", "ico",  "avif", "cr2",
    "nef",  "orf", "dng",  "psd", "ai",  "eps", "arw",  "raf",  "rw2",  "cr3",  "jxl", "svgz", "apng", "jpe",
    "jfif", "exr", "hdr",  "tga", "raw", "pef", "srw",  "x3f",  "ppm",  "pgm",  "pbm", "dds",  "qoi"};
constexpr std::string_view kVideoFileExtensions[] = {"mp4",  "mov", "mkv", "avi",  "webm", "m4v",  "mpg",
                                                     "mpeg", "wmv", "flv", "3gp",  "m2ts", "vob",  "mts",
                                                     "ogv",  "mxf", "rm",  "rmvb", "f4v",  "divx", "m2v"};
constexpr std::string_view kAudioFileExtensions[] = {"mp3",  "wav", "flac", "aac", "m4a",  "ogg", "oga",  "opus",
                                                     "aiff", "aif", "wma",  "mid", "midi", "caf", "alac", "m4b",
                                                     "ape",  "amr", "weba", "wv",  "dsf",  "dff", "ac3",  "dts"};
// An extension with two common meanings gets the one of the list that holds it: "ts" is code here,
// so a video stream named clip.ts counts as code, while "mts" and "m2ts" are video.
constexpr std::string_view kCodeFileExtensions[] = {
    "rs",    "js",      "jsx",  "ts",     "tsx",    "py",    "c",     "cpp",    "cc",      "h",     "hpp",
    "java",  "rb",      "go",   "swift",  "kt",     "sh",    "bash",  "zsh",    "fish",    "ps1",   "bat",
    "css",   "scss",    "json", "yaml",   "yml",    "toml",  "xml",   "sql",    "lua",     "php",   "pl",
    "hs",    "ex",      "exs",  "vue",    "svelte", "dart",  "scala", "clj",    "mjs",     "cjs",   "cs",
    "fs",    "m",       "mm",   "zig",    "nim",    "r",     "jl",    "ipynb",  "gradle",  "cmake", "lock",
    "ini",   "conf",    "cfg",  "env",    "jsonc",  "json5", "jsonl", "ndjson", "geojson", "mdx",   "properties",
    "plist", "sass",    "less", "cts",    "pyw",    "pyi",   "cxx",   "c++",    "hh",      "hxx",   "csx",
    "cmd",   "command", "kts",  "groovy", "erl",    "hrl",   "elm",   "ml",     "mli",     "fsx",   "sol",
    "proto", "graphql", "gql",  "tf",     "tfvars", "hcl",   "nix",   "astro",  "diff",    "patch", "asm",
    "s",     "vb",      "psm1", "mk",     "v",      "sv",    "cu",    "metal",  "glsl",    "wgsl",  "hlsl"};
constexpr std::string_view kArchiveFileExtensions[] = {"zip", "tar", "gz",  "tgz",  "bz2", "xz",   "7z",
                                                       "rar", "cab", "zst", "tbz2", "tbz", "lz",   "lzma",
                                                       "jar", "war", "ear", "z",    "lz4", "cpio", "sz"};
// Installers and packages sit here beside true disk images, so setup.exe and tool.deb are
// disk_image, not application.
constexpr std::string_view kDiskImageFileExtensions[] = {
    "dmg", "iso", "pkg",  "mpkg",  "xip",     "apk", "ipa", "deb",  "rpm",  "exe",  "msi", "appimage",
    "img", "vhd", "vmdk", "qcow2", "flatpak", "run", "aab", "msix", "appx", "vhdx", "vdi"};
constexpr std::string_view kFontFileExtensions[] = {"ttf", "otf", "woff", "woff2", "ttc", "eot", "fon", "dfont", "pfb"};
constexpr std::string_view kWebFileExtensions[] = {"html", "htm",        "xhtml",  "shtml", "mhtml",
                                                   "mht",  "webarchive", "webloc", "url"};
constexpr std::string_view kModel3dFileExtensions[] = {"stl",  "obj",  "fbx", "blend", "glb", "gltf", "usdz", "usd",
                                                       "usda", "usdc", "3ds", "dae",   "ply", "3mf",  "step", "stp",
                                                       "iges", "igs",  "skp", "f3d",   "c4d", "max",  "ma",   "mb"};
constexpr std::string_view kDesignFileExtensions[] = {"fig",  "sketch", "xd",  "afdesign", "afphoto",  "afpub",
                                                      "indd", "idml",   "xcf", "kra",      "procreate"};
constexpr std::string_view kDataFileExtensions[] = {
    "sqlite", "sqlite3", "db",  "db3", "mdb", "accdb", "dbf", "parquet", "avro",  "orc", "arrow",  "feather",
    "h5",     "hdf5",    "npy", "npz", "mat", "sav",   "dta", "rds",     "rdata", "pkl", "pickle", "realm"};
constexpr std::string_view kSubtitleFileExtensions[] = {"srt", "vtt", "ass", "ssa", "sbv", "lrc"};
constexpr std::string_view kCertificateFileExtensions[] = {"pem",
                                                           "crt",
                                                           "cer",
                                                           "der",
                                                           "p12",
                                                           "pfx",
                                                           "csr",
                                                           "p7b",
                                                           "p7c",
                                                           "crl",
                                                           "jks",
                                                           "keystore",
                                                           "asc",
                                                           "gpg",
                                                           "mobileprovision",
                                                           "provisionprofile"};
// Application and folder have no group here because only directories get them: a regular file
// named Tool.app finds no entry and ends as other.
const std::pair<C, Names> kFileExtensions[] = {
    {C::document, kDocumentFileExtensions},
    {C::image, kImageFileExtensions},
    {C::video, kVideoFileExtensions},
    {C::audio, kAudioFileExtensions},
    {C::code, kCodeFileExtensions},
    {C::archive, kArchiveFileExtensions},
    {C::disk_image, kDiskImageFileExtensions},
    {C::font, kFontFileExtensions},
    {C::web, kWebFileExtensions},
    {C::model_3d, kModel3dFileExtensions},
    {C::design, kDesignFileExtensions},
    {C::data, kDataFileExtensions},
    {C::subtitle, kSubtitleFileExtensions},
    {C::certificate, kCertificateFileExtensions},
};
// Must equal the sum of the lengths of the lists above, and changes with each extension added or
// removed. It also catches a forgotten comma: "rs" "js" would join into the single entry "rsjs"
// and leave the table one short.
constexpr std::size_t kFileExtensionCount = 423;

// Suffixes of directories that are bundles rather than plain folders.
constexpr std::string_view kApplicationFolderSuffixes[] = {"app"};
// Three of these are also file extensions, since such a document can be one file or a directory.
// That is no duplicate, as uniqueness is required only within one table.
constexpr std::string_view kDocumentFolderSuffixes[] = {"rtfd", "pages", "key", "numbers"};
constexpr std::string_view kCodeFolderSuffixes[] = {"xcodeproj", "xcworkspace"};
// Listed so that these bundles come out as other; without an entry, a directory falls back to
// folder.
constexpr std::string_view kOtherFolderSuffixes[] = {"bundle",        "framework", "plugin",      "kext",
                                                     "photoslibrary", "appex",     "qlgenerator", "prefpane"};
const std::pair<C, Names> kFolderSuffixes[] = {
    {C::application, kApplicationFolderSuffixes},
    {C::document, kDocumentFolderSuffixes},
    {C::code, kCodeFolderSuffixes},
    {C::other, kOtherFolderSuffixes},
};
// The sum of the four lists: 1 + 4 + 2 + 8.
constexpr std::size_t kFolderSuffixCount = 15;

// Exact, case-sensitive names of build files (code).
constexpr std::string_view kBuildFileNames[] = {
    "Makefile",    "Dockerfile",    "Justfile",      "Gemfile",     "Rakefile",    "Podfile",    "makefile",
    "dockerfile",  "justfile",      "gemfile",       "rakefile",    "podfile",     "Procfile",   "Vagrantfile",
    "Brewfile",    "Containerfile", "Caddyfile",     "Jenkinsfile", "Tiltfile",    "CODEOWNERS", "procfile",
    "vagrantfile", "brewfile",      "containerfile", "caddyfile",   "jenkinsfile", "tiltfile",   "codeowners",
};

// Exact, case-sensitive names of project documents: only all-upper and all-lower spellings.
constexpr std::string_view kProjectDocumentNames[] = {
    "TODO",    "todo",    "README",  "NOTICE",  "readme",  "notice",    "LICENSE",   "LICENCE",      "AUTHORS",
    "COPYING", "license", "licence", "authors", "copying", "CHANGELOG", "changelog", "CONTRIBUTING", "contributing",
};

// Dot-files that configure tools (code), without their dot, compared ignoring ASCII case.
constexpr std::string_view kDotFileNames[] = {
    "gitignore",    "gitattributes", "gitmodules", "editorconfig", "dockerignore", "npmrc",
    "nvmrc",        "prettierrc",    "eslintrc",   "babelrc",      "zshrc",        "bashrc",
    "bash_profile", "profile",       "vimrc",      "inputrc",      "wgetrc",       "curlrc",
};

// Junk that other systems leave on shared drives, compared ignoring ASCII case.
constexpr std::string_view kJunkNames[] = {
    "desktop.ini",       "thumbs.db",    "ehthumbs.db",  "ehthumbs_vista.db",
    "$recycle.bin",      "recycler",     "recycled",     "system volume information",
    "pagefile.sys",      "hiberfil.sys", "swapfile.sys", "dumpstack.log",
    "dumpstack.log.tmp", "config.msi",   "msocache",     "$sysreset",
    "$winreagent",       "$windows.~bt", "$windows.~ws", "$getcurrent",
    "bootmgr",           "bootnxt",      "bootsect.bak",
};

// Junk names compared byte for byte; the last one ends in a carriage return.
constexpr std::string_view kExactJunkNames[] = {"Network Trash Folder", "Temporary Items", "Icon\r"};

// These counts stop the build when an entry is lost or two literals merge over a missing comma,
// which would otherwise compile and silently drop both names.
static_assert(std::size(kBuildFileNames) == 28);
static_assert(std::size(kProjectDocumentNames) == 18);
static_assert(std::size(kDotFileNames) == 18);
static_assert(std::size(kJunkNames) == 23);

using Table = std::unordered_map<std::string_view, FileCategory>;

// Flattens the groups into one map from extension to category. The keys are views of string
// literals, which live as long as the program, so the table owns no text. A mistake in the lists
// shows as a panic at the first lookup, not at compile time.
Table build_table(std::span<const std::pair<C, Names>> groups, std::size_t expected) {
    Table table;
    table.reserve(expected);
    // A repeated extension panics even within one list, so the result never depends on the order
    // of the groups.
    for (const auto& [category, names] : groups)
        for (std::string_view name : names)
            if (!table.emplace(name, category).second) panic("file category table lists an extension twice");
    if (table.size() != expected) panic("file category table has the wrong number of extensions");
    return table;
}

Table build_file_extensions() {
    return build_table(kFileExtensions, kFileExtensionCount);
}
Table build_folder_suffixes() {
    return build_table(kFolderSuffixes, kFolderSuffixCount);
}

// Built by the first call that needs them; other first callers wait for it. Never
// destroyed: background threads still sorting at exit must not meet a freed table.
const ComputedCell<Table>& file_extensions = *new ComputedCell<Table>(build_file_extensions);
// A cell of its own, so classifying directories alone never builds the larger file table.
const ComputedCell<Table>& folder_suffixes = *new ComputedCell<Table>(build_folder_suffixes);

// Changes only the bytes A to Z, for example 0x41 to 0x61. Bytes of multi-byte UTF-8 characters
// are 0x80 or above and pass through, so folding neither changes the length of a text nor makes
// valid UTF-8 invalid.
constexpr unsigned char fold_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
}

// Different sizes can be rejected at once because folding keeps the length. Letters outside ASCII
// must match byte for byte.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_ascii(static_cast<unsigned char>(a[i])) != fold_ascii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The array is taken by reference so that its length N is deduced and cannot disagree with the
// list. The scan is linear, which suits lists of a few dozen names.
template <std::size_t N>
bool is_listed(std::string_view name, const std::string_view (&list)[N]) {
    for (std::string_view entry : list)
        if (entry.size() == name.size() && entry == name) return true;
    return false;
}

template <std::size_t N>
bool is_listed_ignoring_ascii_case(std::string_view name, const std::string_view (&list)[N]) {
    for (std::string_view entry : list)
        if (equals_ignoring_ascii_case(entry, name)) return true;
    return false;
}

// Looks an extension up with ASCII letters folded, in a fixed buffer: no allocation.
std::optional<FileCategory> look_up(const Table& table, std::string_view extension) {
    // Bounds the stack buffer below, and is exactly the length of the longest entry,
    // "provisionprofile". A longer extension added to a list would never be found unless this
    // grows too.
    constexpr std::size_t kLongest = 16;
    if (extension.size() > kLongest) return std::nullopt;
    char folded[kLongest];
    for (std::size_t i = 0; i < extension.size(); ++i)
        folded[i] = static_cast<char>(fold_ascii(static_cast<unsigned char>(extension[i])));
    // Covers only the bytes just written; the rest of the buffer is uninitialised. The view must
    // not outlive this call, which holds because only the category is returned, by value.
    const std::string_view key(folded, extension.size());
    if (!is_valid_utf8(key)) return std::nullopt;
    const auto found = table.find(key);
    // An empty extension, as in "report.", also ends here, since no list has an empty entry.
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// Whole names are tried before the leading dot is looked at. A dot-file is then treated as if its
// remainder were an extension, and only after that as a tool's configuration: ".png" is an image,
// ".env" is code through the extension table, and ".zshrc" is code through the dot-file list.
FileCategory category_without_extension(std::string_view name) {
    if (!is_valid_utf8(name)) return C::other;
    if (is_listed(name, kBuildFileNames)) return C::code;
    if (is_listed(name, kProjectDocumentNames)) return C::document;
    if (name.empty() || name.front() != '.') return C::other;
    const std::string_view rest = name.substr(1);
    // Among names coming from category_of(), this is met by "..", whose remainder is a single dot.
    if (rest.find('.') != std::string_view::npos) return C::other;
    if (const auto category = look_up(file_extensions.get(), rest)) return *category;
    if (is_listed_ignoring_ascii_case(rest, kDotFileNames)) return C::code;
    return C::other;
}

}  // namespace

// The result is a view into the argument and lives no longer than it. Only '/' separates
// components, and a path ending in one gives an empty component.
std::string_view name_component(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Only the last dot counts, so "a.tar.gz" gives "gz". A dot in first place marks a dot-file and
// gives no extension, while "report." gives an empty one, which callers can tell from none.
std::optional<std::string_view> name_extension(std::string_view component) {
    // The last dot of ".." is at index 1, so without this test it would pass as a name with an
    // empty extension.
    if (component == "..") return std::nullopt;
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return component.substr(dot + 1);
}

// There is no range check, so the value must be a real enumerator. The view returned stays valid
// for the whole run.
std::string_view category_key(FileCategory category) {
    return kCategoryKeys[static_cast<std::size_t>(category)];
}

// An extension in valid UTF-8 settles the matter even when it is unknown: "Makefile.foo" is other,
// without a look at the build file names. For a directory the file extensions do not count, so
// "scans.pdf" is a folder there and a document as a file.
FileCategory category_of(std::string_view name, EntryKind kind) {
    const std::string_view component = name_component(name);
    const std::optional<std::string_view> extension = name_extension(component);
    if (extension && is_valid_utf8(*extension)) {
        if (kind == EntryKind::directory) return look_up(folder_suffixes.get(), *extension).value_or(C::folder);
        return look_up(file_extensions.get(), *extension).value_or(C::other);
    }
    // Reached without an extension or with one that is not valid UTF-8. The lists of whole names
    // are for files only, so a directory called "README" stays a folder.
    if (kind == EntryKind::directory) return C::folder;
    return category_without_extension(component);
}

// Tests the name as given, without cutting a path: "a/.git" is not hidden, ".git" is. An empty
// name is not hidden.
bool is_hidden_name(std::string_view name) {
    if (!name.empty() && name.front() == '.') return true;
    // The size test keeps a lone "~" visible. This rule and the dot rule look at single bytes, so
    // they come before the UTF-8 check and also hide names that are not valid UTF-8.
    if (name.size() >= 2 && (name.starts_with("~$") || name.ends_with('~'))) return true;
    if (!is_valid_utf8(name)) return false;
    // "THUMBS.DB" is hidden through the second list, but "temporary items" is not, as the first
    // list demands the exact spelling.
    return is_listed(name, kExactJunkNames) || is_listed_ignoring_ascii_case(name, kJunkNames);
}

}  // namespace quillon
