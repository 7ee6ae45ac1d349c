// batchsvr run BATCH: loads <BATCH>S.so from the work DLL folders of the server profile,
// hands its controller the six run parameters built from the options, and reports the
// result code and message. Exit status: 0 the run ended without an exception, without a
// message besides the summary and without a rollback, 1 it left messages or rolled records
// back, 2 Execute raised (also when --no-wait found another run of the batch), 3 the run
// could not be started (options, profile, module).
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "moduleapi/ModuleLoader.h"
#include "platform/core/Exception.h"
#include "platform/core/RunScope.h"
#include "platform/os/Files.h"
#include "platform/os/KeyStore.h"
#include "platform/os/System.h"
#include "platform/text/CodePage.h"
#include "platform/variant/Variant.h"
#include "profile/AlertLog.h"
#include "profile/OrvaneINI.h"
#include "sqltext/Conditions.h"

namespace {

constexpr int kExitClean = 0;
constexpr int kExitMessages = 1;
constexpr int kExitRaised = 2;
constexpr int kExitNotStarted = 3;

struct RunOptions {
    std::string batch;
    std::string queue;
    std::string company;
    std::string user;
    std::string database;
    std::string logName;
    std::vector<std::string> conditions;  // "K=VALUE"
    int conditionCount = -1;
    bool noLog = false;
    bool noWait = false;
    std::string tail;
};

struct StartError {
    std::string message;
};

// One condition value as the selection panel would pack it: "a..b" a range (either side
// may be empty), "a,b,c" a list, "" no restriction, anything else a single value.
Variant ConditionValue(const std::string& value) {
    if (value.empty()) return Variant();
    if (size_t dots = value.find(".."); dots != std::string::npos) {
        std::string from = value.substr(0, dots);
        std::string to = value.substr(dots + 2);
        if (to.find("..") != std::string::npos)
            throw StartError{"a range has one \"..\": \"" + value + "\""};
        return RangeCondition(Variant(from), Variant(to));
    }
    if (value.find(',') != std::string::npos) {
        std::vector<Variant> items;
        size_t start = 0;
        for (;;) {
            size_t comma = value.find(',', start);
            std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (item.empty()) throw StartError{"a list has an empty entry: \"" + value + "\""};
            items.emplace_back(item);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return ListCondition(items);
    }
    return Variant(value);
}

// Condition k is element k; after the conditions come the log switch and the tail text.
Variant BuildConditions(const RunOptions& o) {
    std::map<int, Variant> given;
    int highest = 0;
    for (const std::string& c : o.conditions) {
        const size_t eq = c.find('=');
        const bool numbered = eq != std::string::npos && eq > 0 && eq <= 4 &&
                              c.find_first_not_of("0123456789") == eq;
        if (!numbered)
            throw StartError{"bad condition option \"" + c + "\": write NUMBER=VALUE, for example 1=A..B, 2=X,Y,Z, 3=V or 4="};
        const int k = std::stoi(c.substr(0, eq));
        const std::string value = c.substr(eq + 1);
        if (given.count(k)) throw StartError{"condition " + std::to_string(k) + " is given twice"};
        try {
            given[k] = ConditionValue(value);
        } catch (const StartError& e) {
            throw StartError{"bad condition option \"" + c + "\": " + e.message};
        }
        highest = std::max(highest, k);
    }
    int count = o.conditionCount >= 0 ? o.conditionCount : highest;
    if (highest > count)
        throw StartError{"condition " + std::to_string(highest) + " is beyond --conditions " + std::to_string(count)};
    Variant container = Variant::CreateArray(0, count + 2);
    for (auto& [k, v] : given) container.At(k) = v;
    container.At(count + 1) = Variant(std::string(o.noLog ? "N" : "Y"));
    container.At(count + 2) = Variant(o.tail);
    return container;
}

std::string Terminal(const std::u16string& wide) {
    return text::FromUtf16(wide);
}

// The result message holds only the closing summary, and it counts no rollback:
// "Commits: n Records, RollBacks: 0 Records; ".
bool Clean(const std::string& message) {
    auto number = [&](size_t& at) {
        const size_t start = at;
        if (at < message.size() && message[at] == '-') ++at;
        while (at < message.size() && message[at] >= '0' && message[at] <= '9') ++at;
        return at > start && message[at - 1] != '-';
    };
    auto literal = [&](size_t& at, std::string_view s) {
        if (message.compare(at, s.size(), s) != 0) return false;
        at += s.size();
        return true;
    };
    size_t at = 0;
    return literal(at, "Commits: ") && number(at) && literal(at, " Records, RollBacks: 0 Records; ") &&
           at == message.size();
}

int RunBatch(const RunOptions& o) {
    // The host's reading of the server profile belongs to the run it starts.
    const TRunScope run;
    Variant params;
    std::vector<std::string> folders;
    try {
        params = Variant::CreateArray(0, 5);
        params.At(0) = Variant(o.queue);
        params.At(1) = Variant(o.company);
        params.At(2) = Variant(o.user);
        params.At(3) = BuildConditions(o);
        params.At(4) = Variant(o.database);
        params.At(5) = Variant(o.logName);

        TOrvaneIniS ini;
        if (!ini.ErrorCode.empty())
            throw StartError{"the server profile cannot be read (error " + ini.ErrorCode + "): the key store " +
                             os::KeyStore::DefaultPath() + " has no " + kOrvaneKey +
                             " or cannot be read (batchsvr profile says which)"};
        if (ini.ServerPath.empty())
            throw StartError{std::string("the key store names no ServerPath under ") + kOrvaneKey};
        folders = ini.WorkDLLPaths.Items();
    } catch (const StartError& e) {
        std::cerr << "batchsvr run: " << e.message << "\n";
        return kExitNotStarted;
    }

    // The name picks a module inside the work DLL folders; it must not reach outside them.
    if (!IsBatchName(o.batch)) {
        std::cerr << "batchsvr run: \"" << o.batch << "\" is not a batch name (no \"/\", \"\\\" or \"..\")\n";
        return kExitNotStarted;
    }
    const std::string fileName = o.batch + "S.so";
    const std::string file = FindBatchModule(o.batch, folders);
    if (file.empty()) {
        std::cerr << "batchsvr run: no module " << fileName << " in the work DLL folders:";
        for (const std::string& folder : folders) std::cerr << " " << folder;
        std::cerr << "\n";
        return kExitNotStarted;
    }

    // Every call into the module hands its errors back as our own, so they stay whole
    // when the module is unloaded at the end of this function.
    TLoadedModule module = LoadBatchModule(file);
    if (!module) {
        std::cerr << "batchsvr run: " << module.Error << "\n";
        return kExitNotStarted;
    }
    TDLLBaseSvrController& controller = *module.Controller;

    // The run parameters are fixed; the framework reads this choice from the environment.
    if (o.noWait) ::setenv("ORVANE_RUN_LOCK", "no-wait", 1);
    bool raised = false;
    std::string error;
    controller.Initialize();
    try {
        controller.Execute(params);
    } catch (const std::exception& e) {
        raised = true;
        error = e.what();
    }
    const std::string code = Terminal(controller.GetResultCode());
    const std::string message = Terminal(controller.GetResultMessage());
    controller.ReleaseBatch();

    std::cout << "Result code: " << code << "\n";
    std::cout << "Result message: " << message << "\n";
    if (raised) {
        std::cerr << "batchsvr run: the batch stopped with an error: " << error << "\n";
        std::cerr << "batchsvr run: the alert log " << GetAlertLogFileName(os::Now())
                  << " may say more (a failed database connection is reported there)\n";
        return kExitRaised;
    }
    return Clean(message) ? kExitClean : kExitMessages;
}

}  // namespace

void AddRunCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "runs a batch module (<BATCH>S.so from the work DLL folders)");
    run->add_option("BATCH", options->batch, "the batch, e.g. DHQB01")->required();
    run->add_option("-q,--queue", options->queue, "queue identifier (part of the run log's name)");
    run->add_option("-c,--company", options->company, "company identifier");
    run->add_option("-u,--user", options->user, "user identifier");
    run->add_option("-d,--database", options->database, "company database name");
    run->add_option("-l,--log-name", options->logName, "second part of the run log's name");
    run->add_option("-k,--cond", options->conditions,
                    "condition NUMBER=VALUE: a value, a range FROM..TO, a list A,B,C, or empty (repeatable)");
    run->add_option("--conditions", options->conditionCount,
                    "how many conditions the batch reads (default: the highest number given)")
        ->check(CLI::NonNegativeNumber);
    run->add_flag("--no-log", options->noLog, "write no run log");
    run->add_flag("--no-wait", options->noWait,
                  "fail at once (exit status 2, naming the running queue and host) when another run of the batch "
                  "is under way on the company database, instead of waiting for it to end");
    run->add_option("--tail", options->tail, "trailing text of the condition container");
    run->callback([options, &exitStatus] { exitStatus = RunBatch(*options); });
}
