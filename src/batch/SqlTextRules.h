#pragma once
// The SQL text rules of the batch framework as functions of what they read: the statement
// kind by the first word, the "$$" table marker and what replaces it on each database
// kind, and the audit columns with their FLAG counter. TdmBatch applies them with the
// values of its run; batches write their SQL once for every company and kind because of
// them.
#include <cstdint>
#include <string>

#include "profile/DBKind.h"

// The first blank-separated word of the trimmed text, in upper case.
std::string StatementWord(const std::string& sql);
// The first word names an INSERT or an UPDATE (it contains either word): such a text put
// into a query gets the audit columns.
bool IsInsertOrUpdate(const std::string& sql);
// The first word contains UPDATE: the audit columns are assignments.
bool IsUpdate(const std::string& sql);
// The first word contains SELECT: the query is opened rather than executed.
bool IsSelect(const std::string& sql);

// What replaces "$$" for the prefix on the database kind: the empty text for a blank
// prefix, else prefix + ".." on MSSQL (database, default owner) and prefix + "."
// elsewhere (schema). The prefix is used as stored.
std::string TablePrefix(TDBKind dbKind, const std::string& prefix);
// One line of SQL with every "$$" outside literals and quoted names replaced; a line that
// had a marker loses its outer blanks (never a byte of a value), any other stays as it is.
std::string ResolveTableMarkers(const std::string& line, const std::string& replacement);

// The value of one audit column: the override when it is not blank, else the run's value.
std::string AuditValue(const std::string& override, const std::string& runValue);
// The values the audit columns receive, unquoted: COMPANY, CREATOR/MODIFIER, USR_GROUP,
// CREATE_DATE/MODI_DATE.
struct TAuditValues {
    std::string Company;
    std::string User;
    std::string Group;
    std::string Date;
};
// The FLAG assignment of an UPDATE on table (as written after UPDATE, marker and all),
// with its trailing separator: on MSSQL (old FLAG modulo 999) + 1, on ORACLE (old FLAG +
// 1) modulo 1000, on DB2 as on MSSQL.
std::string FlagAssignment(TDBKind dbKind, const std::string& table);
// The audit rule. An UPDATE gets COMPANY, MODIFIER, MODI_DATE and FLAG assigned first
// after its SET; any other text is taken as an INSERT and gets the columns COMPANY,
// CREATOR, USR_GROUP, CREATE_DATE and FLAG with their values (FLAG 1), before FROM in
// the INSERT ... SELECT form, else at the end of VALUES. The values are written as
// quoted literals; the statement's own words and brackets are looked for outside its
// literals.
std::string AddAuditColumns(const std::string& sql, TDBKind dbKind, const TAuditValues& values);
