#pragma once
// batchsvr formula: shows what the replenishment batch makes of a formula. The letters
// are replaced exactly as the batch replaces them, then the expression, its postfix text
// and its value (or the evaluator's message) are printed.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "dhqb01/PostfixEval.h"

struct FormulaRequest {
    std::string Formula;
    FormulaValues Values;
};

// Reads the formula and the LETTER=NUMBER assignments. Raises EHostError with a message
// for the user on a formula longer than its column, a missing "=", a letter that is not
// one of A B C D F G H, a letter given twice, or a value that is not a finite number.
FormulaRequest ParseFormulaArguments(std::string_view formula, const std::vector<std::string>& assignments);

// Prints the check to out (notes and errors to err) and returns the exit status:
// 0 for a value, 1 when the batch gets no value from the formula (a message of the
// evaluator or an arithmetic fault).
int RunFormulaCheck(const FormulaRequest& request, std::ostream& out, std::ostream& err);
