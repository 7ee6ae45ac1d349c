// The replenishment formula's evaluator on any text: the infix is converted or refused
// with one of its messages, the postfix is computed or refused, arithmetic faults are
// raised as the system's exceptions, and substitution leaves no letter of a value behind.
#include <cmath>
#include <cstring>

#include "FuzzCheck.h"
#include "dhqb01/PostfixEval.h"
#include "platform/core/Exception.h"

namespace {

bool IsPostfixChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ' ' || std::strchr("+-*/", c); }

// "%f" with two decimals: an optional minus, digits, a point, two digits.
bool IsTwoDecimals(const std::string& v) {
    size_t i = v[0] == '-' ? 1 : 0;
    const size_t point = v.find('.');
    if (point == std::string::npos || point == i || v.size() != point + 3) return false;
    for (size_t k = i; k < v.size(); ++k)
        if (k != point && (v[k] < '0' || v[k] > '9')) return false;
    return true;
}

bool IsCalcMessage(const std::string& v) {
    return v == MsgOperantExpected || v == MsgNumberInvalidate || v == MsgOpcodeExpected || v == MsgValueExpected;
}

double ValueFrom(const uint8_t* data, size_t size, size_t slot) {
    uint64_t bits = 0;
    for (size_t k = 0; k < 8; ++k) bits = bits << 8 | (slot * 8 + k < size ? data[slot * 8 + k] : 0);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return std::isfinite(v) ? v : static_cast<double>(bits % 100000) / 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view infix = FuzzText(data, size);
    const std::string postfix = ToPostfix(infix);
    if (!IsToPostfixMessage(postfix)) {
        for (char c : postfix) FUZZ_CHECK(IsPostfixChar(c), "postfix of '" + Shown(infix) + "': " + Shown(postfix));
        try {
            const std::string value = CalcPostfix(postfix);
            FUZZ_CHECK(IsCalcMessage(value) || IsTwoDecimals(value), "value of '" + Shown(postfix) + "': " + value);
        } catch (const Exception&) {
            // Division by zero, overflow, a whole number out of range: the batch's zero.
        }
    }
    // The letters take their values' digits (positional, a negative one as (0-x)); none of
    // those texts holds a letter that a later replacement would take for a variable.
    FormulaValues values{ValueFrom(data, size, 0), ValueFrom(data, size, 1), ValueFrom(data, size, 2),
                         ValueFrom(data, size, 3), ValueFrom(data, size, 4), ValueFrom(data, size, 5),
                         ValueFrom(data, size, 6)};
    const std::string expression = SubstituteFormula(infix, values);
    for (char letter : FormulaLetters)
        FUZZ_CHECK(expression.find(letter) == std::string::npos,
                   std::string("letter ") + letter + " left in '" + Shown(expression) + "'");
    return 0;
}
