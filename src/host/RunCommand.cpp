// batchsvr run BATCH: loads <BATCH>S.so from the work DLL folders of the server profile,
// hands its controller the six run parameters built from the options, and reports the
// result code and message, the counts and the exit status (RunReport.h), as text or as one
// JSON object. What can be checked before the module runs is checked first (RunOptions.h);
// such a run is refused with exit status 3.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PreviewRun.h"
#include "host/RunOptions.h"
#include "host/RunReport.h"
#include "platform/core/Exception.h"
#include "platform/core/RunScope.h"
#include "platform/core/RunStop.h"
#include "platform/os/Files.h"
#include "platform/os/System.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"
#include "profile/AlertLog.h"

namespace {

// What batchsvr run takes beyond the run's options.
struct RunCommandOptions {
    RunOptions run;
    bool noWait = false;
    bool json = false;
    bool preview = false;
    int workers = 0;  // 0: not given (the environment's, else 1)
};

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
// Stopping on a signal

void AskTheRunToStop(int) { RequestRunStop(); }

// While the module runs, SIGTERM and SIGINT ask the run to stop between two records
// (RunStop.h), so that it ends with its log and counts; the handler is reset at once, so a
// second signal ends the process as it always did. What a batch server, systemd and Ctrl-C
// at a terminal send.
class StopOnSignals {
public:
    StopOnSignals() {
        ClearRunStop();
        struct sigaction stop {};
        stop.sa_handler = AskTheRunToStop;
        stop.sa_flags = SA_RESETHAND;
        sigemptyset(&stop.sa_mask);
        ::sigaction(SIGTERM, &stop, &term_);
        ::sigaction(SIGINT, &stop, &interrupt_);
    }
    ~StopOnSignals() {
        ::sigaction(SIGTERM, &term_, nullptr);
        ::sigaction(SIGINT, &interrupt_, nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    struct sigaction term_ {}, interrupt_ {};
};

// ---------------------------------------------------------------------------------
// The run

int RunBatch(const RunCommandOptions& options) {
    const RunOptions& o = options.run;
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
        if (options.json) {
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
    RunInstallation installation;
    TLoadedModule module;
    std::unique_ptr<PreviewRun> preview;
    std::string logName = o.logName;
    try {
        RunSetUp setUp = BuildRunParameters(o);
        params = setUp.parameters;
        installation = setUp.installation;
        if (options.preview) {
            preview = std::make_unique<PreviewRun>(o.database);
            logName = PreviewRun::LogName(o.logName);
            params.At(5) = Variant(logName);
        }
        module = LoadRunModule(installation);
    } catch (const Exception& e) {
        std::cerr << "batchsvr run: " << e.Message() << "\n";
        report.Error = text::ToUtf8(e.Message());
        return finish(kRunNotStarted);
    }
    TDLLBaseSvrController& controller = *module.Controller;

    // The run parameters are fixed; the framework reads these choices from the environment.
    if (options.noWait) ::setenv("ORVANE_RUN_LOCK", "no-wait", 1);
    if (options.workers > 0) ::setenv("ORVANE_RUN_WORKERS", std::to_string(options.workers).c_str(), 1);
    const AlertLogWatch alertLog;
    bool raised = false;
    std::string error;
    controller.Initialize();
    {
        const StopOnSignals signals;
        try {
            controller.Execute(params);
        } catch (const std::exception& e) {
            raised = true;
            error = e.what();
        }
    }
    const std::u16string code = controller.GetResultCode();
    const std::u16string message = controller.GetResultMessage();
    controller.ReleaseBatch();

    const std::string messageText = text::FromUtf16(message);
    report.ResultCode = text::FromUtf16(code, text::CP_UTF8);
    report.ResultMessage = text::FromUtf16(message, text::CP_UTF8);
    report.Counts = ReadRunSummary(*report.ResultMessage);
    const std::string logFile = installation.logFolder + text::Trim(o.queue) + logName + ".htm";
    if (!o.noLog && !installation.logFolder.empty() && WrittenSince(logFile, startedAt))
        report.RunLog = text::ToUtf8(logFile);

    // The reason first, then what the run left in its results (a run that stopped before
    // it began may have left none).
    if (raised) {
        std::cerr << "batchsvr run: the batch stopped with an error: " << error << std::endl;
        report.Error = text::ToUtf8(error);
    }
    if (!options.json) {
        if (!code.empty()) std::cout << "Result code: " << text::FromUtf16(code) << "\n";
        if (!message.empty()) std::cout << "Result message: " << messageText << "\n";
        // Where to read what the run did, record by record.
        if (report.RunLog) std::cout << "Run log: " << logFile << "\n";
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
    if (preview && !preview->Finish(o.queue, o.logName, report.RunLog ? logFile : std::string(), report.Counts, status,
                                    raised ? error : messageText, options.json ? std::cerr : std::cout, std::cerr) &&
        status == kRunClean)
        status = kRunMessages;
    return finish(status);
}

// ---------------------------------------------------------------------------------
// Help

std::string RunHelpFooter(const std::string& batch) {
    HelpFooter f;
    f.About = RunOptionsHelp(batch) +
              "\n"
              "The text output names the run log the run wrote (\"Run log: FILE\"); the last line printed\n"
              "gives the exit status with the counts of commits and rollbacks (with --json: one JSON\n"
              "object with the results, the counts and the run log's path).\n"
              "\n"
              "Environment:\n"
              "  ORVANE_REGISTRY  the key store (default /etc/orvane/registry.ini), which names the server\n"
              "                   folder with the server profile OrvaneS.ini\n"
              "  ORVANE_RUN_LOCK  wait (the default) or no-wait, as --no-wait sets it\n"
              "  ORVANE_RUN_WORKERS\n"
              "                   the workers of a run (1, the default, to 64), as --workers sets it\n"
              "\n"
              "SIGTERM or SIGINT (Ctrl-C) stops the run between two records: what was done stays, the log\n"
              "and the counts are written as they are, and it ends with exit status 2 (\"Stopped on\n"
              "request before Item X ...\"); a second signal ends it at once.";
    f.Examples = {
        "batchsvr run DHQB01 -q N20241130 -c DEMO -u DS -d DEMO -l _DHQB01 \\\n"
        "-k 1=20241130 -k 2=20240901..20241130 -k 4=S01 -k 5=20241216"};
    f.ExitStatuses = {
        {"0", "the run ended cleanly: no message besides the summary, nothing rolled back"},
        {"1",
         "the run ended with messages besides the summary (no matching rows, a log that could not be "
         "written, a back end that did not start, ...), nothing rolled back"},
        {"2",
         "the batch stopped with an error (it is printed; the alert log may say more), also when it lost its "
         "run lock or its connection to the database, or --no-wait found another run of the batch on the "
         "company database"},
        {"3", "the run could not be started: options, run values, conditions, profile or module"},
        {"4",
         "the run ended but rolled records back, or gave records up after waiting for other writers: a "
         "partial failure (the run log says which records and why)"},
    };
    return HelpFooterText(f);
}

}  // namespace

void AddRunCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<RunCommandOptions>();
    CLI::App* run = app.add_subcommand("run", "Run a batch module (<BATCH>S.so from the work DLL folders)");
    AddRunOptions(*run, options->run);
    run->add_flag("--no-wait", options->noWait,
                  "Fail at once (exit status 2) when another run of the batch is under way on the database");
    run->add_option("--workers", options->workers,
                    "Compute the records with N threads (1 to 64; 1, the default: the loop's own thread): ahead of the "
                    "thread that writes them, or on a database server each writing what it computes on a connection of "
                    "its own; the rows and counts are those of one, and so is the log but for the order of its records "
                    "when several write")
        ->check(CLI::Range(1, 64))
        ->type_name("N");
    run->add_flag("--json", options->json,
                  "Print one JSON object at the end instead of the text report");
    run->add_flag("--preview", options->preview,
                  "Run on a snapshot of the company and main databases in a temporary folder, log as LOGNAME_PREVIEW "
                  "and write the snapshot's report there; the live databases are not changed (embedded database "
                  "only)");
    run->footer([options] { return RunHelpFooter(options->run.batch); });
    run->callback([options, &exitStatus] { exitStatus = RunBatch(*options); });
}
