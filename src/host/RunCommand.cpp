// batchsvr run BATCH: loads <BATCH>S.so from the work DLL folders of the server profile,
// hands its controller the six run parameters built from the options, and reports the
// result code and message, the counts and the exit status (RunReport.h), as text or as one
// JSON object. What can be checked before the module runs is checked first: the options a
// run needs, the run values the framework would refuse, the conditions the batch publishes
// (BatchConditions.h), the profile and the module; such a run is refused with exit status 3.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "host/HostError.h"
#include "host/PreviewRun.h"
#include "host/RunReport.h"
#include "moduleapi/BatchConditions.h"
#include "moduleapi/ModuleLoader.h"
#include "moduleapi/RunParameters.h"
#include "platform/core/Exception.h"
#include "platform/core/RunScope.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/os/KeyStore.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "platform/variant/Variant.h"
#include "profile/AlertLog.h"
#include "profile/BatchPath.h"
#include "profile/OrvaneINI.h"
#include "sqltext/Conditions.h"

namespace {

// A condition's number has at most four digits.
constexpr int kMaxConditions = 9999;

struct RunOptions {
    std::string batch;
    std::string queue;
    std::string company;
    std::string user;
    std::string database;
    std::string logName;
    std::vector<std::string> conditions;     // -k/--condition N=VALUE
    std::vector<std::string> oldConditions;  // --cond, the earlier spelling of --condition
    std::string conditionCount;              // --condition-count, "" when not given
    std::string oldConditionCount;           // --conditions, its earlier spelling
    bool noLog = false;
    bool noWait = false;
    bool json = false;
    bool preview = false;
    std::string tail;
};

// ---------------------------------------------------------------------------------
// Conditions

// One condition value as the selection panel would pack it: "a..b" a range (either side
// may be empty), "a,b,c" a list, "" no restriction, anything else a single value.
Variant ConditionValue(const std::string& value) {
    if (value.empty()) return Variant();
    if (size_t dots = value.find(".."); dots != std::string::npos) {
        std::string from = value.substr(0, dots);
        std::string to = value.substr(dots + 2);
        if (to.find("..") != std::string::npos) throw EHostError("a range has one \"..\": \"" + value + "\"");
        return RangeCondition(Variant(from), Variant(to));
    }
    if (value.find(',') != std::string::npos) {
        std::vector<Variant> items;
        size_t start = 0;
        for (;;) {
            size_t comma = value.find(',', start);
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
    std::vector<std::string> all = o.conditions;
    all.insert(all.end(), o.oldConditions.begin(), o.oldConditions.end());
    std::map<int, Variant> given;
    for (const std::string& c : all) {
        const size_t eq = c.find('=');
        const bool numbered = eq != std::string::npos && eq > 0 && eq <= 4 &&
                              c.find_first_not_of("0123456789") == eq;
        if (!numbered)
            throw EHostError("bad condition option \"" + c +
                             "\": write NUMBER=VALUE, for example 1=A..B, 2=X,Y,Z, 3=V or 4=");
        const int k = std::stoi(c.substr(0, eq));
        if (k == 0) throw EHostError("bad condition option \"" + c + "\": conditions are numbered from 1");
        if (given.count(k)) throw EHostError("condition " + std::to_string(k) + " is given twice");
        try {
            given[k] = ConditionValue(c.substr(eq + 1));
        } catch (const EHostError& e) {
            throw EHostError("bad condition option \"" + c + "\": " + e.Message());
        }
    }
    return given;
}

std::string ConditionOption(const TBatchCondition& c) {
    return "-k " + std::to_string(c.Number) + "=" + FormPlaceholder(c.Form);
}

// --condition-count (or its earlier spelling), when given: a whole number that a
// condition's number can reach.
std::optional<int> AskedConditionCount(const RunOptions& o) {
    if (!o.conditionCount.empty() && !o.oldConditionCount.empty())
        throw EHostError("give the number of conditions once (--condition-count, formerly --conditions)");
    const std::string& text = o.conditionCount.empty() ? o.oldConditionCount : o.conditionCount;
    if (text.empty()) return std::nullopt;
    if (text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        throw EHostError("--condition-count " + text + " is not a number from 0 to " + std::to_string(kMaxConditions));
    return std::stoi(text);
}

// How many conditions the container holds, checked against what the batch publishes:
// every condition a run needs is given, and none beyond those the batch reads.
int ConditionCount(const RunOptions& o, const std::map<int, Variant>& given,
                   const std::optional<TBatchConditions>& published) {
    const int highest = given.empty() ? 0 : given.rbegin()->first;
    const std::optional<int> asked = AskedConditionCount(o);
    int count = asked ? *asked : published ? published->Count : highest;
    if (published) {
        if (count < published->Count)
            throw EHostError("--condition-count " + std::to_string(count) + " is less than the " +
                             std::to_string(published->Count) + " conditions " + o.batch + " reads");
        if (highest > published->Count)
            throw EHostError("condition " + std::to_string(highest) + " is beyond the " +
                             std::to_string(published->Count) + " conditions of " + o.batch +
                             " (batchsvr run " + o.batch + " --help lists them)");
        std::vector<const TBatchCondition*> missing;
        for (const TBatchCondition& c : published->Items)
            if (c.Required && !given.count(c.Number)) missing.push_back(&c);
        if (!missing.empty()) {
            std::string list;
            for (size_t i = 0; i < missing.size(); ++i)
                list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + std::to_string(missing[i]->Number) +
                        " (" + missing[i]->Name + ", " + ConditionOption(*missing[i]) + ")";
            throw EHostError(o.batch + " needs condition" + (missing.size() > 1 ? "s " : " ") + list +
                             "; batchsvr run " + o.batch + " --help lists its conditions");
        }
    }
    if (highest > count)
        throw EHostError("condition " + std::to_string(highest) + " is beyond --condition-count " +
                         std::to_string(count));
    return count;
}

// Condition k is element k; after the conditions come the log switch and the tail text.
Variant BuildConditions(const RunOptions& o, const std::map<int, Variant>& given, int count) {
    Variant container = Variant::CreateArray(0, count + 2);
    for (auto& [k, v] : given) container.At(k) = v;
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
    for (const auto& n : needed)
        if (text::Trim(n.value).empty())
            missing += std::string(missing.empty() ? "" : "; ") + n.framework + " (" + n.option + " is missing or empty)";
    if (!missing.empty()) throw EHostError(missing);
    CheckRunParameterValues(text::Trim(o.queue), o.database, o.logName);
}

// The module's file in the profile's work DLL folders, and the profile's log folder.
struct Installation {
    std::string moduleFile;
    std::string logFolder;
};

Installation FindInstallation(const std::string& batch) {
    TOrvaneIniS ini;
    if (!ini.ErrorCode.empty())
        throw EHostError("the server profile cannot be read (error " + ini.ErrorCode + "): the key store " +
                         os::KeyStore::DefaultPath() + " has no " + kOrvaneKey +
                         " or cannot be read (batchsvr profile says which)");
    if (ini.ServerPath.empty()) throw EHostError(std::string("the key store names no ServerPath under ") + kOrvaneKey);
    const std::vector<std::string> folders = ini.WorkDLLPaths.Items();
    Installation found;
    found.moduleFile = FindBatchModule(batch, folders);
    if (found.moduleFile.empty()) {
        std::string message = "no module " + batch + "S.so in the work DLL folders:";
        for (const std::string& folder : folders) message += " " + folder;
        throw EHostError(message);
    }
    found.logFolder = ReadBatchPath(os::IniFile(ini.ProfileFile), ini.ServerPath);
    return found;
}

// ---------------------------------------------------------------------------------
// The alert log during a run

// The alert log as it was when the run started, so that afterwards the host can say
// whether the run wrote to it, and where.
class AlertLogWatch {
public:
    AlertLogWatch() : file_(GetAlertLogFileName(os::Now())), size_(SizeOf(file_)) {}

    struct Entries {
        std::string file;  // the file that holds them (the last one, past midnight)
        std::string text;
        int lines = 0;
    };
    Entries New() const {
        Entries e;
        e.file = GetAlertLogFileName(os::Now());
        if (e.file == file_) {
            e.text = Tail(file_, size_);
        } else {
            e.text = Tail(file_, size_) + Tail(e.file, 0);
        }
        for (char c : e.text) e.lines += c == '\n';
        if (e.text.empty() && os::FileExists(file_)) e.file = file_;
        return e;
    }

private:
    static long long SizeOf(const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    }
    static std::string Tail(const std::string& file, long long from) {
        if (!os::FileExists(file)) return {};
        const std::string all = os::LoadText(file);
        // A file that was replaced meanwhile is new from its start.
        return static_cast<long long>(all.size()) >= from ? all.substr(static_cast<size_t>(from)) : all;
    }
    std::string file_;
    long long size_;
};

// A log file written by this run: there, and written since the run began (a file system's
// clock may lag the process's by a tick).
bool WrittenSince(const std::string& file, std::time_t started) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime + 2 >= started;
}

// ---------------------------------------------------------------------------------
// The run

int RunBatch(const RunOptions& o) {
    // The host's reading of the server profile belongs to the run it starts.
    const TRunScope run;
    const auto started = std::chrono::steady_clock::now();
    const std::time_t startedAt = std::time(nullptr);
    TRunReport report;
    report.Batch = text::ToUtf8(o.batch);
    report.Queue = text::ToUtf8(o.queue);
    // The last thing printed: the JSON object, or the line with the counts.
    auto finish = [&](int status) {
        report.ExitStatus = status;
        report.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cerr << std::flush;
        if (o.json) {
            std::cout << RunReportJson(report) << std::endl;
        } else if (report.ResultMessage) {
            std::cout << o.batch << " ended with exit status " << status << " (" << ExitStatusMeaning(status) << ")";
            if (report.Counts)
                std::cout << ": " << report.Counts->Commits << " commits, " << report.Counts->RollBacks << " rollbacks";
            std::cout << std::endl;
        }
        return status;
    };

    // Everything that can be known before the module runs.
    Variant params;
    Installation installation;
    TLoadedModule module;
    std::unique_ptr<PreviewRun> preview;
    std::string logName = o.logName;
    try {
        if (!IsBatchName(o.batch))
            throw EHostError("\"" + o.batch + "\" is not a batch name (no \"/\", \"\\\" or \"..\")");
        CheckRunOptions(o);
        const std::map<int, Variant> given = GivenConditions(o);
        installation = FindInstallation(o.batch);
        const std::optional<TBatchConditions> published =
            ReadConditionsFile(ConditionsFileOf(installation.moduleFile));
        const int count = ConditionCount(o, given, published);
        if (o.preview) {
            preview = std::make_unique<PreviewRun>(o.database);
            logName = PreviewRun::LogName(o.logName);
        }
        params = Variant::CreateArray(0, 5);
        params.At(0) = Variant(o.queue);
        params.At(1) = Variant(o.company);
        params.At(2) = Variant(o.user);
        params.At(3) = BuildConditions(o, given, count);
        params.At(4) = Variant(o.database);
        params.At(5) = Variant(logName);
        // Every call into the module hands its errors back as our own, so they stay whole
        // when the module is unloaded at the end of this function.
        module = LoadBatchModule(installation.moduleFile);
        if (!module) throw EHostError(module.Error);
    } catch (const Exception& e) {
        std::cerr << "batchsvr run: " << e.Message() << "\n";
        report.Error = text::ToUtf8(e.Message());
        return finish(kRunNotStarted);
    }
    TDLLBaseSvrController& controller = *module.Controller;

    // The run parameters are fixed; the framework reads this choice from the environment.
    if (o.noWait) ::setenv("ORVANE_RUN_LOCK", "no-wait", 1);
    const AlertLogWatch alertLog;
    bool raised = false;
    std::string error;
    controller.Initialize();
    try {
        controller.Execute(params);
    } catch (const std::exception& e) {
        raised = true;
        error = e.what();
    }
    const std::u16string code = controller.GetResultCode();
    const std::u16string message = controller.GetResultMessage();
    controller.ReleaseBatch();

    const std::string messageText = text::FromUtf16(message);
    report.ResultCode = text::FromUtf16(code, text::CP_UTF8);
    report.ResultMessage = text::FromUtf16(message, text::CP_UTF8);
    report.Counts = SummaryCounts(*report.ResultMessage);
    const std::string logFile = installation.logFolder + text::Trim(o.queue) + logName + ".htm";
    if (!o.noLog && !installation.logFolder.empty() && WrittenSince(logFile, startedAt))
        report.RunLog = text::ToUtf8(logFile);

    // The reason first, then what the run left in its results (a run that stopped before
    // it began may have left none).
    if (raised) {
        std::cerr << "batchsvr run: the batch stopped with an error: " << error << std::endl;
        report.Error = text::ToUtf8(error);
    }
    if (!o.json) {
        if (!code.empty()) std::cout << "Result code: " << text::FromUtf16(code) << "\n";
        if (!message.empty()) std::cout << "Result message: " << messageText << "\n";
        std::cout << std::flush;
    }
    const AlertLogWatch::Entries entries = alertLog.New();
    if (entries.lines > 0) {
        report.AlertLog = text::ToUtf8(entries.file);
        const bool connection = entries.text.find("TdmBatch.ConnectDatabase") != std::string::npos;
        std::cerr << "batchsvr run: the alert log " << entries.file << " has " << entries.lines
                  << " new lines from this run"
                  << (connection ? " (the failed database connection is reported there)" : "") << "\n";
    } else if (raised) {
        std::cerr << "batchsvr run: the run wrote nothing to the alert log\n";
    }
    int status = RunExitStatus(raised, messageText);
    if (preview && !preview->Finish(o.queue, o.logName, report.RunLog ? logFile : std::string(), report.Counts,
                                    o.json ? std::cerr : std::cout, std::cerr) &&
        status == kRunClean)
        status = kRunMessages;
    return finish(status);
}

// ---------------------------------------------------------------------------------
// Help

// The conditions the named batch publishes, for the help: found as a run would find them.
std::string PublishedConditionsHelp(const std::string& batch) {
    if (batch.empty() || !IsBatchName(batch))
        return "  Name a batch (batchsvr run DHQB01 --help) to see the conditions it publishes.\n";
    std::string file;
    std::optional<TBatchConditions> published;
    try {
        file = ConditionsFileOf(FindInstallation(batch).moduleFile);
        published = ReadConditionsFile(file);
    } catch (const Exception& e) {
        return "  The conditions of " + batch + " are not known: " + e.Message() + "\n";
    }
    if (!published) return "  " + batch + " publishes no conditions (there is no " + file + ").\n";
    std::string s = "  " + batch + " reads " + std::to_string(published->Count) + " (from " + file + "):\n";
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

std::string RunHelpFooter(const std::string& batch) {
    std::string s =
        "A run needs -q QUEUE, -c COMPANY, -u USER and -d DATABASE; its log is the file\n"
        "QUEUE + LOGNAME + \".htm\" in the folder [BATCH Setting] BATCHPath of the server profile.\n"
        "The module <BATCH>S.so is looked for in the [WorkDLLPath] folders of the server profile.\n"
        "\n"
        "Conditions: -k N=VALUE is condition N, from 1: FROM..TO a range (either side may be empty),\n"
        "A,B,C a list, VALUE a single value, N= no restriction. --condition-count says how many the\n"
        "container holds (default: as many as the batch publishes, else the highest N given); the\n"
        "log switch (--no-log) and --tail follow them.\n";
    s += PublishedConditionsHelp(batch);
    s += "\n"
         "Environment:\n"
         "  ORVANE_REGISTRY  the key store (default /etc/orvane/registry.ini), which names the server\n"
         "                   folder with the server profile OrvaneS.ini\n"
         "  ORVANE_RUN_LOCK  wait (the default) or no-wait, as --no-wait sets it\n"
         "\n"
         "Exit status:\n"
         "  0  the run ended cleanly: no message besides the summary, nothing rolled back\n"
         "  1  the run ended with messages besides the summary (no matching rows, a log that could\n"
         "     not be written, a back end that did not start, ...), nothing rolled back\n"
         "  2  the batch stopped with an error (it is printed; the alert log may say more), or\n"
         "     --no-wait found another run of the batch on the company database\n"
         "  3  the run could not be started: options, run values, conditions, profile or module\n"
         "  4  the run ended but rolled records back: a partial failure (the run log says which\n"
         "     records and why)\n"
         "The last line printed gives the exit status with the counts of commits and rollbacks\n"
         "(with --json: one JSON object with the results, the counts and the run log's path).";
    return s;
}

}  // namespace

void AddRunCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "Run a batch module (<BATCH>S.so from the work DLL folders)");
    run->add_option("BATCH", options->batch, "The batch, for example DHQB01")->required();
    run->add_option("-q,--queue", options->queue, "Queue identifier, the first part of the run log's name")
        ->type_name("QUEUE");
    run->add_option("-c,--company", options->company, "Company identifier")->type_name("COMPANY");
    run->add_option("-u,--user", options->user, "User identifier")->type_name("USER");
    run->add_option("-d,--database", options->database, "Company database name")->type_name("DATABASE");
    run->add_option("-l,--log-name", options->logName, "Second part of the run log's name")->type_name("LOGNAME");
    run->add_option("-k,--condition", options->conditions,
                    "Condition N: a value, a range FROM..TO, a list A,B,C, or N= for no restriction (repeatable)")
        ->type_name("N=VALUE");
    run->add_option("--condition-count", options->conditionCount,
                    "How many conditions the container holds (default: as the batch publishes, else the highest N)")
        ->type_name("COUNT");
    // The earlier spellings, which a single letter told apart; they keep working, unlisted.
    run->add_option("--cond", options->oldConditions, "Condition N (now -k/--condition)")->group("");
    run->add_option("--conditions", options->oldConditionCount, "How many conditions (now --condition-count)")
        ->group("");
    run->add_flag("--no-log", options->noLog, "Write no run log");
    run->add_flag("--no-wait", options->noWait,
                  "Fail at once (exit status 2) when another run of the batch is under way on the database");
    run->add_flag("--json", options->json,
                  "Print one JSON object at the end instead of the text report");
    run->add_flag("--preview", options->preview,
                  "Run on a snapshot of the company and main databases in a temporary folder, log as LOGNAME_PREVIEW "
                  "and write the snapshot's report there; the live databases are not changed (embedded database "
                  "only)");
    run->add_option("--tail", options->tail, "Trailing text of the condition container")->type_name("TEXT");
    run->footer([options] { return RunHelpFooter(options->batch); });
    run->callback([options, &exitStatus] { exitStatus = RunBatch(*options); });
}
