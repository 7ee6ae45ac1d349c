// batchsvr serve: the batch server (server/QueueServer.h) on the command line.
#include <limits.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/QueueCommands.h"
#include "platform/os/System.h"
#include "server/QueueServer.h"

namespace {

// This program, to run the rows: the file it was started from, even when a new version
// has been installed over it since (the next run then uses the new one).
std::string ThisProgram() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the length it returns is the only mark of where the
    // path ends. The string below is built from that length and not from path alone.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // Without a readable /proc entry (-1) or with an empty result, the program is taken to be
    // batchsvr in the host folder.
    if (n <= 0) return os::HostFolder() + "batchsvr";
    std::string p(path, static_cast<size_t>(n));
    // Linux appends this text to the link's target once the file the process was started from has
    // been unlinked, as happens when an installation replaces it. Left in place, it would make a
    // path that names no program to start.
    const std::string deleted = " (deleted)";
    // Only a suffix is cut: "/opt/batchsvr (deleted)" has 23 characters, the suffix 10, and the 13
    // of "/opt/batchsvr" remain. The size test comes first because the subtraction is unsigned and
    // would wrap around for a path shorter than the suffix.
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
        p.resize(p.size() - deleted.size());
    return p;
}

// The options as typed, numbers included. Text keeps "not given" (empty) apart from a given 0,
// which a number field with a default could not do, and nothing is converted or range-checked
// here.
struct ServeCommandOptions {
    std::string workers, poll, heartbeat, stale, retries, grace, stopWait, http, tokenFile, recent;
};

}  // namespace

// Only declares the subcommand; nothing is served until the parser has read the command line and
// calls the callback. The caller's exitStatus is held by reference and must therefore outlive the
// parsing.
void AddServeCommand(CLI::App& app, int& exitStatus) {
    // Shared because the options are filled after this function has returned: add_option keeps
    // references to the strings, and the callback's copy of the pointer keeps them alive as long
    // as the command has its callback.
    auto o = std::make_shared<ServeCommandOptions>();
    CLI::App* cmd = app.add_subcommand("serve", "Run the queued runs, each in a process of its own, with a status page");
    // The defaults in this and the following help texts are words only. An option left out stays
    // empty and reaches the server as no override, so a default changed elsewhere has to be
    // changed here by hand.
    cmd->add_option("--workers", o->workers, "Runs at once (default 2)")->type_name("N");
    cmd->add_option("--http", o->http,
                    "Show the status page and take HTTP requests on [ADDRESS:]PORT (address 127.0.0.1 unless given; "
                    "port 0: a free one)")
        ->type_name("ADDRESS");
    cmd->add_option("--token-file", o->tokenFile,
                    "The token that submitting and cancelling over HTTP need, in a file of mode 0600")
        ->type_name("FILE");
    cmd->add_option("--poll", o->poll, "Seconds between two looks at the queue (default 2)")->type_name("SECONDS");
    cmd->add_option("--heartbeat", o->heartbeat, "Seconds between two heartbeats of a running row (default 10)")
        ->type_name("SECONDS");
    cmd->add_option("--stale", o->stale,
                    "Seconds another server's heartbeat may stand still before its rows are taken over (default 60)")
        ->type_name("SECONDS");
    cmd->add_option("--retries", o->retries, "Times an interrupted run is run again before it is failed (default 2)")
        ->type_name("N");
    cmd->add_option("--grace", o->grace, "Seconds SIGTERM lets the runs under way finish (default 300)")
        ->type_name("SECONDS");
    cmd->add_option("--stop-wait", o->stopWait, "Seconds a run asked to stop has before it is killed (default 60)")
        ->type_name("SECONDS");
    cmd->add_option("--recent", o->recent, "Ended runs the status page shows (default 50)")->type_name("N");
    // The footer takes the description, the example calls and the exit statuses as separate
    // arguments. The setting names it lists for the profile are the same as the members of
    // Overrides filled in the callback, so a new option needs its line in both places.
    cmd->footer(HelpFooterText(
        {"The server takes the waiting runs of the queue in the main database (batchsvr submit adds them)\n"
         "and runs each in a child process as \"batchsvr run ... --json\": a module that crashes takes only\n"
         "its run down, and each run loads the module afresh. One run of a batch on a company database at a\n"
         "time, companies side by side. Several servers, on one host or several, share one queue: each run\n"
         "is taken by one of them. A server that dies leaves its runs with a heartbeat that stands still;\n"
         "another server marks them interrupted and runs them again, up to the retries, then leaves them\n"
         "failed. After a DHQB01 run it writes the report beside the run log (<QUEUE><LOGNAME>-report.html).\n"
         "Each run computes its items with the workers of the server's environment (ORVANE_RUN_WORKERS, as\n"
         "batchsvr run --workers sets it): submit has no --workers.\n"
         "The settings may also stand in [Batch Server] of the server profile (Workers, Poll, Heartbeat,\n"
         "Stale, Retries, Grace, StopWait, Http, TokenFile, Recent); an option overrides its setting.\n"
         "\n"
         "Signals: SIGTERM (or SIGINT) stops taking runs and lets the runs under way finish within the grace\n"
         "time, then stops them between two items (their runs are interrupted and run again later); a second\n"
         "SIGTERM stops them at once. SIGHUP reads the settings and the token file again (--http only at the\n"
         "start).\n"
         "\n"
         "The status page (--http): GET / the queue and the recent runs, /runs/N one run, /runs/N/log and\n"
         "/runs/N/report its files (from the log folder only); ?format=json (or Accept: application/json)\n"
         "gives JSON. POST /runs (form fields batch, queue, company, user, database, log_name, condition\n"
         "(repeated), condition_count, no_log, tail, not_before, requested_by; or a JSON object) submits a\n"
         "run, POST /runs/N/cancel cancels one; both need \"Authorization: Bearer TOKEN\" with the token of\n"
         "--token-file, and are refused without a token file.",
         {"batchsvr serve --workers 4 --http 8080 --token-file /etc/orvane/http-token"},
         {{"0", "stopped by a signal: every run under way ended or was handed back"},
          {"2", "bad arguments"},
          {"3", "not started: settings, profile, the queue, the token file or the HTTP address"}}}));
    // Captures o by value, which shares ownership of the strings, and exitStatus by reference. It
    // runs only when serve was given on the command line, so other commands leave exitStatus
    // untouched by this one.
    cmd->callback([o, &exitStatus] {
        server::ServeOptions s;
        s.Program = ThisProgram();
        // Turns an empty string into nullopt, which leaves the setting to the server profile or
        // its default. With --poll 5 alone, Poll holds "5" and the other nine overrides are empty.
        // An option given as an empty text counts as not given.
        auto set = [](const std::string& v) { return v.empty() ? std::nullopt : std::optional<std::string>(v); };
        s.Overrides.Workers = set(o->workers);
        s.Overrides.Poll = set(o->poll);
        s.Overrides.Heartbeat = set(o->heartbeat);
        s.Overrides.Stale = set(o->stale);
        s.Overrides.Retries = set(o->retries);
        s.Overrides.Grace = set(o->grace);
        s.Overrides.StopWait = set(o->stopWait);
        s.Overrides.Http = set(o->http);
        s.Overrides.TokenFile = set(o->tokenFile);
        s.Overrides.Recent = set(o->recent);
        // The check of a request is host code, handed over as a callable so that the server can
        // apply it without including the host's headers.
        s.Check = [](const server::RunRequest& r) { CheckRunRequest(r); };
        // Serve blocks until the server ends. Its result becomes the exit status of the program,
        // and its messages go to standard error.
        exitStatus = server::Serve(s, std::cerr);
    });
}
