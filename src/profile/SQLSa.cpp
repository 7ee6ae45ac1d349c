// The stored form of database passwords in the server profile, decoded and encoded.
#include "profile/SQLSa.h"

#include <cstdint>

#include "platform/core/Exception.h"
#include "platform/core/RunScope.h"
#include "platform/text/CodePage.h"
#include "profile/AlertLog.h"

namespace {

// Places each byte is rotated by, chosen by its position (1-based, cycling). No entry is
// 0 or 8, so no byte is ever stored as it is typed.
constexpr int kRotation[] = {3, 1, 6, 2, 7, 4, 5};
constexpr size_t kRotationCount = sizeof(kRotation) / sizeof(kRotation[0]);

int PlacesFor(size_t position) { return kRotation[(position - 1) % kRotationCount]; }

uint8_t RotateLeft(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }
uint8_t RotateRight(uint8_t b, int n) { return static_cast<uint8_t>((b >> n) | (b << (8 - n))); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EncodeSQLSa(const std::string& Plain) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::string& source = Plain.empty() ? std::string(kEmptyPasswordMarker) : Plain;
    std::string stored;
    stored.reserve(source.size() * 2);
    for (size_t i = 0; i < source.size(); ++i) {
        uint8_t b = RotateLeft(static_cast<uint8_t>(source[i]), PlacesFor(i + 1));
        stored += kDigits[b >> 4];
        stored += kDigits[b & 0x0F];
    }
    return stored;
}

std::string DecodeSQLSa(const std::string& Stored) {
    std::string plain;
    try {
        for (size_t pair = 1; Stored.size() >= 2 * pair; ++pair) {
            int high = HexDigit(Stored[2 * pair - 2]);
            int low = HexDigit(Stored[2 * pair - 1]);
            // The message names the pair only by number: the stored text is a secret too.
            if (high < 0 || low < 0)
                throw EConvertError("Stored password pair " + std::to_string(pair) +
                                    " is not a hexadecimal number");
            plain += static_cast<char>(RotateRight(static_cast<uint8_t>(high * 16 + low), PlacesFor(pair)));
        }
    } catch (const Exception& e) {
        // A run reads the profile in the host, the framework and each back end: one report
        // of a stored text per run says all there is to say.
        if (FirstTimeInRun("DecodeSQLSa " + Stored))
            WriteErrorReport(&e, EncodeSQLSa("DecodeSQLSa"), text::Ansi("解析 Sa 时发生错误!"));
        return kBadPasswordMarker;
    }
    if (plain == kEmptyPasswordMarker) return {};
    return plain;
}
