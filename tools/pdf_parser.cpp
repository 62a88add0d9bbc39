// Built as C++17: see pdf_parser.h. Neither this file nor what it includes may need more.
#include "tools/pdf_parser.h"

#include <algorithm>
#include <cstring>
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

}  // namespace

void Delete::operator()(QPDF* pdf) const {
    delete pdf;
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
