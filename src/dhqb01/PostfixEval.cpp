// The formula evaluator: letters to numbers, infix to postfix, postfix to a value.
#include "dhqb01/PostfixEval.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/text/CodePage.h"
#include "platform/text/FloatText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits and points that starts at i.
size_t NumberEnd(std::string_view s, size_t i) {
    while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) ++i;
    return i;
}

double ParseNumber(std::string_view run) {
    if (run.find('.') == std::string_view::npos) {
        // Whole numbers are read as 32-bit integers, as the formula always has been.
        int32_t whole = 0;
        const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), whole);
        if (ec != std::errc() || end != run.data() + run.size())
            throw EConvertError("the whole number " + std::string(run) +
                                " is larger than 2147483647, the largest the evaluator reads without a point");
        return whole;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (ec == std::errc::result_out_of_range && end == run.data() + run.size()) {
        // Out of range is also what a fraction below the smallest double gives; only a
        // whole part other than 0 can be too large, and anything smaller is as good as 0.
        if (run.substr(0, run.find('.')).find_first_not_of('0') == std::string_view::npos) return 0;
        throw EOverflow("the number " + std::string(run) + " is too large for the evaluator");
    }
    if (ec != std::errc() || end != run.data() + run.size())
        throw EConvertError("'" + std::string(run) + "' is no number the evaluator reads");
    return value;
}

double Apply(char op, double left, double right) {
    double result = 0;
    switch (op) {
        case '+': result = left + right; break;
        case '-': result = left - right; break;
        case '*': result = left * right; break;
        default:
            if (right == 0) throw EZeroDivide("division by zero");
            result = left / right;
            break;
    }
    if (!std::isfinite(result)) throw EOverflow("a result too large for the evaluator");
    return result;
}

}  // namespace

std::string ToPostfix(std::string_view infix) {
    std::string out;
    std::vector<char> stack;
    stack.reserve(infix.size());  // every entry consumes one input character
    for (size_t i = 0; i < infix.size(); ++i) {
        const char c = infix[i];
        if (IsDigit(c)) {
            const size_t end = NumberEnd(infix, i);
            out.append(infix.substr(i, end - i));
            out += ' ';
            i = end - 1;
        } else if (c == '(') {
            stack.push_back(c);
        } else if (c == ')') {
            while (!stack.empty() && stack.back() != '(') {
                out += stack.back();
                stack.pop_back();
            }
            if (stack.empty()) return std::string(MsgOpenParenExpected);
            stack.pop_back();
        } else if (c == '+' || c == '-') {
            while (!stack.empty() && stack.back() != '(') {
                out += stack.back();
                stack.pop_back();
            }
            stack.push_back(c);
        } else if (c == '*' || c == '/') {
            if (!stack.empty() && (stack.back() == '*' || stack.back() == '/')) {
                out += stack.back();
                stack.pop_back();
            }
            stack.push_back(c);
        }
    }
    while (!stack.empty()) {
        if (stack.back() == '(') return std::string(MsgCloseParenExpected);
        out += stack.back();
        stack.pop_back();
    }
    return out;
}

std::string CalcPostfix(std::string_view postfix) {
    std::vector<double> stack;
    stack.reserve(postfix.size());  // every value consumes at least one input character
    for (size_t i = 0; i < postfix.size(); ++i) {
        const char c = postfix[i];
        if (IsDigit(c)) {
            const size_t end = NumberEnd(postfix, i);
            const std::string_view run = postfix.substr(i, end - i);
            const size_t point = run.find('.');
            if (point != std::string_view::npos && run.find('.', point + 1) != std::string_view::npos)
                return std::string(MsgNumberInvalidate);
            stack.push_back(ParseNumber(run));
            i = end - 1;
        } else if (c == '+' || c == '-' || c == '*' || c == '/') {
            if (stack.size() < 2) return std::string(MsgOperantExpected);
            const double right = stack.back();
            stack.pop_back();
            stack.back() = Apply(c, stack.back(), right);
        }
    }
    if (stack.empty()) return std::string(MsgValueExpected);
    if (stack.size() > 1) return std::string(MsgOpcodeExpected);
    return text::FormatFixed(stack.back(), 2);
}

bool IsToPostfixMessage(std::string_view result) {
    return result == MsgOpenParenExpected || result == MsgCloseParenExpected;
}

std::string FormulaLengthFault(std::string_view formula) {
    if (formula.size() <= FormulaColumnLength) return {};
    return "Formula (MI004) is " + std::to_string(formula.size()) + " bytes long, longer than the " +
           std::to_string(FormulaColumnLength) + " its column holds";
}

std::string FormulaNumberText(double value) {
    if (!std::isfinite(value))
        throw EConvertError("the value " + text::FloatToStr(value) + " is no number a formula can hold");
    // The evaluator reads digits and points only: an exponent's letter would be skipped
    // and its sign taken for an operator, and a minus before a value is an operator
    // without a left operand. So the digits are written out, and a negative value is
    // taken from 0.
    std::string digits = text::FloatToPlainStr(std::fabs(value));
    // A whole number without a point is read as a 32-bit integer.
    if (digits.find('.') == std::string::npos && std::fabs(value) > 2147483647.0) digits += ".0";
    return value < 0 && digits != "0" ? "(0-" + digits + ")" : digits;
}

std::string SubstituteFormula(std::string_view formula, const FormulaValues& values) {
    const double ordered[] = {values.A, values.B, values.C, values.D, values.F, values.G, values.H};
    // No value's text holds a letter, so replacing the letters in one pass over the
    // formula gives what replacing them one after the other gives.
    std::string replacements[std::size(ordered)];
    for (size_t k = 0; k < FormulaLetters.size(); ++k) replacements[k] = FormulaNumberText(ordered[k]);

    // A letter that is the trail byte of a double-byte character is part of the character.
    const int codePage = text::ProcessCodePage();
    const bool doubleByte = codePage == text::CP_GBK || codePage == text::CP_BIG5;
    std::string expression;
    expression.reserve(formula.size());
    for (size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        const size_t letter = FormulaLetters.find(c);
        if (letter != std::string_view::npos) {
            expression += replacements[letter];
        } else if (doubleByte && text::IsLeadByte(codePage, static_cast<unsigned char>(c)) && i + 1 < formula.size()) {
            expression.append(formula.substr(i, 2));
            ++i;
        } else {
            expression += c;
        }
    }
    return expression;
}

std::string FormFault(std::string_view formula) {
    // Values that no formula's form makes 0 or equal to another by accident.
    const FormulaValues samples{1.25, 3, 5, 7, 11.5, 13.75, 17.5};
    const std::string expression = SubstituteFormula(formula, samples);
    const std::string postfix = ToPostfix(expression);
    if (IsToPostfixMessage(postfix)) return postfix;
    try {
        const std::string value = CalcPostfix(postfix);
        if (!text::TryStrToFloat(value)) return value;
    } catch (const EConvertError& e) {
        return e.Message();  // a number the formula itself writes and no value can change
    } catch (const EMathError&) {
        // A division by zero or an overflow depends on the values, not on the form.
    }
    return {};
}
