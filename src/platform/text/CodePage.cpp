// The process code page and conversions between code pages and UTF-16 through iconv.
#include "platform/text/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"

namespace text {

namespace {

// UTF-16 little endian: the wide strings of the controller boundary. Internal only.
constexpr int CP_UTF16LE = 1200;

std::atomic<int> g_processCodePage{0};  // 0: not decided yet

std::string IconvNameInternal(int codePage) {
    if (codePage == CP_UTF16LE) return "UTF-16LE";
    return IconvName(codePage);
}

// iconv descriptors are costly to open and serve one conversion at a time. They are kept
// in one pool for the process, not per thread: a thread-local cache with a destructor
// would tie this library to every thread that ever converted a text (the library could
// not be unloaded while such a thread lives) and would close its descriptors only when
// the thread ends. A descriptor is taken out of the pool for one conversion and put back
// after it; the pool closes them all when the library goes.
class ConverterPool {
public:
    ~ConverterPool() {
        closed_ = true;
        for (auto& [key, free] : free_)
            for (iconv_t cd : free) iconv_close(cd);
    }

    iconv_t Take(int from, int to) {
        const auto key = std::make_pair(from, to);
        if (!closed_) {
            std::lock_guard lock(mutex_);
            auto it = free_.find(key);
            if (it != free_.end() && !it->second.empty()) {
                iconv_t cd = it->second.back();
                it->second.pop_back();
                return cd;
            }
        }
        iconv_t cd = iconv_open(IconvNameInternal(to).c_str(), IconvNameInternal(from).c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw EConvertError("No conversion from code page " + std::to_string(from) + " to code page " +
                                std::to_string(to));
        return cd;
    }

    void Give(int from, int to, iconv_t cd) {
        if (closed_) {
            iconv_close(cd);
            return;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        free_[std::make_pair(from, to)].push_back(cd);
    }

private:
    // A text converted while the program's static objects are destroyed, after the pool,
    // gets a descriptor of its own.
    static inline bool closed_ = false;
    std::mutex mutex_;
    std::map<std::pair<int, int>, std::vector<iconv_t>> free_;
};

ConverterPool& Converters() {
    static ConverterPool pool;
    return pool;
}

// One descriptor of the pool for the length of one conversion.
class PooledConverter {
public:
    PooledConverter(int from, int to) : from_(from), to_(to), cd_(Converters().Take(from, to)) {}
    ~PooledConverter() { Converters().Give(from_, to_, cd_); }
    PooledConverter(const PooledConverter&) = delete;
    PooledConverter& operator=(const PooledConverter&) = delete;
    iconv_t get() const noexcept { return cd_; }

private:
    int from_, to_;
    iconv_t cd_;
};

// Length of the source character starting at p, so that one unconvertible or malformed
// character is replaced by exactly one "?".
size_t SourceCharLength(const unsigned char* p, size_t left, int codePage) {
    if (left == 0) return 0;
    if (codePage == CP_UTF16LE) {
        if (left < 2) return left;
        unsigned unit = p[0] | (p[1] << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
            unsigned next = p[2] | (p[3] << 8);
            if (next >= 0xDC00 && next <= 0xDFFF) return 4;
        }
        return 2;
    }
    return CharLength(codePage, std::string_view(reinterpret_cast<const char*>(p), left), 0);
}

std::string QuestionMark(int codePage) {
    if (codePage == CP_UTF16LE) return std::string("?\0", 2);
    return "?";
}

// strict: stop at the first character that has no counterpart (or is malformed) and
// answer false with its byte offset in badAt, instead of writing "?" for it.
bool ConvertBytes(std::string_view s, int from, int to, std::string& out, bool strict, size_t* badAt) {
    out.clear();
    if (s.empty()) return true;
    const PooledConverter converter(from, to);
    iconv_t cd = converter.get();
    const std::string question = QuestionMark(to);
    out.reserve(s.size() * 2 + 8);
    char buf[4096];
    auto* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ (malformed or without counterpart) or EINVAL (cut off at the end).
        if (strict) {
            if (badAt) *badAt = s.size() - inLeft;
            return false;
        }
        size_t skip = SourceCharLength(reinterpret_cast<const unsigned char*>(in), inLeft, from);
        if (skip == 0) break;
        in += skip;
        inLeft -= skip;
        out += question;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state (none for the code pages we use, but cheap).
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    return true;
}

std::string ConvertBytes(std::string_view s, int from, int to) {
    std::string out;
    ConvertBytes(s, from, to, out, false, nullptr);
    return out;
}

}  // namespace

int ProcessCodePage() {
    int cp = g_processCodePage.load(std::memory_order_relaxed);
    if (cp == 0) {
        cp = EnvironmentCodePage();
        int expected = 0;
        if (!g_processCodePage.compare_exchange_strong(expected, cp)) cp = expected;
    }
    return cp;
}

void SetProcessCodePage(int codePage) {
    g_processCodePage.store(codePage > 0 ? codePage : EnvironmentCodePage());
}

int EnvironmentCodePage() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return CodePageFromLocaleName(v);
    }
    return CP_UTF8;
}

int CodePageFromLocaleName(std::string_view localeName) {
    std::string name = LowerCase(localeName);
    if (name.empty() || name == "c" || name == "posix") return CP_UTF8;
    auto dot = name.find('.');
    if (dot == std::string::npos) return CP_UTF8;
    std::string cs = name.substr(dot + 1);
    if (auto at = cs.find('@'); at != std::string::npos) cs.resize(at);
    std::string compact;
    for (char c : cs)
        if (c != '-' && c != '_') compact += c;
    if (compact == "gbk" || compact == "gb2312" || compact == "gb18030" || compact == "cp936") return CP_GBK;
    if (compact == "big5" || compact == "big5hkscs" || compact == "cp950") return CP_BIG5;
    if (compact == "iso88591" || compact == "cp1252" || compact == "iso885915") return CP_WESTERN;
    return CP_UTF8;
}

std::string IconvName(int codePage) {
    switch (codePage) {
        case CP_UTF8: return "UTF-8";
        case CP_GBK: return "CP936";
        case CP_BIG5: return "CP950";
        case CP_WESTERN: return "CP1252";
        default: return "CP" + std::to_string(codePage);
    }
}

std::string Convert(std::string_view s, int fromCodePage, int toCodePage) {
    if (fromCodePage == toCodePage) return std::string(s);
    return ConvertBytes(s, fromCodePage, toCodePage);
}

bool TryConvert(std::string_view s, int fromCodePage, int toCodePage, std::string& out, size_t* badAt) {
    // The same code page too: the text must be a valid one of it.
    return ConvertBytes(s, fromCodePage, toCodePage, out, true, badAt);
}

std::u16string ToUtf16(std::string_view ansi, int codePage) {
    std::string bytes = ConvertBytes(ansi, codePage, CP_UTF16LE);
    std::u16string r(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return r;
}

std::string FromUtf16(std::u16string_view wide, int codePage) {
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t c : wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return ConvertBytes(bytes, CP_UTF16LE, codePage);
}

std::string ToUtf8(std::string_view ansi, int codePage) { return Convert(ansi, codePage, CP_UTF8); }

std::string FromUtf8(std::string_view utf8, int codePage) { return Convert(utf8, CP_UTF8, codePage); }

bool IsLeadByte(int codePage, unsigned char b) {
    if (codePage == CP_GBK || codePage == CP_BIG5) return b >= 0x81 && b <= 0xFE;
    return false;
}

size_t CharLength(int codePage, std::string_view s, size_t pos) {
    if (pos >= s.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const size_t left = s.size() - pos;
    if (codePage == CP_UTF8) {
        unsigned char b = p[0];
        size_t want = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
        size_t n = 1;
        while (n < want && n < left && (p[n] & 0xC0) == 0x80) ++n;
        return n;
    }
    if (IsLeadByte(codePage, p[0]) && left >= 2) {
        unsigned char t = p[1];
        // A byte that cannot be a trail byte (control, blank, digit...) starts the next character.
        if (t >= 0x40 && t != 0x7F && t != 0xFF) return 2;
    }
    return 1;
}

std::vector<std::string> SplitChars(int codePage, std::string_view s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = CharLength(codePage, s, i);
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace text
