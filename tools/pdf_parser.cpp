// Built as C++17: see pdf_parser.h. Neither this file nor what it includes may need more.
#include "tools/pdf_parser.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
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
            (void)stream.pipeStreamData(&counter, 0, qpdf_dl_generalized, true);
        } catch (const std::length_error&) {
        }
        if (counter.exceeded()) {
            throw std::runtime_error("object stream " + std::to_string(number) + " unpacks to more than " +
                                     std::to_string(limit) + " bytes");
        }
    }
}

}  // namespace

void Delete::operator()(QPDF* pdf) const {
    delete pdf;
}

Parsed parse(const std::string& description, const char* data, std::size_t size, std::uint64_t object_stream_limit) {
    try {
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
