// The language library: GB (936) <-> Big5 (950), and simplified <-> traditional within
// UTF-8. The bytes go through UTF-8, where OpenCC maps simplified and traditional
// characters with its phrase and character tables.
// The Taiwan tables are used because Big5 is Taiwan's code page: their variants ("為",
// "裡", "著") exist in Big5, where the generic traditional forms ("爲", "裏") partly do not.
#include "services/langlib/Vuzezavedu.h"

#include <opencc/opencc.h>

#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/core/Exception.h"
#include "platform/text/CodePage.h"
#include "serviceapi/LanguageLibrary.h"

// Callers reach the exports through pointers of exactly these types.
static_assert(std::is_same_v<decltype(&::GBtoBIG5), langlib::ConvertProc>);
static_assert(std::is_same_v<decltype(&::BIG5toGB), langlib::ConvertProc>);
static_assert(std::is_same_v<decltype(&::SimplifiedToTraditional), langlib::ConvertProc>);
static_assert(std::is_same_v<decltype(&::TraditionalToSimplified), langlib::ConvertProc>);
static_assert(std::is_same_v<decltype(&::GetBIG5Data), langlib::DataNameProc>);
static_assert(std::is_same_v<decltype(&::GetGBData), langlib::DataNameProc>);
static_assert(std::is_same_v<decltype(&::SaveOrder), langlib::SaveOrderProc>);

namespace {

constexpr const char* kToBig5Config = "s2tw.json";
constexpr const char* kToGBConfig = "tw2s.json";

class Converter {
public:
    explicit Converter(const char* config) : config_(config) {}
    ~Converter() {
        if (handle_ != kFailed) opencc_close(handle_);
    }

    std::string Convert(const std::string& utf8) {
        std::call_once(opened_, [this] { handle_ = opencc_open(config_); });
        if (handle_ == kFailed)
            throw Exception(std::string("Vuzezavedu: cannot open the character table ") + config_ + ": " +
                            opencc_error());
        std::unique_ptr<char, void (*)(char*)> out(opencc_convert_utf8(handle_, utf8.data(), utf8.size()),
                                                   opencc_convert_utf8_free);
        if (!out) throw Exception(std::string("Vuzezavedu: conversion failed: ") + opencc_error());
        return out.get();
    }

private:
    inline static const opencc_t kFailed = reinterpret_cast<opencc_t>(-1);
    const char* config_;
    std::once_flag opened_;
    opencc_t handle_ = kFailed;
};

// Opened on first use and kept while the library is loaded: a table takes far longer to
// open than a form's texts take to convert.
Converter toBig5(kToBig5Config);
Converter toGB(kToGBConfig);

std::string Run(Converter& converter, const std::string& textIn, int from, int to) {
    if (textIn.empty()) return {};
    // The tables take well-formed UTF-8 only: a text that already is UTF-8 goes through
    // the same conversion as the others do, which makes each malformed byte a "?".
    const std::string utf8 = from == text::CP_UTF8 ? text::FromUtf16(text::ToUtf16(textIn, text::CP_UTF8), text::CP_UTF8)
                                                   : text::Convert(textIn, from, text::CP_UTF8);
    // The table library hands back a C string, which would end the text at its first
    // NUL byte; each piece between NULs is converted on its own and the NULs kept.
    std::string converted;
    for (size_t start = 0;;) {
        const size_t nul = utf8.find('\0', start);
        const std::string piece = utf8.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
        if (!piece.empty()) converted += converter.Convert(piece);
        if (nul == std::string::npos) break;
        converted += '\0';
        start = nul + 1;
    }
    return text::Convert(converted, text::CP_UTF8, to);
}

}  // namespace

extern "C" {

std::string GBtoBIG5(const std::string& Text) { return Run(toBig5, Text, text::CP_GBK, text::CP_BIG5); }

std::string BIG5toGB(const std::string& Text) { return Run(toGB, Text, text::CP_BIG5, text::CP_GBK); }

std::string SimplifiedToTraditional(const std::string& Text) { return Run(toBig5, Text, text::CP_UTF8, text::CP_UTF8); }

std::string TraditionalToSimplified(const std::string& Text) { return Run(toGB, Text, text::CP_UTF8, text::CP_UTF8); }

const char* GetBIG5Data() { return kToBig5Config; }

const char* GetGBData() { return kToGBConfig; }

int SaveOrder() { return 0; }
}
