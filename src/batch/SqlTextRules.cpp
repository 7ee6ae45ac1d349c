// The framework's SQL text rules: statement kind, table marker, audit columns and FLAG.
#include "batch/SqlTextRules.h"

#include <string_view>
#include <utility>

#include "platform/db/SqlText.h"
#include "platform/text/AnsiText.h"
#include "sqltext/StrUtils.h"

namespace {

// Rewrites SQL as plain text and keeps no state between calls. The tests for the statement kind
// rest on StatementWord, and AddAuditColumns uses IsUpdate to choose between two splices: it cuts
// the text at a separator, adds its own columns and joins the pieces again. A "$$" marker passes
// through that splice unchanged, so ResolveTableMarkers can still replace it afterwards.
bool Contains(const std::string& s, std::string_view sub) {
    return text::AnsiPos(sub, s) > 0;
}

bool IsBlank(const std::string& s) {
    return text::Trim(s).empty();
}

// SplitHead outside literals: a value holding " SET ", "FROM" or ")" is a value.
void SplitHeadOutsideLiterals(std::string& rest, std::string_view separator, std::string& head) {
    const size_t p = db::FindOutsideLiterals(rest, separator);
    if (p == std::string::npos) {
        head = std::move(rest);
        rest.clear();
        return;
    }
    // The separator ends up in neither part, so a caller has to write it again when it joins them.
    head = rest.substr(0, p);
    rest.erase(0, p + separator.size());
}

}  // namespace

std::string StatementWord(const std::string& sql) {
    std::string word = text::Trim(sql);
    // Only a space ends the word: "select\n*" stays whole as "SELECT\n*", where a test for
    // equality would fail but Contains still matches.
    const size_t blank = word.find(' ');
    if (blank != std::string::npos) word.resize(blank);
    return text::UpperCase(word);
}

bool IsInsertOrUpdate(const std::string& sql) {
    const std::string first = StatementWord(sql);
    return Contains(first, "INSERT") || Contains(first, "UPDATE");
}

bool IsUpdate(const std::string& sql) {
    return Contains(StatementWord(sql), "UPDATE");
}

bool IsSelect(const std::string& sql) {
    return Contains(StatementWord(sql), "SELECT");
}

std::string TablePrefix(TDBKind dbKind, const std::string& prefix) {
    if (IsBlank(prefix)) return {};
    // ORACLE and DB2 qualify by schema.
    return dbKind == TDBKind::MSSQL ? prefix + ".." : prefix + ".";
}

std::string ResolveTableMarkers(const std::string& line, const std::string& replacement) {
    // The marker is SQL only outside literals and quoted names: a value that holds "$$"
    // is a value.
    bool marked = false;
    std::string resolved = db::ReplaceOutsideLiterals(line, "$$", replacement, &marked);
    if (marked) resolved = db::TrimOutsideLiterals(resolved);
    return resolved;
}

std::string AuditValue(const std::string& override, const std::string& runValue) {
    return IsBlank(override) ? runValue : override;
}

std::string FlagAssignment(TDBKind dbKind, const std::string& table) {
    switch (dbKind) {
        case TDBKind::MSSQL: return " FLAG=(convert(int," + table + ".FLAG))%999+1,";
        case TDBKind::ORACLE: return " FLAG=MOD(" + table + ".FLAG+1,1000), ";
        case TDBKind::DB2: break;
    }
    return " FLAG=MOD(" + table + ".FLAG,999)+1, ";  // DB2 (and a value of no kind): as on MSSQL
}

std::string AddAuditColumns(const std::string& sql, TDBKind dbKind, const TAuditValues& values) {
    const std::string trimmed = text::Trim(sql);
    const std::string company = text::QuotedStr(values.Company);
    const std::string user = text::QuotedStr(values.User);
    const std::string group = text::QuotedStr(values.Group);
    const std::string date = text::QuotedStr(values.Date);

    if (IsUpdate(trimmed)) {
        std::string rest = trimmed;
        std::string head;
        SplitHeadOutsideLiterals(rest, " SET ", head);
        const std::string table = text::Trim(ExtractField(head, " ", 2));
        return head + " SET " + "COMPANY = " + company + ", " + "MODIFIER = " + user + ", " + "MODI_DATE = " + date +
               ", " + FlagAssignment(dbKind, table) + rest;
    }

    std::string rest = trimmed;
    std::string head;
    SplitHeadOutsideLiterals(rest, ")", head);
    head += ",COMPANY,CREATOR,USR_GROUP,CREATE_DATE,FLAG)";
    std::string valueList;
    const std::string literals = "," + company + "," + user + "," + group + "," + date;
    if (db::FindOutsideLiterals(rest, "FROM") != std::string::npos) {
        SplitHeadOutsideLiterals(rest, "FROM", valueList);
        valueList += literals + ",1 FROM ";
    } else {
        SplitHeadOutsideLiterals(rest, ")", valueList);
        valueList += literals + ",1)";
    }
    return head + valueList + rest;
}
