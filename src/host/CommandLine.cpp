// batchsvr's command line: the commands, version and help, one help style, the boundary.
#include "host/CommandLine.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "host/RunOptions.h"
#include "platform/core/Exception.h"

#ifndef ORV_VERSION
#error "ORV_VERSION names the version of the build"
#endif

namespace {

constexpr int kUsageError = 2;
constexpr int kCommandFailed = 3;
// The widest line of a help text.
constexpr size_t kHelpWidth = 100;

std::string Styled(std::string text) {
    // Only ASCII a to z is raised, so a text that starts with any other character keeps it. "Show
    // it." becomes "Show it", while "wait..." is left whole.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // One full stop, not an ellipsis.
    if (text.size() >= 2 && text.back() == '.' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
    // With a filter, get_subcommands looks through every command defined, not just those parsed.
    // An empty group is how CLI11 hides a command, so hidden ones are left out.
    return app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

std::string CommandList(const CLI::App& app) {
    std::string list;
    const std::vector<const CLI::App*> commands = Commands(app);
    // Three commands read "a, b and c", two read "a and b"; a single one gets no separator because
    // the first position is tested first.
    for (size_t i = 0; i < commands.size(); ++i)
        list += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i]->get_name();
    return list;
}

void NameTheCommands(const CLI::App& app, std::ostream& err) {
    err << "The commands are " << CommandList(app) << ".\n"
        << "batchsvr help COMMAND (or batchsvr COMMAND --help) says what one does and takes.\n";
}

// CLI11's help with the option texts of our style (ApplyHelpStyle).
class HelpFormatter : public CLI::Formatter {
public:
    // One blank line between the parts, also where a group of hidden options follows the
    // listed ones (CLI11 puts a second one there), and none at the end (CLI11 adds one to a
    // footer that is made when it is shown).
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        std::string help = CLI::Formatter::make_help(app, std::move(name), mode);
        for (size_t at = help.find("\n\n\n"); at != std::string::npos; at = help.find("\n\n\n", at)) help.erase(at, 1);
        while (help.size() >= 2 && help.compare(help.size() - 2, 2, "\n\n") == 0) help.pop_back();
        return help;
    }

    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string out;
        if (opt->get_type_size() == 0) return out;
        if (const std::string type = HelpTypeName(*opt); !type.empty()) out += " " + type;
        if (opt->get_expected_max() == CLI::detail::expected_max_vector_size)
            out += " ...";
        else if (opt->get_expected_min() > 1)
            out += " x " + std::to_string(opt->get_expected());
        if (opt->get_required()) out += " REQUIRED";
        return out;
    }
};

// The names CLI11 gives the types of C++ values, which say nothing of a positional.
bool IsTypeOfValue(const std::string& name) {
    for (const char* cli11 : {"TEXT", "INT", "UINT", "FLOAT", "BOOLEAN", "CHAR", "ENUM", "VALUE"})
        if (name == cli11) return true;
    return false;
}

// text set from column indent on, in lines of at most width columns, words kept whole;
// the lines after the first begin with indent blanks.
std::string Wrapped(const std::string& text, size_t width, size_t indent) {
    std::string out;
    size_t column = indent;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (column > indent && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        }
        if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

// The batches a run can find, one a line: what the completion offers for BATCH.
void AddBatchListCommand(CLI::App& app, int& exitStatus) {
    CLI::App* list = app.add_subcommand("complete-batches", "List the batches a run can find, for the completion");
    // Not a command of people's: no help, man page or completion names it.
    list->group("");
    list->callback([&exitStatus] {
        for (const std::string& batch : InstalledBatches()) std::cout << batch << "\n";
        exitStatus = 0;
    });
}

void AddHelpCommand(CLI::App& app, int& exitStatus) {
    auto name = std::make_shared<std::string>();
    CLI::App* help = app.add_subcommand("help", "Show the commands, or what one command does and takes");
    help->add_option("COMMAND", *name, "The command to show");
    help->footer(HelpFooterText({"", {"batchsvr help run"}, {{"0", "shown"}, {"2", "there is no such command"}}}));
    help->callback([&app, name, &exitStatus] {
        if (name->empty()) {
            // Not app.help(): that shows the chosen command's help, which is this one's.
            std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
            exitStatus = 0;
            return;
        }
        for (const CLI::App* command : Commands(app)) {
            if (command->get_name() == *name) {
                std::cout << command->help(app.get_name());
                exitStatus = 0;
                return;
            }
        }
        std::cerr << "batchsvr help: there is no command \"" << *name << "\"\n";
        NameTheCommands(app, std::cerr);
        exitStatus = kUsageError;
    });
}

}  // namespace

std::string BatchsvrVersion() { return std::string("batchsvr ") + ORV_VERSION; }

void ApplyHelpStyle(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.description(Styled(app.get_description()));
    for (CLI::Option* option : app.get_options([](CLI::Option*) { return true; })) {
        option->description(Styled(option->get_description()));
        if (option->get_positional() && IsTypeOfValue(HelpTypeName(*option))) option->type_name("");
    }
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) ApplyHelpStyle(*sub);
}

std::string HelpTypeName(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    return type.substr(0, type.find(':'));
}

std::vector<std::string> HelpTypeWords(const CLI::Option& option) {
    const std::string type = HelpTypeName(option);
    if (type.find('|') == std::string::npos) return {};
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t bar = type.find('|');; bar = type.find('|', start)) {
        words.push_back(type.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return words;
}

std::string UsageLine(const CLI::App& command, const std::string& program) {
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(command.get_formatter());
    std::string usage =
        (formatter ? *formatter : CLI::Formatter()).make_usage(&command, program + " " + command.get_name());
    const std::string label = "Usage: ";
    if (usage.rfind(label, 0) == 0) usage.erase(0, label.size());
    while (!usage.empty() && usage.back() == '\n') usage.pop_back();
    return usage;
}

std::string HelpFooterText(const HelpFooter& footer) {
    std::string s = footer.About;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    if (!footer.Examples.empty()) {
        s += std::string(s.empty() ? "" : "\n\n") + (footer.Examples.size() == 1 ? "Example:" : "Examples:");
        for (const std::string& example : footer.Examples) {
            std::string indented = "\n  ";
            for (char c : example) indented += c == '\n' ? std::string("\n      ") : std::string(1, c);
            s += indented;
        }
    }
    if (!footer.ExitStatuses.empty()) {
        size_t width = 0;
        for (const auto& [status, meaning] : footer.ExitStatuses) width = std::max(width, status.size());
        s += std::string(s.empty() ? "" : "\n\n") + "Exit status:";
        for (const auto& [status, meaning] : footer.ExitStatuses) {
            std::string key = status;
            key.resize(width, ' ');
            s += "\n  " + key + "  " + Wrapped(meaning, kHelpWidth, width + 4);
        }
    }
    return s;
}

void BuildCommandLine(CLI::App& app, int& exitStatus) {
    app.description("Runs the batch modules of the suite, and the tools that keep an installation");
    app.set_version_flag("--version", BatchsvrVersion(), "Show the version and exit");
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.require_subcommand(1);
    AddRunCommand(app, exitStatus);
    AddExplainCommand(app, exitStatus);
    AddReportCommand(app, exitStatus);
    AddInitCommand(app, exitStatus);
    AddLoadCommand(app, exitStatus);
    AddCheckCommand(app, exitStatus);
    AddSubmitCommand(app, exitStatus);
    AddQueueCommand(app, exitStatus);
    AddCancelCommand(app, exitStatus);
    AddServeCommand(app, exitStatus);
    AddProfileCommand(app, exitStatus);
    AddFormulaCommand(app, exitStatus);
    AddDemoCommand(app, exitStatus);
    AddHelpCommand(app, exitStatus);
    AddBatchListCommand(app, exitStatus);
    // After the commands: a command takes its parent's footer when it is made.
    app.footer(
        "Every command has its own --help, with an example and its exit statuses (batchsvr help COMMAND\n"
        "shows the same). The key store is $ORVANE_REGISTRY, else /etc/orvane/registry.ini.");
    ApplyHelpStyle(app);
}

int RunCommandLine(int argc, const char* const* argv) {
    CLI::App app{"batchsvr"};
    app.name("batchsvr");
    // The callbacks keep a reference to this variable, so it must live until the parse is over; it
    // stays 0 if the command does not set it.
    int exitStatus = 0;
    BuildCommandLine(app, exitStatus);
    return ParseAndRun(app, exitStatus, argc, argv);
}

int ParseAndRun(CLI::App& app, const int& exitStatus, int argc, const char* const* argv) {
    std::string command;
    try {
        app.parse(argc, argv);
        return exitStatus;
    } catch (const CLI::CallForHelp&) {
        // The help of the command it was asked of, or the program's.
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        const std::vector<CLI::App*> parsed = app.get_subcommands();
        if (parsed.empty()) {
            // No command was recognised: the first word is not one, or an option before it
            // is none of the program's (--help and --version are handled above).
            std::string word, option;
            for (int i = 1; i < argc && word.empty(); ++i) {
                if (argv[i][0] != '-')
                    word = argv[i];
                else if (option.empty())
                    option = argv[i];
            }
            if (!option.empty())
                std::cerr << "batchsvr: there is no option \"" << option << "\"\n";
            else if (!word.empty())
                std::cerr << "batchsvr: there is no command \"" << word << "\"\n";
            else
                std::cerr << "batchsvr: a command is required\n";
            NameTheCommands(app, std::cerr);
            return kUsageError;
        }
        const std::string name = parsed.front()->get_name();
        std::cerr << "batchsvr " << name << ": " << e.what() << "\n"
                  << "batchsvr " << name << " --help says what it takes.\n";
        // For a scheduler a run refused for its options is a run that could not be started.
        return name == "run" || name == "explain" || name == "submit" ? kCommandFailed : kUsageError;
    } catch (const Exception& e) {
        command = app.get_subcommands().empty() ? std::string() : app.get_subcommands().front()->get_name();
        std::cerr << "batchsvr" << (command.empty() ? "" : " " + command) << ": " << e.ClassName() << ": "
                  << e.Message() << "\n";
        return kCommandFailed;
    } catch (const std::exception& e) {
        command = app.get_subcommands().empty() ? std::string() : app.get_subcommands().front()->get_name();
        std::cerr << "batchsvr" << (command.empty() ? "" : " " + command) << ": " << e.what() << "\n";
        return kCommandFailed;
    }
}
