// The options of a batch run: their definitions, the conditions built from them and checked
// against what the batch publishes, the checks of the run values, the installation's module.
#include "host/RunOptions.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "host/HostError.h"
#include "moduleapi/BatchConditions.h"
#include "moduleapi/RunParameters.h"
#include "platform/core/Exception.h"
#include "platform/os/DynLib.h"
#include "platform/os/IniFile.h"
#include "platform/os/KeyStore.h"
#include "platform/text/AnsiText.h"
#include "profile/AlertLog.h"
#include "profile/BatchPath.h"
#include "profile/OrvaneINI.h"
#include "sqltext/Conditions.h"

namespace {

// A condition's number has at most four digits.
constexpr int kMaxConditions = 9999;
// The queue of an explanation, which needs none: it names only the log, which is never
// written, and the run lock, which is never taken.
constexpr const char* kExplainQueue = "EXPLAIN";

// ---------------------------------------------------------------------------------
// Conditions

// One condition value as the selection panel would pack it: "a..b" a range (either side
// may be empty), "a,b,c" a list, "" no restriction, anything else a single value.
Variant ConditionValue(const std::string& value) {
    // The entry still lands in the map that GivenConditions builds, so "-k 4=" counts as condition
    // 4 being given: it satisfies a required condition and can raise the highest number.
    if (value.empty()) return Variant();
    // The range test comes before the list test, so a value holding both is a range: "A,B..C" runs
    // from "A,B" to "C". "20240901..20241130" splits at position 8 into its two dates, and "..X"
    // leaves the lower side empty.
    if (size_t dots = value.find(".."); dots != std::string::npos) {
        std::string from = value.substr(0, dots);
        std::string to = value.substr(dots + 2);
        // The search above stops at the first "..", so only the right side can hold another:
        // "1..2..3" leaves "2..3" here and is refused.
        if (to.find("..") != std::string::npos) throw EHostError("a range has one \"..\": \"" + value + "\"");
        return RangeCondition(Variant(from), Variant(to));
    }
    if (value.find(',') != std::string::npos) {
        std::vector<Variant> items;
        size_t start = 0;
        for (;;) {
            size_t comma = value.find(',', start);
            // Each round takes the text up to the next comma, or to the end when there is none.
            // For "X,Y" that is "X", then start 2 and "Y". A trailing comma, as in "X,", leaves
            // start at the end of the text, which gives an empty item and is refused below.
            std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (item.empty()) throw EHostError("a list has an empty entry: \"" + value + "\"");
            items.emplace_back(item);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return ListCondition(items);
    }
    return Variant(value);
}

// The conditions given, by number.
std::map<int, Variant> GivenConditions(const RunOptions& o) {
    // Both spellings go into one list, so a condition given once with -k and once with --cond is
    // caught as a duplicate below.
    std::vector<std::string> all = o.conditions;
    all.insert(all.end(), o.oldConditions.begin(), o.oldConditions.end());
    std::map<int, Variant> given;
    for (const std::string& c : all) {
        const size_t eq = c.find('=');
        // The first character that is not a digit must be the first "=", with one to four digits
        // before it. That bound keeps the number within kMaxConditions and std::stoi within range.
        // Later "=" signs belong to the value: "12=A=B" is condition 12 with value "A=B".
        const bool numbered = eq != std::string::npos && eq > 0 && eq <= 4 &&
                              c.find_first_not_of("0123456789") == eq;
        if (!numbered)
            throw EHostError("bad condition option \"" + c +
                             "\": write NUMBER=VALUE, for example 1=A..B, 2=X,Y,Z, 3=V or 4=");
        const int k = std::stoi(c.substr(0, eq));
        // Element 0 of the container is not a condition's place (see BuildConditions), so "0=" and
        // "000=" are refused.
        if (k == 0) throw EHostError("bad condition option \"" + c + "\": conditions are numbered from 1");
        // Duplicates are compared as numbers, not as text, so "1=A" and "01=B" clash. Refusing
        // them avoids letting the later one silently win.
        if (given.count(k)) throw EHostError("condition " + std::to_string(k) + " is given twice");
        try {
            // ConditionValue knows only the text after the "=", so its error is caught and raised
            // again with the whole option in front, which shows the user which -k is meant.
            given[k] = ConditionValue(c.substr(eq + 1));
        } catch (const EHostError& e) {
            throw EHostError("bad condition option \"" + c + "\": " + e.Message());
        }
    }
    return given;
}

// Shared by the missing-condition message and the help, so that both show an option in the same
// spelling.
std::string ConditionOption(const TBatchCondition& c) {
    return "-k " + std::to_string(c.Number) + "=" + FormPlaceholder(c.Form);
}

// --condition-count (or its earlier spelling), when given: a whole number that a
// condition's number can reach.
std::optional<int> AskedConditionCount(const RunOptions& o) {
    // Giving both spellings is refused even when they agree. An empty text counts as not given,
    // which is why the options hold the count as text: "0" is a real answer and must differ from
    // no answer.
    if (!o.conditionCount.empty() && !o.oldConditionCount.empty())
        throw EHostError("give the number of conditions once (--condition-count, formerly --conditions)");
    const std::string& text = o.conditionCount.empty() ? o.oldConditionCount : o.conditionCount;
    if (text.empty()) return std::nullopt;
    // The length and digit checks run before std::stoi, so it cannot throw on this text; "-1"
    // fails on its sign and "10000" on its length.
    if (text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        throw EHostError("--condition-count " + text + " is not a number from 0 to " + std::to_string(kMaxConditions));
    return std::stoi(text);
}

// How many conditions the container holds, checked against what the batch publishes:
// every condition a run needs is given, and none beyond those the batch reads.
int ConditionCount(const RunOptions& o, const std::map<int, Variant>& given,
                   const std::optional<TBatchConditions>& published) {
    // The map is ordered by number, so its last key is the highest condition given.
    const int highest = given.empty() ? 0 : given.rbegin()->first;
    const std::optional<int> asked = AskedConditionCount(o);
    // An asked count wins over the published one, and that over the highest number given. With
    // five published and only -k 1 and -k 2 given, the count is 5; with nothing published, -k 1
    // and -k 4 give 4, and elements 2 and 3 stay unset.
    int count = asked ? *asked : published ? published->Count : highest;
    if (published) {
        // Only an asked count can be too small here, as the default is the published count itself.
        // A larger one is accepted, but the next check still refuses a condition numbered above
        // the published count.
        if (count < published->Count)
            throw EHostError("--condition-count " + std::to_string(count) + " is less than the " +
                             std::to_string(published->Count) + " conditions " + o.batch + " reads");
        if (highest > published->Count)
            throw EHostError("condition " + std::to_string(highest) + " is beyond the " +
                             std::to_string(published->Count) + " conditions of " + o.batch +
                             " (batchsvr run " + o.batch + " --help lists them)");
        std::vector<const TBatchCondition*> missing;
        // All missing conditions are gathered first so that one message names them together. With
        // lastRun set, none is demanded.
        for (const TBatchCondition& c : published->Items)
            if (c.Required && !given.count(c.Number) && !o.lastRun) missing.push_back(&c);
        if (!missing.empty()) {
            std::string list;
            // The separator depends on the position: nothing before the first entry, " and "
            // before the last, a comma otherwise, so three entries read "1 (...), 2 (...) and 4
            // (...)".
            for (size_t i = 0; i < missing.size(); ++i)
                list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + std::to_string(missing[i]->Number) +
                        " (" + missing[i]->Name + ", " + ConditionOption(*missing[i]) + ")";
            throw EHostError(o.batch + " needs condition" + (missing.size() > 1 ? "s " : " ") + list +
                             "; batchsvr run " + o.batch + " --help lists its conditions");
        }
    }
    // Reached only when a count was asked for and the batch publishes nothing: a published count
    // has already bounded the highest number, and without either the count equals it.
    // BuildConditions relies on this to stay inside its array.
    if (highest > count)
        throw EHostError("condition " + std::to_string(highest) + " is beyond --condition-count " +
                         std::to_string(count));
    return count;
}

// Condition k is element k; after the conditions come the log switch and the tail text.
Variant BuildConditions(const RunOptions& o, const std::map<int, Variant>& given, int count) {
    // The upper bound is inclusive. With a count of 5, elements 1 to 5 are the conditions, 6 the
    // log switch and 7 the tail. Conditions not given keep the array's initial value.
    Variant container = Variant::CreateArray(0, count + 2);
    for (auto& [k, v] : given) container.At(k) = v;
    // The switch and the tail have no fixed index: they move with the count, so a wrong count
    // would put them where the batch expects something else.
    container.At(count + 1) = Variant(std::string(o.noLog ? "N" : "Y"));
    container.At(count + 2) = Variant(o.tail);
    return container;
}

// ---------------------------------------------------------------------------------
// What is checked before the module runs

// The run values the framework checks for emptiness ("No UserID !!" and the others stop a
// run before its records); a run without them can do nothing.
void CheckRunOptions(const RunOptions& o) {
    const struct {
        const std::string& value;
        const char* framework;
        const char* option;
    } needed[] = {
        {o.queue, "No QueueID !!", "-q/--queue QUEUE"},
        {o.company, "No CompanyID !!", "-c/--company COMPANY"},
        {o.user, "No UserID !!", "-u/--user USER"},
        {o.database, "No DataBaseName !!", "-d/--database DATABASE"},
    };
    std::string missing;
    // Every missing value is collected, so the user sees them all in one message. A value of
    // blanks alone counts as missing.
    for (const auto& n : needed)
        if (text::Trim(n.value).empty())
            missing += std::string(missing.empty() ? "" : "; ") + n.framework + " (" + n.option + " is missing or empty)";
    if (!missing.empty()) throw EHostError(missing);
    // The queue is checked trimmed because RunBatch also trims it when it puts together the log's
    // file name.
    CheckRunParameterValues(text::Trim(o.queue), o.database, o.logName);
}

// Shared by a real run and by the help, so both look in the same folders. A profile error is
// raised first, since the module folders and the log folder both come from the profile.
RunInstallation FindInstallation(const std::string& batch) {
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty())
        throw EHostError("the server profile cannot be read (error " + ini.ErrorCode + "): the key store " +
                         os::KeyStore::DefaultPath() + " has no " + kOrvaneKey +
                         " or cannot be read (batchsvr profile says which)");
    if (ini.ServerPath.empty()) throw EHostError(std::string("the key store names no ServerPath under ") + kOrvaneKey);
    const std::vector<std::string> folders = ini.WorkDLLPaths.Items();
    RunInstallation found;
    found.moduleFile = FindBatchModule(batch, folders);
    if (found.moduleFile.empty()) {
        std::string message = "no module " + batch + "S.so in the work DLL folders:";
        for (const std::string& folder : folders) message += " " + folder;
        throw EHostError(message);
    }
    // RunBatch names no run log when this folder is empty.
    found.logFolder = ReadBatchPath(os::IniFile(ini.ProfileFile), ini.ServerPath);
    return found;
}

// The conditions the named batch publishes, for the help: found as a run would find them.
std::string PublishedConditionsHelp(const std::string& batch) {
    // Help can be asked for before a batch is named. The name check also keeps path parts out of
    // the file lookup.
    if (batch.empty() || !IsBatchName(batch))
        return "  Name a batch (batchsvr run DHQB01 --help) to see the conditions it publishes.\n";
    std::string file;
    // Help has to print even where no profile or module is installed, so a failure in the lookup
    // becomes a line of the help text instead of an error.
    std::optional<TBatchConditions> published;
    try {
        file = ConditionsFileOf(FindInstallation(batch).moduleFile);
        published = ReadConditionsFile(file);
    } catch (const Exception& e) {
        return "  The conditions of " + batch + " are not known: " + e.Message() + "\n";
    }
    if (!published) return "  " + batch + " publishes no conditions (there is no " + file + ").\n";
    std::string s = "  " + batch + " reads " + std::to_string(published->Count) + " (from " + file + "):\n";
    // A first pass finds the widest option, and the second pads each to that width so the names
    // line up. As the width is the maximum, resize never cuts an option short.
    size_t width = 0;
    for (const TBatchCondition& c : published->Items) width = std::max(width, ConditionOption(c).size());
    for (const TBatchCondition& c : published->Items) {
        std::string option = ConditionOption(c);
        option.resize(width, ' ');
        s += "    " + option + "  " + c.Name + (c.Required ? " (required)" : "") + ", " + FormDescription(c.Form) +
             (c.Meaning.empty() ? "" : ": " + c.Meaning) + "\n";
    }
    return s;
}

}  // namespace

// The parser writes into options through references, so the object must outlive parsing;
// AddRunCommand keeps it in a shared pointer held by its callbacks. Only BATCH is required by the
// parser. Queue, company, user and database are left to CheckRunOptions, whose refusal ends in
// exit status 3.
void AddRunOptions(CLI::App& command, RunOptions& options) {
    command.add_option("BATCH", options.batch, "The batch, for example DHQB01")->required();
    command.add_option("-q,--queue", options.queue, "Queue identifier, the first part of the run log's name")
        ->type_name("QUEUE");
    command.add_option("-c,--company", options.company, "Company identifier")->type_name("COMPANY");
    command.add_option("-u,--user", options.user, "User identifier")->type_name("USER");
    command.add_option("-d,--database", options.database, "Company database name")->type_name("DATABASE");
    command.add_option("-l,--log-name", options.logName, "Second part of the run log's name")->type_name("LOGNAME");
    command.add_option("-k,--condition", options.conditions,
                       "Condition N: a value, a range FROM..TO, a list A,B,C, or N= for no restriction (repeatable)")
        ->type_name("N=VALUE");
    command.add_option("--condition-count", options.conditionCount,
                       "How many conditions the container holds (default: as the batch publishes, else the highest N)")
        ->type_name("COUNT");
    // The earlier spellings, which a single letter told apart; they keep working, unlisted.
    command.add_option("--cond", options.oldConditions, "Condition N (now -k/--condition)")->group("");
    command.add_option("--conditions", options.oldConditionCount, "How many conditions (now --condition-count)")
        ->group("");
    command.add_flag("--no-log", options.noLog, "Write no run log");
    command.add_option("--tail", options.tail, "Trailing text of the condition container")->type_name("TAIL");
}

// Works on a copy, so what is filled in for an explanation does not reach the caller's options. It
// raises an error for the first check that fails, before any module is loaded.
RunSetUp BuildRunParameters(const RunOptions& options) {
    RunOptions o = options;
    if (o.explaining) {
        if (text::Trim(o.queue).empty()) o.queue = kExplainQueue;
        o.noLog = true;
    }
    // Must come before FindInstallation, which makes a file name out of the batch name.
    if (!IsBatchName(o.batch)) throw EHostError("\"" + o.batch + "\" is not a batch name (no \"/\", \"\\\" or \"..\")");
    CheckRunOptions(o);
    // Parsed before the installation is looked up, so a mistyped condition is reported even where
    // the server profile cannot be read.
    const std::map<int, Variant> given = GivenConditions(o);
    RunSetUp setUp;
    setUp.installation = FindInstallation(o.batch);
    const std::optional<TBatchConditions> published =
        ReadConditionsFile(ConditionsFileOf(setUp.installation.moduleFile));
    const int count = ConditionCount(o, given, published);
    Variant& params = setUp.parameters;
    // The six positions are fixed. Element 3 is itself an array, the condition container, and
    // RunBatch replaces element 5 with another log name for a preview.
    params = Variant::CreateArray(0, 5);
    params.At(0) = Variant(o.queue);
    params.At(1) = Variant(o.company);
    params.At(2) = Variant(o.user);
    params.At(3) = BuildConditions(o, given, count);
    params.At(4) = Variant(o.database);
    params.At(5) = Variant(o.logName);
    return setUp;
}

TLoadedModule LoadRunModule(const RunInstallation& installation) {
    // Every call into the module hands its errors back as our own, so they stay whole
    // when the module is unloaded.
    TLoadedModule module = LoadBatchModule(installation.moduleFile);
    // A module that did not load tests false and carries the reason in Error. Raising it here lets
    // RunBatch treat it like a bad option: the run has not started.
    if (!module) throw EHostError(module.Error);
    return module;
}

std::string RunOptionsHelp(const std::string& batch) {
    return "A run needs -q QUEUE, -c COMPANY, -u USER and -d DATABASE; its log is the file\n"
           "QUEUE + LOGNAME + \".htm\" in the folder [BATCH Setting] BATCHPath of the server profile\n"
           "(--no-log: none). The module <BATCH>S.so is looked for in the [WorkDLLPath] folders of the\n"
           "server profile.\n"
           "\n" +
           ConditionsHelp(batch);
}

std::string ConditionsHelp(const std::string& batch) {
    return "Conditions: -k N=VALUE is condition N, from 1: FROM..TO a range (either side may be empty),\n"
           "A,B,C a list, VALUE a single value, N= no restriction. --condition-count says how many the\n"
           "container holds (default: as many as the batch publishes, else the highest N given); --tail\n"
           "is the container's trailing text.\n" +
           PublishedConditionsHelp(batch);
}

std::vector<std::string> InstalledBatches() {
    std::vector<std::string> folders;
    try {
        TOrvaneIniS ini;
        if (ini.ErrorCode.empty() && !ini.ServerPath.empty()) folders = ini.WorkDLLPaths.Items();
    } catch (const std::exception&) {
        // A profile that cannot be read names no folders; the program's own are looked in.
    }
    // Also reached when the profile is readable but lists no folders.
    if (folders.empty()) folders.push_back(os::ProgramLibraryFolder());
    // The set lists a batch once even if several folders hold it, and returns the names sorted.
    std::set<std::string> batches;
    const std::string suffix = "S.so";
    for (const std::string& folder : folders) {
        // With an error code, a folder that is absent or cannot be opened yields no entries
        // instead of an exception, and the search goes on with the next.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            // The length test comes first because the subtraction would wrap around on a shorter
            // name; it also drops a file called just "S.so", which would leave an empty batch
            // name. "DHQB01S.so" has 10 characters, matches from position 6 and gives "DHQB01".
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string batch = name.substr(0, name.size() - suffix.size());
            if (IsBatchName(batch) && entry.is_regular_file(ec)) batches.insert(batch);
        }
    }
    return {batches.begin(), batches.end()};
}
