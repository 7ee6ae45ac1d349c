// batchsvr formula: its arguments, its output and its exit status.
#include "host/FormulaCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/Commands.h"
#include "host/HostError.h"

namespace {

// Letters without an assignment stay 0, as C and D do here. The assignments need not follow the
// alphabet (H comes before G), and a number may have a sign, an exponent or blanks around it.
TEST(FormulaCommandTest, ParsesLetterAssignments) {
    const FormulaRequest r = ParseFormulaArguments("A*B-F", {"A=10", "B=7", "F=-40", "H=1.5e-3", "G= 2 "});
    EXPECT_EQ(r.Formula, "A*B-F");
    EXPECT_EQ(r.Values.A, 10);
    EXPECT_EQ(r.Values.B, 7);
    EXPECT_EQ(r.Values.C, 0);
    EXPECT_EQ(r.Values.D, 0);
    EXPECT_EQ(r.Values.F, -40);
    EXPECT_EQ(r.Values.G, 2);
    // EXPECT_EQ allows no tolerance, so 1.5e-3 must parse to the very value the literal 0.0015
    // has.
    EXPECT_EQ(r.Values.H, 0.0015);
}

TEST(FormulaCommandTest, RefusesBadAssignmentsWithAReason) {
    struct Case {
        const char* assignment;
        const char* reason;  // a part of the message
    } cases[] = {
        {"A10", "has no '='"},
        {"E=5", "E is not one"},
        {"a=5", "upper case"},
        {"X=5", "'X' is not a formula letter"},
        {"AB=5", "'AB' is not a formula letter"},
        {"=5", "'' is not a formula letter"},
        {"B=abc", "'abc', is not a number"},
        {"B=", "'', is not a number"},
        {"B=1,5", "'1,5', is not a number"},
        {"B=inf", "is not a number"},
        {"B=nan", "is not a number"},
    };
    // Each case passes only through the catch. ADD_FAILURE does not end the test, so one wrongly
    // accepted assignment still lets the remaining ones be checked.
    for (const Case& c : cases) {
        try {
            ParseFormulaArguments("A*B", {c.assignment});
            ADD_FAILURE() << c.assignment << " accepted";
        } catch (const EHostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Both assignments are valid alone; the repeated letter is what is refused, so neither value
    // silently wins.
    EXPECT_THROW(ParseFormulaArguments("A", {"A=1", "A=2"}), EHostError);
    // A formula the batch would refuse: longer than its column.
    EXPECT_EQ(ParseFormulaArguments(std::string(255, 'A'), {}).Formula, std::string(255, 'A'));
    // 255 bytes pass and 256 are refused. The exception is caught by hand because EXPECT_THROW
    // would not look at its text.
    try {
        ParseFormulaArguments(std::string(256, 'A'), {});
        ADD_FAILURE() << "a formula of 256 bytes accepted";
    } catch (const EHostError& e) {
        EXPECT_NE(std::string(e.what()).find("256 bytes long, longer than the 255 its column holds"), std::string::npos)
            << e.what();
    }
}

struct Check {
    int status;
    std::string out;
    std::string err;
};

// Parses and evaluates as one step, with both streams kept apart. A bad assignment throws
// EHostError from the parser before there is any Check to return.
Check CheckFormula(const std::string& formula, const std::vector<std::string>& assignments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunFormulaCheck(ParseFormulaArguments(formula, assignments), out, err);
    return {status, out.str(), err.str()};
}

TEST(FormulaCommandTest, PrintsExpressionPostfixAndValue) {
    const Check c = CheckFormula("A*B-F", {"A=10", "B=7", "F=40"});
    EXPECT_EQ(c.status, 0);
    // In the postfix line a blank follows each number but no operator, hence "*40" without a gap.
    EXPECT_EQ(c.out, "Expression: 10*7-40\nPostfix:    10 7 *40 -\nValue:      30.00\n");
    EXPECT_EQ(c.err, "");

    // 4-10 gives -6, which still counts as a value: the status stays 0 and only a note is added.
    const Check negative = CheckFormula("F-A", {"A=10", "F=4"});
    EXPECT_EQ(negative.status, 0);
    EXPECT_NE(negative.out.find("Value:      -6.00\n"), std::string::npos);
    EXPECT_NE(negative.out.find("negative; the batch suggests 0"), std::string::npos);
}

// A negative value is put in as a subtraction in parentheses: F=-40 becomes (0-40), so 10*7-(0-40)
// gives 110. Pasted in as it stands it would make 10*7--40, which has no value.
TEST(FormulaCommandTest, ValuesEnterAsTheNumbersTheyAre) {
    const Check negative = CheckFormula("A*B-F", {"A=10", "B=7", "F=-40"});
    EXPECT_EQ(negative.status, 0);
    EXPECT_EQ(negative.out, "Expression: 10*7-(0-40)\nPostfix:    10 7 *0 40 --\nValue:      110.00\n");
    // The exponent is written out as plain decimals. Subtracting so small a number from 5 still
    // prints 5.00.
    const Check tiny = CheckFormula("A*(B+C)-F", {"A=1", "B=2", "C=3", "F=8.88178419700125E-16"});
    EXPECT_EQ(tiny.status, 0);
    EXPECT_NE(tiny.out.find("Expression: 1*(2+3)-0.000000000000000888178419700125\n"), std::string::npos) << tiny.out;
    EXPECT_NE(tiny.out.find("Value:      5.00\n"), std::string::npos) << tiny.out;
    EXPECT_EQ(tiny.err, "");
}

// Syntax messages go to the output, while a failed calculation is reported on the error stream;
// both end with status 1.
TEST(FormulaCommandTest, FormulasWithoutAValueExitWithOne) {
    const Check message = CheckFormula("A*B--F", {"A=10", "B=7", "F=40"});
    EXPECT_EQ(message.status, 1);
    EXPECT_EQ(message.out,
              "Expression: 10*7--40\nPostfix:    10 7 *-40 -\nMessage:    Operant Expected!\n"
              "The batch gets no value from this formula and suggests 0.\n");

    // The missing parenthesis is found before a postfix form exists, so that line is left out.
    const Check paren = CheckFormula("(A", {});
    EXPECT_EQ(paren.status, 1);
    EXPECT_NE(paren.out.find("Message:    ')' expected1\n"), std::string::npos);
    EXPECT_EQ(paren.out.find("Postfix:"), std::string::npos);

    // B is not assigned and therefore 0, which turns A/B into 1/0.
    const Check zero = CheckFormula("A/B", {"A=1"});
    EXPECT_EQ(zero.status, 1);
    // In words a person can act on, not an error class's name.
    EXPECT_EQ(zero.err, "batchsvr formula: the expression 1/0 has no value: division by zero\n");
    const Check large = CheckFormula("A*3000000000", {"A=1"});
    EXPECT_EQ(large.status, 1);
    EXPECT_NE(large.err.find("the whole number 3000000000 is larger than 2147483647"), std::string::npos) << large.err;

    // An empty formula gets through the argument parser and is refused only at evaluation.
    const Check empty = CheckFormula("", {});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("Message:    Value Expected!"), std::string::npos);
}

// The skipped characters are gathered into one text, in their order in the formula: X and the
// lower-case e become 'Xe'.
TEST(FormulaCommandTest, NotesWhatTheEvaluatorSkips) {
    const Check typo = CheckFormula("A*X+e", {"A=2"});
    EXPECT_NE(typo.err.find("skips the characters 'Xe'"), std::string::npos) << typo.err;
}

// Refused assignments end with 2, formulas without a value with 1. In the last case "--" ends the
// options, so that -3*2 is read as the formula.
TEST(FormulaCommandTest, CommandLineSetsTheExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"formula", "A*B-F", "A=10", "B=7", "F=40"}, 0},
        {{"formula", "A*B-F", "F=-40"}, 0},
        {{"formula", "A*B--F", "F=40"}, 1},
        {{"formula", "A*B", "E=1"}, 2},
        {{"formula", "A*B", "B=x"}, 2},
        {{"formula", "--", "-3*2"}, 1},
    };
    for (const Case& c : cases) {
        CLI::App app;
        // No case expects -1, so a command that never ran cannot pass.
        int status = -1;
        AddFormulaCommand(app, status);
        // CLI11 takes a vector of arguments in reverse order, the last one first.
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        // GoogleTest allows one capture per stream at a time, so both must be collected before the
        // next case starts.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app.parse(reversed);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.args[1];
    }
}

}  // namespace
