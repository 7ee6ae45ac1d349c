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
#include "sqltext/StrUtils.h"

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
            throw EConvertError("'" + std::string(run) + "' is not a valid integer value");
        return whole;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (ec == std::errc::result_out_of_range && end == run.data() + run.size()) {
        // Out of range is also what a fraction below the smallest double gives; only a
        // whole part other than 0 can be too large, and anything smaller is as good as 0.
        if (run.substr(0, run.find('.')).find_first_not_of('0') == std::string_view::npos) return 0;
        throw EOverflow("Floating point overflow: '" + std::string(run) + "'");
    }
    if (ec != std::errc() || end != run.data() + run.size())
        throw EConvertError("'" + std::string(run) + "' is not a valid floating point value");
    return value;
}

double Apply(char op, double left, double right) {
    double result = 0;
    switch (op) {
        case '+': result = left + right; break;
        case '-': result = left - right; break;
        case '*': result = left * right; break;
        default:
            if (right == 0) throw EZeroDivide("Floating point division by zero");
            result = left / right;
            break;
    }
    if (!std::isfinite(result)) throw EOverflow("Floating point overflow");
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

std::string SubstituteFormula(std::string_view formula, const FormulaValues& values) {
    const double ordered[] = {values.A, values.B, values.C, values.D, values.F, values.G, values.H};
    // The letters are replaced one after the other, so a value's text meets the later
    // letters' replacements too ("INF" for A becomes "IN" and the value of F), and a text
    // that holds its own letter is refused. Replacing the letters in a list of them finds
    // what each one finally stands for; the formula is then read once.
    std::string letters;
    for (char letter : FormulaLetters) (letters += letter) += '\n';
    for (size_t k = 0; k < FormulaLetters.size(); ++k)
        letters = ReplaceAll(letters, FormulaLetters.substr(k, 1), text::FloatToStr(ordered[k]), false);
    std::string_view replacements[std::size(ordered)];
    for (size_t k = 0, from = 0; k < FormulaLetters.size(); ++k) {
        const size_t end = letters.find('\n', from);
        replacements[k] = std::string_view(letters).substr(from, end - from);
        from = end + 1;
    }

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
