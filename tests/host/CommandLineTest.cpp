// batchsvr's command line as a whole: version, help, unknown commands, the boundary of
// every command, one help style, and the man page and bash completion made from it.
#include "host/CommandLine.h"

#include <gmock/gmock.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "support/TempFolder.h"
#include "support/TestInstallation.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What a command line printed and answered.
struct Outcome {
    // No case in these tests expects -1, so an Outcome that was never filled in fails its status
    // check.
    int status = -1;
    std::string out;
    std::string err;
};

// cout and cerr caught for the scope.
class Captured {
public:
    // rdbuf(x) installs x and hands back the buffer it replaces, so each initializer redirects a
    // stream and saves what the destructor needs in one step.
    Captured() : out_(std::cout.rdbuf(out.rdbuf())), err_(std::cerr.rdbuf(err.rdbuf())) {}
    ~Captured() {
        // The saved buffers go back before out and err are destroyed; otherwise cout and cerr
        // would keep pointing into dead string streams.
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    // Members are initialized in the order of their declaration: these two must stay above out_
    // and err_, whose initializers already use their buffers.
    std::ostringstream out, err;

private:
    std::streambuf* out_;
    std::streambuf* err_;
};

// Runs the command line in this process. Without an app it goes through RunCommandLine; with one
// it goes through ParseAndRun on the caller's app, and exitStatus is then dereferenced, so the two
// are passed together.
Outcome RunBatchsvr(std::vector<std::string> args, CLI::App* app = nullptr, const int* exitStatus = nullptr) {
    args.insert(args.begin(), "batchsvr");
    std::vector<const char*> argv;
    // The pointers lead into the strings of args, which must not change from here on. No closing
    // null pointer is added, so argc alone tells the length: {"run", "--help"} gives 3.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Outcome o;
    // Catching ends when the function returns, so the texts are copied out of c first and the
    // caller's test messages go to the real streams again.
    Captured c;
    o.status = app ? ParseAndRun(*app, *exitStatus, static_cast<int>(argv.size()), argv.data())
                   : RunCommandLine(static_cast<int>(argv.size()), argv.data());
    o.out = c.out.str();
    o.err = c.err.str();
    return o;
}

// The start of the list: commands added later join it before "help".
const char* const kCommands =
    "The commands are run, explain, report, init, load, check, submit, queue, cancel, serve, profile, formula, demo";

TEST(CommandLine, ExplainsItselfAndNamesItsCommands) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // a part of standard output ("" : nothing at all)
        std::string err;  // a part of standard error ("" : nothing at all)
    } cases[] = {
        {{"--version"}, 0, BatchsvrVersion() + "\n", ""},
        {{}, 2, "", "batchsvr: a command is required\n" + std::string(kCommands)},
        {{"fomula"}, 2, "", "batchsvr: there is no command \"fomula\"\n" + std::string(kCommands)},
        {{"--bogus"}, 2, "", "--bogus"},
        {{"help"}, 0, "Every command has its own --help", ""},
        {{"--help"}, 0, "Every command has its own --help", ""},
        {{"help", "run"}, 0, "Usage: batchsvr run [OPTIONS] BATCH", ""},
        {{"run", "--help"}, 0, "  3  the run could not be started", ""},
        {{"formula", "--help"}, 0, "  2  bad arguments", ""},
        {{"help", "nosuch"}, 2, "", "batchsvr help: there is no command \"nosuch\"\n" + std::string(kCommands)},
        {{"formula", "A", "--bogus"}, 2, "", "batchsvr formula --help says what it takes"},
    };
    // Each case checks both streams, so a text that appears on the wrong one fails as well.
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.args);
        const Outcome o = RunBatchsvr(c.args);
        EXPECT_EQ(o.status, c.status) << shown << "\n" << o.err;
        // An empty expectation needs its own branch: HasSubstr("") matches every text and would
        // check nothing.
        if (c.out.empty())
            EXPECT_EQ(o.out, "") << shown;
        else
            EXPECT_THAT(o.out, HasSubstr(c.out)) << shown;
        if (c.err.empty())
            EXPECT_EQ(o.err, "") << shown;
        else
            EXPECT_THAT(o.err, HasSubstr(c.err)) << shown;
    }
    // Only the spellings of today are listed.
    const Outcome help = RunBatchsvr({"run", "--help"});
    EXPECT_THAT(help.out, HasSubstr("-k,--condition N=VALUE"));
    EXPECT_THAT(help.out, HasSubstr("--condition-count COUNT"));
    // The blank at the end matters, since "--cond" alone is also the start of "--condition".
    // "--conditions" needs none, as neither of the listed spellings contains it.
    EXPECT_THAT(help.out, Not(HasSubstr("--cond ")));
    EXPECT_THAT(help.out, Not(HasSubstr("--conditions")));
}

// No error ends the program without a word: whatever escapes a command is printed with the
// command's name, and the status says it failed.
TEST(CommandLine, AnErrorThatEscapesACommandIsPrintedAndExitsThree) {
    // The two cases differ in what is printed: the platform's exception is shown with its class
    // name before the message, a plain standard one with its message alone.
    const struct {
        const char* command;
        std::function<void()> fail;
        std::string says;
    } cases[] = {
        {"dbfail", [] { throw EDBEngineError("the server went away"); },
         "batchsvr dbfail: EDBEngineError: the server went away\n"},
        {"stdfail", [] { throw std::runtime_error("out of luck"); }, "batchsvr stdfail: out of luck\n"},
    };
    for (const auto& c : cases) {
        // A new app for each case keeps the failing command of one case out of the next, and
        // exitStatus starts at 0, so the 3 expected below is not there beforehand.
        CLI::App app{"batchsvr"};
        app.name("batchsvr");
        int exitStatus = 0;
        BuildCommandLine(app, exitStatus);
        // The callback throws while the app is being parsed, inside ParseAndRun, which has to turn
        // the exception into a message and a status.
        app.add_subcommand(c.command, "Fails")->callback(c.fail);
        const Outcome o = RunBatchsvr({c.command}, &app, &exitStatus);
        EXPECT_EQ(o.status, 3) << c.command;
        EXPECT_EQ(o.err, c.says);
    }
}

// The commands of batchsvr as its command line lists them.
std::vector<std::string> CommandNames() {
    CLI::App app{"batchsvr"};
    app.name("batchsvr");
    int exitStatus = 0;
    BuildCommandLine(app, exitStatus);
    std::vector<std::string> names;
    for (const CLI::App* c : app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); }))
        names.push_back(c->get_name());
    return names;
}

// Every command's help, a command added later too: its usage, an example of it, its exit
// statuses, and none of CLI11's own texts.
TEST(CommandLine, EveryCommandsHelpHasAnExampleAndItsExitStatusesInOneStyle) {
    const std::vector<std::string> commands = CommandNames();
    ASSERT_GE(commands.size(), 14u);
    for (const std::string& name : commands) {
        SCOPED_TRACE(name);
        const Outcome o = RunBatchsvr({name, "--help"});
        EXPECT_EQ(o.status, 0) << o.err;
        const std::string& help = o.out;
        EXPECT_THAT(help, HasSubstr("\nUsage: batchsvr " + name));
        const std::regex example("\n\nExamples?:\n(  batchsvr " + name + " [^\n]*\n(      [^\n]*\n)*)+");
        EXPECT_TRUE(std::regex_search(help, example)) << help;
        // The last part: one status a line, its meaning wrapped beside it.
        const std::regex statuses("\n\nExit status:\n(  [0-9][-0-9]* +[a-z(][^\n]*\n( {5,}[^ \n][^\n]*\n)*)+$");
        EXPECT_TRUE(std::regex_search(help, statuses)) << help;
        for (const char* raw : {" TEXT", " INT", " UINT", " FLOAT", ":{", "Excludes:", "Needs:", "[1 - ",
                                "Print this help message", "\n\n\n"})
            EXPECT_THAT(help, Not(HasSubstr(raw)));
    }
    // explain writes no log, and its help says nothing of one.
    const Outcome explain = RunBatchsvr({"explain", "--help"});
    for (const char* log : {"-q,--queue", "LOGNAME", "--no-log", "run log"})
        EXPECT_THAT(explain.out, Not(HasSubstr(log)));
}

// One call on the top app must reach its options, its subcommands and their options: the first
// letter becomes upper case and a single closing full stop goes.
TEST(CommandLine, HelpTextsAreBroughtIntoOneStyle) {
    CLI::App app{"lower case start."};
    app.add_option("--a", "lower case option.");
    // Three dots are an ellipsis, not a full stop, and stay whole.
    app.add_option("--b", "Wait for it...");
    bool flag = false;
    app.add_subcommand("sub", "does things.")->add_flag("--c", flag, "also here.");
    ApplyHelpStyle(app);
    EXPECT_EQ(app.get_description(), "Lower case start");
    EXPECT_EQ(app.get_option("--a")->get_description(), "Lower case option");
    EXPECT_EQ(app.get_option("--b")->get_description(), "Wait for it...");
    EXPECT_EQ(app.get_subcommand("sub")->get_description(), "Does things");
    EXPECT_EQ(app.get_subcommand("sub")->get_option("--c")->get_description(), "Also here");
}

// Runs one command and returns its exit status, or -1 when a signal ended it. The redirection is
// appended to the text, so in "a; b" it would catch only b; wrap such a list in bash -c, as the
// completion test does.
int Shell(const std::string& command, std::string& output) {
    TempFolder folder("orv-shell");
    const std::string file = folder.Path() + "out";
    // 2>&1 comes after the file redirection, so errors land in the same file as the output; the
    // tests below rely on finding both in it.
    const int status = std::system((command + " >'" + file + "' 2>&1").c_str());
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    output = s.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The page is made from the help texts when batchsvr is built, and man's formatter reads it
// without a warning.
TEST(CommandLine, TheManPageIsMadeFromTheHelpTexts) {
    std::string page;
    ASSERT_EQ(Shell("groff -man -Tutf8 -P-c -P-b -P-u -ww '" ORV_MAN_PAGE "'", page), 0) << page;
    for (const char* part : {"BATCHSVR(1)", "NAME", "batchsvr - Runs the batch modules", "SYNOPSIS",
                             "batchsvr run [OPTIONS] BATCH", "batchsvr profile", "batchsvr formula", "batchsvr demo",
                             "batchsvr --version", "-k, --condition N=VALUE", "--condition-count COUNT",
                             "4  the run ended but rolled records back", "EXIT STATUS", "ENVIRONMENT",
                             "ORVANE_REGISTRY", "/etc/orvane/registry.ini", "batchsvr init [OPTIONS]",
                             "batchsvr load [OPTIONS] PATH", "batchsvr check [OPTIONS] COMPANY", "FILES",
                             "/var/lib/orvane/OrvaneS.ini", "/var/log/orvane/", "Alert_ZOPALGenerator_YYYYMMDD.log",
                             "EXAMPLES", "batchsvr init -d DEMO --code-page 936", "SEE ALSO", "systemd.timer(5)"})
        EXPECT_THAT(page, HasSubstr(part));
    EXPECT_THAT(page, Not(HasSubstr("--cond ")));
    EXPECT_THAT(page, Not(HasSubstr("warning")));

    // The synopsis is the usage line of each command's help, in their order.
    std::vector<std::string> synopsis, usages;
    const size_t from = page.find("\nSYNOPSIS\n"), to = page.find("\nDESCRIPTION\n");
    ASSERT_NE(from, std::string::npos);
    std::istringstream lines(page.substr(from + 10, to - from - 10));
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos) synopsis.push_back(line.substr(start));
    }
    for (const std::string& name : CommandNames()) {
        const std::string help = RunBatchsvr({name, "--help"}).out;
        const size_t at = help.find("Usage: ");
        ASSERT_NE(at, std::string::npos) << name;
        usages.push_back(help.substr(at + 7, help.find('\n', at) - at - 7));
    }
    usages.push_back("batchsvr --version");
    EXPECT_EQ(synopsis, usages);
}

TEST(CommandLine, TheBashCompletionCompletesCommandsOptionsAndFolders) {
    // A key store whose work DLL folder holds two modules and other files.
    TestInstallation installation;
    const std::string modules = installation.Root() + "modules/";
    std::filesystem::create_directories(modules + "NOTS.so");
    for (const char* file : {"AAA01S.so", "BBB02S.so", "libcounters.so", "CCC03S.conditions"})
        std::ofstream(modules + file) << "";
    installation.AddWorkDLLPath(modules);
    TempFolder folder("orv-complete");
    std::filesystem::create_directories(folder.Path() + "inst");
    std::ofstream(folder.Path() + "suggestions.html") << "";
    const struct {
        const char* words;  // the words so far; the last is being completed; PREFIX: a folder
        std::string offered;
        const char* env = "";  // before the completion
    } cases[] = {
        {"batchsvr ru", "run"},
        {"batchsvr ''",
         "run explain report init load check submit queue cancel serve profile formula demo help --version --help"},
        {"batchsvr serve --to", "--token-file"},
        {"batchsvr explain DHQB01 --js", "--json"},
        {"batchsvr run DHQB01 --no", "--no-log --no-wait"},
        {"batchsvr run DHQB01 --condition", "--condition --condition-count"},
        {"batchsvr run DHQB01 -q ''", ""},
        {"batchsvr help f", "formula"},
        {"batchsvr demo --dir 'PREFIXin'", "PREFIXinst"},
        {"batchsvr report DHQB01 -o 'PREFIXsug'", "PREFIXsuggestions.html"},
        {"batchsvr report DHQB01 --format ''", "html csv json"},
        {"batchsvr init --code-page 9", "936 950"},
        // The batches a run finds, from the program: as the first positional only, with
        // the words bash makes of N=VALUE.
        {"BATCHSVR run ''", "AAA01 BBB02"},
        {"BATCHSVR explain -q Q1 -k 1 = 20241130 A", "AAA01"},
        {"BATCHSVR explain AAA01 -k 1 = 20241130 --l", "--last"},
        {"BATCHSVR explain AAA01 ''",
         "-h --help -c --company -u --user -d --database -k --condition --condition-count --tail --last --json"},
        {"BATCHSVR submit D", "DHQB01", "ORVANE_REGISTRY=/nonexistent/registry.ini"},
    };
    auto replaced = [&](std::string s) {
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"PREFIX", folder.Path()}, {"BATCHSVR", ORV_BATCHSVR}})
            for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
                s.replace(at, from.size(), to);
        return s;
    };
    for (const auto& c : cases) {
        const std::string words = replaced(c.words);
        const std::string offered = replaced(c.offered);
        std::string output;
        const std::string script = std::string(*c.env ? "export " : "") + c.env + (*c.env ? "; " : "") +
                                   "source '" ORV_BASH_COMPLETION "'; COMP_WORDS=(" + words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _batchsvr; echo \"${COMPREPLY[*]}\"";
        ASSERT_EQ(Shell("bash -c '" + [&] {
                            std::string quoted;
                            for (char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
                            return quoted;
                        }() + "'", output), 0)
            << output;
        EXPECT_EQ(output, offered + "\n") << words;
    }
}

}  // namespace
