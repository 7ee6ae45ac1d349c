// The formula evaluator: postfix texts, values, messages and rounding.
#include "dhqb01/PostfixEval.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/text/CodePage.h"
#include "platform/text/FloatText.h"
#include "sqltext/StrUtils.h"

namespace {

// What CalcPostfix does with the postfix text: returns a text, or raises.
struct Outcome {
    std::string text;                               // expected result, when it returns
    std::function<void(const std::string&)> raise;  // runs CalcPostfix and expects the error
};

Outcome Returns(std::string text) { return {std::move(text), nullptr}; }
template <class E>
Outcome Raises() {
    return {"", [](const std::string& postfix) { EXPECT_THROW(CalcPostfix(postfix), E) << postfix; }};
}
const Outcome NotCalled{"", nullptr};

TEST(PostfixEvalTest, PrecedenceParenthesesAndMalformedFormsGiveTheirValueOrMessage) {
    struct Case {
        std::string infix;
        std::string postfix;
        Outcome calc;
    } cases[] = {
        {"2+3*4", "2 3 4 *+", Returns("14.00")},
        {"(2+3)*4", "2 3 +4 *", Returns("20.00")},
        {"10-4-3", "10 4 -3 -", Returns("3.00")},
        {"8/4/2", "8 4 /2 /", Returns("1.00")},
        {"1/3", "1 3 /", Returns("0.33")},
        {"2/3", "2 3 /", Returns("0.67")},
        {"1.5 * 2", "1.5 2 *", Returns("3.00")},
        {"12.5*7-40+(3-1)", "12.5 7 *40 -3 1 -+", Returns("49.50")},
        {"5)", std::string(MsgOpenParenExpected), NotCalled},
        {"(5", std::string(MsgCloseParenExpected), NotCalled},
        {"10--3", "10 -3 -", Returns(std::string(MsgOperantExpected))},
        {"-3*2", "3 2 *-", Returns(std::string(MsgOperantExpected))},
        {"1.5E-5", "1.5 5 -", Returns("-3.50")},
        {"1.2.3+1", "1.2.3 1 +", Returns(std::string(MsgNumberInvalidate))},
        {"2 3", "2 3 ", Returns(std::string(MsgOpcodeExpected))},
        {".5", "5 ", Returns("5.00")},
        {"4/0", "4 0 /", Raises<EZeroDivide>()},
        // Beyond the table: what the batch may meet as well.
        {"", "", Returns(std::string(MsgValueExpected))},
        {"x+y", "+", Returns(std::string(MsgOperantExpected))},
        {"()", "", Returns(std::string(MsgValueExpected))},
        {"(((1)))", "1 ", Returns("1.00")},
        {"2*3/4*5", "2 3 *4 /5 *", Returns("7.50")},
        {"1-(2-(3-4))", "1 2 3 4 ---", Returns("-2.00")},
        {"0.125*1", "0.125 1 *", Returns("0.13")},       // halves away from zero
        {"10.*2", "10. 2 *", Returns("20.00")},
        {"(1))(", std::string(MsgOpenParenExpected), NotCalled},
        {"2147483647+1", "2147483647 1 +", Returns("2147483648.00")},
        {"2147483648+1", "2147483648 1 +", Raises<EConvertError>()},
        {"2147483648.0+1", "2147483648.0 1 +", Returns("2147483649.00")},
        {"0/0", "0 0 /", Raises<EZeroDivide>()},
        {"1/(2-2)", "1 2 2 -/", Raises<EZeroDivide>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.infix);
        const std::string postfix = ToPostfix(c.infix);
        EXPECT_EQ(postfix, c.postfix);
        if (c.calc.raise)
            c.calc.raise(postfix);
        else if (!IsToPostfixMessage(postfix))
            EXPECT_EQ(CalcPostfix(postfix), c.calc.text);
        else
            EXPECT_TRUE(c.calc.text.empty()) << "a ToPostfix message is never computed";
    }
}

TEST(PostfixEvalTest, TwoPlacesRoundTheFifteenDigitDecimalHalfAwayFromZero) {
    struct Case {
        const char* infix;
        const char* result;
    } cases[] = {
        {"1.005*1", "1.01"},
        {"0.00013025*100000+14", "27.03"},  // the double 27.02499999999999858
        {"2.675*1", "2.68"},
        {"0-1.005", "-1.01"},
        {"1.00499999999999*1", "1.00"},
        // Products whose shortest exact text has 17 digits: 0.22499999999999998 and so on.
        {"0.075*3", "0.23"},
        {"0.05*0.7", "0.04"},
        {"0.175*7", "1.23"},
    };
    for (const Case& c : cases) EXPECT_EQ(CalcPostfix(ToPostfix(c.infix)), c.result) << c.infix;
}

TEST(PostfixEvalTest, ResultsBeyondTheDoubleRangeOverflow) {
    const std::string big = "9" + std::string(300, '0') + ".0";  // 9E300
    EXPECT_THROW(CalcPostfix(ToPostfix(big + "*" + big)), EOverflow);
    EXPECT_THROW(CalcPostfix(ToPostfix("1" + std::string(400, '0') + ".5")), EOverflow);
    EXPECT_EQ(CalcPostfix(ToPostfix(big + "-" + big)), "0.00");
    // A fraction too small for a double is no overflow: it counts as 0.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(CalcPostfix(ToPostfix(tiny + "+2")), "2.00");
    EXPECT_EQ(CalcPostfix(ToPostfix("000" + tiny.substr(1) + "*3")), "0.00");
}

// A long formula must neither overflow the stacks nor recurse: both stacks grow with the
// input only.
TEST(PostfixEvalTest, DeepNestingAndLongChainsNeitherOverflowNorRecurse) {
    const size_t depth = 100000;
    const std::string nested = std::string(depth, '(') + "1" + std::string(depth, ')');
    EXPECT_EQ(CalcPostfix(ToPostfix(nested)), "1.00");
    std::string chain = "1";
    for (int i = 0; i < 20000; ++i) chain += "+1";
    EXPECT_EQ(CalcPostfix(ToPostfix(chain)), "20001.00");
    std::string stacked;  // every value waits on the stack until the operators come
    for (int i = 0; i < 20000; ++i) stacked += "1 ";
    stacked += std::string(19999, '+');
    EXPECT_EQ(CalcPostfix(stacked), "20000.00");
}

TEST(PostfixEvalTest, MessagesAreNoNumbers) {
    for (std::string_view m : {MsgOperantExpected, MsgNumberInvalidate, MsgOpcodeExpected, MsgValueExpected})
        EXPECT_EQ(m.find_first_of("0123456789"), std::string_view::npos) << m;
    EXPECT_TRUE(IsToPostfixMessage("'(' expected!"));
    EXPECT_TRUE(IsToPostfixMessage("')' expected1"));
    EXPECT_FALSE(IsToPostfixMessage("1 2 +"));
}

class SubstituteFormulaTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = text::ProcessCodePage(); }
    void TearDown() override { text::SetProcessCodePage(saved_); }
    int saved_ = 0;
};

TEST_F(SubstituteFormulaTest, ReplacesEveryLetterAsTheBatchDoes) {
    text::SetProcessCodePage(text::CP_UTF8);
    FormulaValues v;
    v.A = 10;
    v.B = 7;
    v.F = 40;
    struct Case {
        const char* formula;
        FormulaValues values;
        const char* expected;
    } cases[] = {
        {"A*B-F", v, "10*7-40"},
        {"A+A*(B-C)", v, "10+10*(7-0)"},  // every occurrence; unset letters are 0
        {"a*B+E", v, "a*7+E"},            // case-sensitive; E is no letter
        // Digits only, whatever the value: no exponent, a negative value taken from 0, a
        // whole number beyond 32 bits with a point.
        {"D+G+H", {1.5, 0, 0, -2, 0, 0.000005, 1e15}, "(0-2)+0.000005+1000000000000000.0"},
        {"A*B-F", {10, 7, 0, 0, -40, 0, 0}, "10*7-(0-40)"},
        {"A*(B+C)-F", {1, 2, 3, 0, 8.88178419700125E-16, 0, 0}, "1*(2+3)-0.000000000000000888178419700125"},
        {"A", {-0.0, 0, 0, 0, 0, 0, 0}, "0"},
        {"A+B", {2147483647, -3000000000.5, 0, 0, 0, 0, 0}, "2147483647+(0-3000000000.5)"},
        {"", v, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SubstituteFormula(c.formula, c.values), c.expected) << c.formula;
}

// What a letter's value makes of the formula is the arithmetic value: a negative stock
// orders more, a value that cancels to almost 0 counts as almost 0, whatever letter holds
// it and wherever it stands.
TEST_F(SubstituteFormulaTest, EveryLetterComputesWithTheValueItHolds) {
    text::SetProcessCodePage(text::CP_UTF8);
    struct Case {
        const char* formula;
        FormulaValues values;
        double value;
    } cases[] = {
        {"A*B-F", {10, 7, 0, 0, -40, 0, 0}, 110},
        {"A*(B+C)-F-G+H", {11.92, 14, 7, 0, -137, 0, 0}, 387.32},
        {"A*(B+C)-F", {1, 2, 3, 0, 8.88178419700125E-16, 0, 0}, 5},
        {"A*(B+C)-F", {2.08523809523810, 14, 7, 0, 8.88178419700125E-16, 0, 0}, 43.79},
        {"F*A", {-2, 0, 0, 0, -3, 0, 0}, 6},
        {"H/G", {0, 0, 0, 0, 0, -0.5, 2}, -4},
        {"A-B-C-D", {-1, -2, -3, -4, 0, 0, 0}, 8},
        {"A+1", {0.000005, 0, 0, 0, 0, 0, 0}, 1},
        {"H+G", {0, 0, 0, 0, 0, 3000000000, 0.5}, 3000000000.5},
    };
    for (const Case& c : cases) {
        const std::string expression = SubstituteFormula(c.formula, c.values);
        EXPECT_EQ(text::StrToFloat(CalcPostfix(ToPostfix(expression))), c.value) << c.formula << " = " << expression;
    }
    EXPECT_THROW(SubstituteFormula("A", {std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 0, 0}), EConvertError);
    EXPECT_THROW(SubstituteFormula("B", {0, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0}), EConvertError);
}

// The form of a formula is judged apart from the data: the evaluator's message for a form
// that never evaluates, nothing for one whose fault could only come from the values.
TEST(FormFault, NamesTheEvaluatorsMessageForAFormThatNeverEvaluates) {
    struct Case {
        const char* formula;
        std::string fault;
    } cases[] = {
        {"A*(B+C)-F-G+H", ""},
        {"A*B-F", ""},
        {"999", ""},
        {"A/(B-B)", ""},   // a division by zero: the data's doing, not the form's
        {"F-A*B", ""},     // negative: the batch makes it 0
        {"A*(B+C)-F'--", std::string(MsgOperantExpected)},
        {"A$$B", std::string(MsgOpcodeExpected)},
        {"(A*B-F", std::string(MsgCloseParenExpected)},
        {"A*B)-F", std::string(MsgOpenParenExpected)},
        {"", std::string(MsgValueExpected)},
        {"A*1.2.3", std::string(MsgNumberInvalidate)},
        {"A*3000000000", "the whole number 3000000000 is larger than 2147483647, the largest the evaluator reads "
                         "without a point"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormFault(c.formula), c.fault) << c.formula;
}

// In GB text a trail byte can be one of the letters ("\xB0" "A" is one character): it is
// part of a character, not a letter, and must survive the substitution.
TEST_F(SubstituteFormulaTest, LeavesTrailBytesOfDoubleByteCharactersAlone) {
    text::SetProcessCodePage(text::CP_GBK);
    FormulaValues v;
    v.A = 3;
    EXPECT_EQ(SubstituteFormula("A*2\xB0" "A", v), "3*2\xB0" "A");
}

// The letters replaced one after the other, each over the whole text: the rule the batch
// has always followed, and what the substitution in one pass must give.
std::string ReplacedLetterByLetter(std::string_view formula, const FormulaValues& values) {
    const double ordered[] = {values.A, values.B, values.C, values.D, values.F, values.G, values.H};
    std::string expression(formula);
    for (size_t k = 0; k < FormulaLetters.size(); ++k)
        expression = ReplaceAll(expression, FormulaLetters.substr(k, 1), FormulaNumberText(ordered[k]), false);
    return expression;
}

TEST_F(SubstituteFormulaTest, GivesWhatReplacingLetterByLetterGives) {
    const FormulaValues valueSets[] = {
        {10, 7, 3, 2, 40.5, 0, 1},
        {0.000005, -1, 0, 2, 1e15, 123456.789, -0.5},
        {-1e-20, 1, 2, 3, 4, 5, -6e20},
    };
    // Long formulas with double-byte characters whose trail bytes are letters, and one
    // that ends in a lone lead byte.
    std::string longGB, longPlain;
    while (longGB.size() < 100000) longGB += "A*B+\xB0" "A(C-D)/F+G*H-\xC4" "B1.5+";
    while (longPlain.size() < 100000) longPlain += "A*B+(C-D)/F+G*H-12.5+AA";
    const std::string formulas[] = {"A*B-F", "ABCDFGH", "HGFDCBA", "a*E+x", "", "\xB0" "A*B\xB0",
                                    "A\xB0", longGB, longPlain};
    for (int codePage : {text::CP_UTF8, text::CP_GBK, text::CP_BIG5}) {
        text::SetProcessCodePage(codePage);
        for (const FormulaValues& v : valueSets)
            for (const std::string& f : formulas)
                ASSERT_EQ(SubstituteFormula(f, v), ReplacedLetterByLetter(f, v))
                    << "code page " << codePage << ", formula of " << f.size() << " bytes: " << f.substr(0, 20);
    }
}

TEST(FormulaLength, AFormulaLongerThanItsColumnIsNamed) {
    EXPECT_EQ(FormulaLengthFault(""), "");
    EXPECT_EQ(FormulaLengthFault(std::string(255, 'A')), "");
    EXPECT_EQ(FormulaLengthFault(std::string(256, 'A')),
              "Formula (MI004) is 256 bytes long, longer than the 255 its column holds");
}

}  // namespace
