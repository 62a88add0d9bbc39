// Built as C++17: see pdf_parser.h. Neither this file nor what it includes may need more.
#include "tools/pdf_parser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace quillon::tools {

// Declared in pdf.h, which is C++20 and cannot be included here.
bool pdf_decode_inverted(const QPDFObjectHandle& picture_dictionary);

bool pdf_decode_inverted(const QPDFObjectHandle& picture_dictionary) {
    QPDFObjectHandle dictionary = picture_dictionary;
    if (dictionary.isStream()) dictionary = dictionary.getDict();
    if (!dictionary.isDictionary()) return false;
    QPDFObjectHandle decode = dictionary.getKey("/Decode");
    if (decode.isIndirect() || !decode.isArray() || decode.getArrayNItems() == 0) return false;
    QPDFObjectHandle first = decode.getArrayItem(0);
    if (first.isIndirect() || !(first.isInteger() || first.isReal())) return false;
    return static_cast<float>(first.getNumericValue()) >= 0.5F;
}

namespace pdf_parser {
namespace {

// Counts the bytes an object stream unpacks to and stops the unpacking past the limit.
class CountingPipeline final : public Pipeline {
public:
    explicit CountingPipeline(std::uint64_t limit) : Pipeline("object stream count", nullptr), limit_(limit) {}

    void write(unsigned char const*, size_t len) override {
        count_ += len;
        if (count_ > limit_) {
            exceeded_ = true;
            throw std::length_error("object stream unpacks past its limit");
        }
    }
    void finish() override {}

    bool exceeded() const { return exceeded_; }

private:
    std::uint64_t limit_;
    std::uint64_t count_ = 0;
    bool exceeded_ = false;
};

// The parser itself has no limit on unpacked object streams and unpacks one whole when it
// first resolves an object in it. So before anything is resolved, every object stream the
// cross-reference table names is unpacked once through a counter, which holds no data.
void check_object_streams(QPDF& pdf, std::uint64_t limit) {
    std::vector<int> streams;
    for (const auto& [object, entry] : pdf.getXRefTable()) {
        if (entry.getType() == 2) streams.push_back(entry.getObjStreamNumber());
    }
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
    for (const int number : streams) {
        QPDFObjectHandle stream = pdf.getObjectByID(number, 0);
        if (!stream.isStream()) continue;  // the parser reports it when an object in it is read
        CountingPipeline counter(limit);
        try {
            (void)stream.pipeStreamData(&counter, 0, qpdf_dl_specialized, true);
        } catch (const std::length_error&) {
        }
        if (counter.exceeded()) {
            throw std::runtime_error("object stream " + std::to_string(number) + " unpacks to more than " +
                                     std::to_string(limit) + " bytes");
        }
    }
}

// Keeps what a picture stream decodes to, up to the bytes the picture needs, and stops
// the decoding past them: a small stream may inflate to far more than any picture.
class CappedPipeline final : public Pipeline {
public:
    explicit CappedPipeline(std::uint64_t limit) : Pipeline("picture samples", nullptr), limit_(limit) {}

    void write(unsigned char const* data, size_t len) override {
        if (len > limit_ - kept_.size()) {
            exceeded_ = true;
            throw std::length_error("picture stream decodes past its size");
        }
        kept_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

    bool exceeded() const { return exceeded_; }
    std::string take() { return std::move(kept_); }

private:
    std::uint64_t limit_;
    std::string kept_;
    bool exceeded_ = false;
};

// The names of a stream's filters, in order; none for a missing /Filter, and a name
// that stands for no filter at all when the entry is neither a name nor names.
std::vector<std::string> filters_of(QPDFObjectHandle dictionary) {
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    std::vector<std::string> names;
    if (filter.isNull()) return names;
    if (filter.isName()) return {filter.getName()};
    if (!filter.isArray()) return {"?"};
    for (int i = 0; i < filter.getArrayNItems(); ++i) {
        QPDFObjectHandle item = filter.getArrayItem(i);
        names.push_back(item.isName() ? item.getName() : "?");
    }
    return names;
}

std::uint64_t dimension_of(QPDFObjectHandle dictionary, const char* key) {
    QPDFObjectHandle value = dictionary.getKey(key);
    if (!value.isInteger() || value.getIntValue() <= 0) return 0;
    return static_cast<std::uint64_t>(value.getIntValue());
}

bool is_pdf_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

// Reads a whole number at `at` (after blanks), moving past it.
bool read_number(const char* data, std::size_t size, std::size_t& at, std::int64_t& number) {
    while (at < size && is_pdf_space(data[at])) ++at;
    const std::size_t start = at;
    number = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9' && at - start < 18)
        number = number * 10 + (data[at++] - '0');
    return at > start;
}

bool read_word(const char* data, std::size_t size, std::size_t& at, const char* word) {
    while (at < size && is_pdf_space(data[at])) ++at;
    const std::size_t length = std::strlen(word);
    if (size - at < length || std::memcmp(data + at, word, length) != 0) return false;
    at += length;
    return true;
}

std::optional<std::int64_t> integer_of(QPDFObjectHandle dictionary, const char* key) {
    QPDFObjectHandle value = dictionary.getKey(key);
    if (value.isIndirect() || !value.isInteger()) return std::nullopt;
    return value.getIntValue();
}

// The parser also unpacks every cross-reference stream while it opens a file, again with
// no limit. So before it opens one, the cross-reference sections that the file's last
// "startxref" and their /Prev and /XRefStm entries name are looked at, and each stream
// among them is unpacked once through the counter, with the parser's own filters.
void check_xref_streams(const char* data, std::size_t size, std::uint64_t limit) {
    const std::size_t tail = size > 1024 ? size - 1024 : 0;
    const char* found = nullptr;
    for (const char* at = data + tail; at + 9 <= data + size; ++at) {
        if (std::memcmp(at, "startxref", 9) == 0) found = at;
    }
    if (found == nullptr) return;  // the parser recovers or reports it
    std::size_t at = static_cast<std::size_t>(found - data) + 9;
    std::int64_t first = 0;
    if (!read_number(data, size, at, first)) return;

    QPDF scratch;
    scratch.emptyPDF();
    Buffer view(reinterpret_cast<unsigned char*>(const_cast<char*>(data)), size);
    auto input = std::make_shared<BufferInputSource>("cross-reference check", &view);
    std::vector<std::int64_t> pending{first};
    std::set<std::int64_t> seen;
    while (!pending.empty() && seen.size() < 256) {
        const std::int64_t offset = pending.back();
        pending.pop_back();
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= size || !seen.insert(offset).second) continue;
        try {
            std::size_t position = static_cast<std::size_t>(offset);
            const bool table = read_word(data, size, position, "xref");
            if (table) {
                static constexpr char kTrailer[] = "trailer";
                const char* trailer = std::search(data + position, data + size, kTrailer, kTrailer + 7);
                if (trailer == data + size) continue;
                position = static_cast<std::size_t>(trailer - data) + 7;
            } else {
                std::int64_t number = 0;
                std::int64_t generation = 0;
                if (!read_number(data, size, position, number) || !read_number(data, size, position, generation) ||
                    !read_word(data, size, position, "obj")) {
                    continue;
                }
            }
            input->seek(static_cast<qpdf_offset_t>(position), SEEK_SET);
            QPDFTokenizer tokenizer;
            bool empty = false;
            QPDFObjectHandle dictionary =
                QPDFObjectHandle::parse(input, "cross-reference section", tokenizer, empty, nullptr, &scratch);
            if (!dictionary.isDictionary()) continue;
            for (const char* key : {"/Prev", "/XRefStm"}) {
                if (const auto next = integer_of(dictionary, key)) pending.push_back(*next);
            }
            if (table || !dictionary.getKey("/Type").isNameAndEquals("/XRef")) continue;

            position = static_cast<std::size_t>(input->tell());
            const auto length = integer_of(dictionary, "/Length");
            if (!length || *length < 0 || !read_word(data, size, position, "stream")) continue;
            if (position < size && data[position] == '\r') ++position;
            if (position < size && data[position] == '\n') ++position;
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(*length), size - position);
            QPDFObjectHandle stream = QPDFObjectHandle::newStream(&scratch, std::string(data + position, count));
            stream.getDict().replaceKey("/Filter", dictionary.getKey("/Filter"));
            stream.getDict().replaceKey("/DecodeParms", dictionary.getKey("/DecodeParms"));
            CountingPipeline counter(limit);
            try {
                (void)stream.pipeStreamData(&counter, 0, qpdf_dl_specialized, true);
            } catch (const std::length_error&) {
            }
            if (counter.exceeded()) {
                throw std::length_error("cross-reference stream at offset " + std::to_string(offset) +
                                        " unpacks to more than " + std::to_string(limit) + " bytes");
            }
        } catch (const std::length_error&) {
            throw;
        } catch (const std::exception&) {
            // A section that does not read is the parser's to report.
        }
    }
}

// The pictures a page draws itself (not those inside its forms), by their resource names.
// The library's page helpers would find the same, but their classes derive from ones whose
// typeinfo the program cannot link against: the library loads on its first call.
std::map<std::string, QPDFObjectHandle> page_images(QPDFObjectHandle page) {
    // A page without resources of its own has those of the nearest page-tree node above it.
    QPDFObjectHandle resources = QPDFObjectHandle::newNull();
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle node = page; node.isDictionary(); node = node.getKey("/Parent")) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
        if (node.hasKey("/Resources")) {
            resources = node.getKey("/Resources");
            break;
        }
    }
    std::map<std::string, QPDFObjectHandle> images;
    if (!resources.isDictionary()) return images;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return images;
    for (auto& [name, xobject] : xobjects.getDictAsMap())
        if (xobject.isImage()) images.emplace(name, xobject);
    return images;
}

}  // namespace

void Delete::operator()(QPDF* pdf) const {
    delete pdf;
}

PagePicture first_page_picture(QPDF& pdf, std::uint64_t max_pixels) {
    PagePicture picture;
    try {
        const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
        if (pages.empty()) {
            picture.error = "the PDF has no pages";
            return picture;
        }
        const std::map<std::string, QPDFObjectHandle> images = page_images(pages.front());
        std::optional<QPDFObjectHandle> chosen;
        std::uint64_t chosen_area = 0;
        for (auto [name, image] : images) {
            QPDFObjectHandle dictionary = image.getDict();
            const std::uint64_t width = dimension_of(dictionary, "/Width");
            const std::uint64_t height = dimension_of(dictionary, "/Height");
            const std::uint64_t area = width != 0 && height > std::numeric_limits<std::uint64_t>::max() / width
                                           ? std::numeric_limits<std::uint64_t>::max()
                                           : width * height;
            if (!chosen || area >= chosen_area) {
                chosen = image;
                chosen_area = area;
            }
        }
        if (!chosen) {
            picture.error = "the first page has no picture";
            return picture;
        }
        QPDFObjectHandle dictionary = chosen->getDict();
        const std::vector<std::string> filters = filters_of(dictionary);
        if (filters.size() == 1 && filters.front() == "/DCTDecode") {
            picture.kind = PagePicture::Kind::Jpeg;
            const std::shared_ptr<Buffer> raw = chosen->getRawStreamData();
            picture.bytes.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
            return picture;
        }
        if (!filters.empty() && filters.back() != "/FlateDecode") {
            picture.error = "the page's picture format can't be read";
            return picture;
        }
        picture.width = dimension_of(dictionary, "/Width");
        picture.height = dimension_of(dictionary, "/Height");
        if (picture.width == 0 || picture.height == 0 || picture.width > 0xFFFFFFFFU || picture.height > 0xFFFFFFFFU ||
            picture.height > max_pixels / picture.width) {
            picture.error = "the page's picture is too large";
            return picture;
        }
        QPDFObjectHandle bits = dictionary.getKey("/BitsPerComponent");
        picture.bits_per_component = bits.isInteger() && bits.getIntValue() > 0 && bits.getIntValue() <= 64
                                         ? static_cast<unsigned>(bits.getIntValue())
                                         : 8U;
        picture.inverted = pdf_decode_inverted(dictionary);
        CappedPipeline samples(3 * picture.width * picture.height);
        bool filtered = false;
        bool decoded = false;
        try {
            decoded = chosen->pipeStreamData(&samples, &filtered, 0, qpdf_dl_generalized, true);
        } catch (const std::length_error&) {
        }
        if (samples.exceeded()) {
            picture.error = "the page's picture decodes past its size";
            return picture;
        }
        if (!decoded || (!filters.empty() && !filtered)) {
            picture.error = "the page's picture can't be decoded";
            return picture;
        }
        picture.kind = PagePicture::Kind::Samples;
        picture.bytes = samples.take();
        return picture;
    } catch (const std::exception& error) {
        picture = PagePicture{};
        picture.error = error.what();
        return picture;
    }
}

Parsed parse(const std::string& description, const char* data, std::size_t size, std::uint64_t object_stream_limit) {
    try {
        check_xref_streams(data, size, object_stream_limit);
        Owned pdf(new QPDF());
        pdf->setSuppressWarnings(true);
        pdf->processMemoryFile(description.c_str(), data, size);
        check_object_streams(*pdf, object_stream_limit);
        return {std::move(pdf), {}};
    } catch (const std::exception& error) {
        return {nullptr, error.what()};
    }
}

}  // namespace pdf_parser
}  // namespace quillon::tools
