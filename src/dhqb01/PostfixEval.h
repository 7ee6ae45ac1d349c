#pragma once
// The evaluator of the replenishment formula. The batch replaces the formula's letters
// by numbers (SubstituteFormula), converts the arithmetic text to postfix (ToPostfix)
// and computes it (CalcPostfix). Both report malformed input by returning one of the
// message texts below in place of their result; arithmetic faults are raised.
#include <string>
#include <string_view>

// The messages of ToPostfix.
inline constexpr std::string_view MsgOpenParenExpected = "'(' expected!";
inline constexpr std::string_view MsgCloseParenExpected = "')' expected1";
// The messages of CalcPostfix. MsgValueExpected is ours: the input held no value at all.
inline constexpr std::string_view MsgOperantExpected = "Operant Expected!";
inline constexpr std::string_view MsgNumberInvalidate = "Number Invalidate!";
inline constexpr std::string_view MsgOpcodeExpected = "Opcode Expected!";
inline constexpr std::string_view MsgValueExpected = "Value Expected!";

// Infix to postfix: numbers (digits and points) each followed by one blank, operators
// "+-*/" as single characters, parentheses resolved; "*" and "/" bind tighter, equal
// levels associate to the left. Every other character is skipped, so there is no unary
// minus. Returns MsgOpenParenExpected or MsgCloseParenExpected for unbalanced parentheses.
std::string ToPostfix(std::string_view infix);

// Computes a postfix text in 64-bit floating point and returns the value with exactly
// two decimals ("%f": the value at 15 significant digits, halves away from zero). Returns
// MsgOperantExpected, MsgNumberInvalidate, MsgOpcodeExpected or MsgValueExpected for
// malformed input. Raises EZeroDivide for a division by zero, EOverflow for a result
// beyond the double range and EConvertError for a whole number above 2147483647, each
// with a message in plain words ("division by zero").
std::string CalcPostfix(std::string_view postfix);

// True for the two texts that ToPostfix returns instead of a postfix text.
bool IsToPostfixMessage(std::string_view result);

// The values of the formula's letters; a letter that is not fetched stays 0.
struct FormulaValues {
    double A = 0;
    double B = 0;
    double C = 0;
    double D = 0;
    double F = 0;
    double G = 0;
    double H = 0;
};

// The length of the formula's column (MI004 of DHQMI), which the run also stores with its
// run row (LA006 of DHQLA). A formula is 8-bit text in the process code page; its length
// is counted in bytes, as the column counts it.
inline constexpr size_t FormulaColumnLength = 255;
// Empty when the formula fits its column, else what is wrong with it (no closing " !!").
std::string FormulaLengthFault(std::string_view formula);

// The letters whose values a formula may use, in the order they are replaced.
inline constexpr std::string_view FormulaLetters = "ABCDFGH";

// A letter's value as the formula holds it: the fifteen significant digits of the
// float-to-text rule in positional notation (never an exponent, which the evaluator would
// read as two numbers), with ".0" after a whole number beyond the 32-bit range, and a
// negative value as (0-x), since the evaluator has no unary minus: -137 -> "(0-137)",
// 8.88178419700125E-16 -> "0.000000000000000888178419700125". Raises EConvertError for a
// value that is not finite.
std::string FormulaNumberText(double value);

// Replaces every occurrence (case-sensitive) of A, B, C, D, F, G and H by its value's
// FormulaNumberText; every letter is replaced whether it was fetched or not.
std::string SubstituteFormula(std::string_view formula, const FormulaValues& values);

// Empty when the formula's form evaluates, else the evaluator's message for it: the
// formula is evaluated with sample values for its letters, so that a form that can never
// give a value ("A$$B", an unbalanced parenthesis, an empty formula, a whole number beyond
// the 32-bit range) is told from a division by zero that depends on the data.
std::string FormFault(std::string_view formula);
