#pragma once
// What a batch tells hosts about its conditions: their number, and for each its name, the
// form its value must have, whether a run needs it and what it means. A batch module
// exports GetSvrController and nothing else, and its controller knows nothing before a run,
// so the description travels as a file of its own beside the module: <BATCH>S.conditions
// next to <BATCH>S.so, made when the module is built. It is an INI file:
//
//   [Conditions]
//   Batch=DHQB01
//   Count=5                 ; the conditions before the log switch and the tail
//
//   [Condition 1]
//   Name=base date
//   Form=date               ; date | date range | single | any
//   Required=yes
//   Meaning=stock up to this date, cut-off of open orders and requisitions
//
// A batch without such a file publishes nothing, and hosts pass its conditions as given.
#include <optional>
#include <string>
#include <vector>

enum class TConditionForm {
    Any,        // a value (a lower bound), a range, a list, or empty for no restriction
    Single,     // one value, neither a range nor a list
    Date,       // one date YYYYMMDD
    DateRange,  // a range of two dates YYYYMMDD
};

struct TBatchCondition {
    int Number = 0;  // its element of the condition container, from 1
    std::string Name;
    TConditionForm Form = TConditionForm::Any;
    bool Required = false;  // a run without it cannot do its work
    std::string Meaning;
};

struct TBatchConditions {
    std::string Batch;
    int Count = 0;                        // elements before the log switch and the tail
    std::vector<TBatchCondition> Items;  // in the order of their numbers
};

// The form as a message names it: "a date YYYYMMDD", "a single value", ...
std::string FormDescription(TConditionForm form);
// The form as a value on a command line shows it: "YYYYMMDD", "FROM..TO", ...
std::string FormPlaceholder(TConditionForm form);

// "<folder>/<BATCH>S.conditions" for the module file "<folder>/<BATCH>S.so".
std::string ConditionsFileOf(const std::string& moduleFile);
// The file's text for the description.
std::string ConditionsFileText(const TBatchConditions& conditions);
// The description in file; nullopt when there is no such file. A file that cannot be read
// or says something it may not (an unknown form, a number outside 1..Count) raises
// Exception naming the file and the entry.
std::optional<TBatchConditions> ReadConditionsFile(const std::string& file);
