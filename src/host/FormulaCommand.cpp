// batchsvr formula: the letters replaced as the batch replaces them, and the evaluator's answer.
#include "host/FormulaCommand.h"

#include <cmath>
#include <iostream>
#include <memory>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostError.h"
#include "platform/core/Exception.h"
#include "platform/text/FloatText.h"

namespace {

// Checks a formula and its letter values, then takes them through the stages of the evaluation:
// letters replaced by numbers, the expression turned into postfix, the postfix calculated.
// ParseFormulaArguments throws on bad arguments, so RunFormulaCheck starts from a request whose
// values are finite. A stage that yields no value ends the check with status 1, and the callback
// of AddFormulaCommand turns bad arguments into status 2.
double* LetterSlot(FormulaValues& values, char letter) {
    switch (letter) {
        case 'A': return &values.A;
        case 'B': return &values.B;
        case 'C': return &values.C;
        case 'D': return &values.D;
        case 'F': return &values.F;
        case 'G': return &values.G;
        case 'H': return &values.H;
        default: return nullptr;
    }
}

const char* const LetterList = "A, B, C, D, F, G and H";

// The evaluator skips every character it does not know, so a mistyped letter silently
// changes the formula; say which ones are skipped.
std::string SkippedLetters(std::string_view formula) {
    std::string skipped;
    for (char c : formula) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Names a skipped letter once, in the order of first appearance: A*Q+Q gives Q. Digits and
        // operators are not looked at, and case counts, so a lower-case a is compared as it
        // stands.
        if (letter && FormulaLetters.find(c) == std::string_view::npos && skipped.find(c) == std::string::npos)
            skipped += c;
    }
    return skipped;
}

}  // namespace

// Stops at the first fault it meets and throws EHostError, so a request that is returned has
// passed the checks as a whole. The length is tested before the assignments.
FormulaRequest ParseFormulaArguments(std::string_view formula, const std::vector<std::string>& assignments) {
    if (const std::string fault = FormulaLengthFault(formula); !fault.empty())
        throw EHostError(fault + ": the batch refuses such a formula and ends the run before it deletes anything");
    FormulaRequest request;
    request.Formula = std::string(formula);
    // Collects the letters assigned so far, so that a second value for one is refused instead of
    // silently replacing the first.
    std::string given;
    for (const std::string& assignment : assignments) {
        // The first equals sign divides name and value, so A=1=2 gives the value 1=2, which is
        // then refused as a number.
        const size_t eq = assignment.find('=');
        if (eq == std::string::npos)
            throw EHostError("'" + assignment + "' has no '=': write a letter, '=' and a number, as in A=10");
        const std::string name = assignment.substr(0, eq);
        const std::string value = assignment.substr(eq + 1);
        // A name that is empty or longer than one character has no slot, which leads to the same
        // message as an unknown letter.
        double* slot = name.size() == 1 ? LetterSlot(request.Values, name[0]) : nullptr;
        if (slot == nullptr) {
            std::string why = "'" + name + "' is not a formula letter; the letters are " + LetterList;
            if (name == "E")
                why += " (E is not one: the evaluator skips it)";
            else if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
                why += ", in upper case";
            throw EHostError(why);
        }
        if (given.find(name[0]) != std::string::npos)
            throw EHostError("'" + name + "' is given twice");
        given += name[0];
        // Infinity and NaN are refused along with text that is no number, because
        // SubstituteFormula has to write each value into the expression.
        const auto number = text::TryStrToFloat(value);
        if (!number || !std::isfinite(*number))
            throw EHostError("the value of " + name + ", '" + value + "', is not a number");
        *slot = *number;
    }
    return request;
}

// Follows the example of the help: A*B-F with A=10, B=7 and F=40 is 10 times 7 less 40, so the
// value is 30 and the status 0. Results go to out, notes and errors to err.
int RunFormulaCheck(const FormulaRequest& request, std::ostream& out, std::ostream& err) {
    // Skipped letters cause a note and no more: the formula is still evaluated, and the status
    // depends on the outcome alone.
    const std::string skipped = SkippedLetters(request.Formula);
    if (!skipped.empty())
        err << "note: the evaluator skips the characters '" << skipped << "': only " << LetterList
            << " are formula letters\n";

    // The values are finite (the arguments are checked), so every one has a text.
    const std::string expression = SubstituteFormula(request.Formula, request.Values);
    out << "Expression: " << expression << '\n';
    const std::string postfix = ToPostfix(expression);
    // ToPostfix reports a fault in its return value, as a message in place of the postfix, so the
    // text has to be tested before it is calculated.
    if (IsToPostfixMessage(postfix)) {
        out << "Message:    " << postfix << '\n';
        out << "The batch gets no value from this formula and suggests 0.\n";
        return 1;
    }
    out << "Postfix:    " << postfix << '\n';
    std::string value;
    try {
        // A calculation can fail in two ways: by an exception, caught here, or by returning a text
        // that is not a number, which the conversion below detects. Both end with status 1.
        value = CalcPostfix(postfix);
    } catch (const Exception& e) {
        err << "batchsvr formula: the expression " << expression << " has no value: " << e.Message() << '\n';
        out << "The batch gets no value from this formula and suggests 0.\n";
        return 1;
    }
    const auto number = text::TryStrToFloat(value);
    if (!number) {
        out << "Message:    " << value << '\n';
        out << "The batch gets no value from this formula and suggests 0.\n";
        return 1;
    }
    out << "Value:      " << value << '\n';
    // A negative value still counts as a value, so the status stays 0: with F=80 the example gives
    // -10, and the batch suggests 0.
    if (*number < 0) out << "The value is negative; the batch suggests 0.\n";
    return 0;
}

void AddFormulaCommand(CLI::App& app, int& exitStatus) {
    struct Options {
        std::string formula;
        std::vector<std::string> assignments;
    };
    // Shared with the callback, which the parser runs after this function has returned and its
    // locals are gone.
    auto options = std::make_shared<Options>();
    CLI::App* cmd = app.add_subcommand(
        "formula", "Show how the replenishment batch evaluates a formula with the given letter values");
    cmd->add_option("FORMULA", options->formula, "The formula as kept in the database, for example 'A*B-F'")
        ->required();
    cmd->add_option("VALUES", options->assignments,
                    "Letter values as LETTER=NUMBER (letters A B C D F G H; unset letters are 0)")
        ->type_name("LETTER=NUMBER");
    cmd->footer(HelpFooterText({"Put -- before a formula that begins with '-'.",
                                {"batchsvr formula 'A*B-F' A=10 B=7 F=40"},
                                {{"0", "the formula has a value"},
                                 {"1",
                                  "the batch gets no value from it (a message of the evaluator, or an "
                                  "arithmetic fault)"},
                                 {"2", "bad arguments"}}}));
    cmd->callback([options, &exitStatus] {
        FormulaRequest request;
        try {
            // Parsing and checking are kept apart so that a fault in the arguments gives status 2,
            // while a formula without a value gives the 1 of RunFormulaCheck.
            request = ParseFormulaArguments(options->formula, options->assignments);
        } catch (const EHostError& e) {
            std::cerr << "batchsvr formula: " << e.Message() << '\n';
            exitStatus = 2;
            return;
        }
        exitStatus = RunFormulaCheck(request, std::cout, std::cerr);
    });
}
