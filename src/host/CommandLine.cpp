// batchsvr's command line: the commands, version and help, one help style, the boundary.
#include "host/CommandLine.h"

#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "platform/core/Exception.h"

#ifndef ORV_VERSION
#error "ORV_VERSION names the version of the build"
#endif

namespace {

constexpr int kUsageError = 2;
constexpr int kCommandFailed = 3;

std::string Styled(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // One full stop, not an ellipsis.
    if (text.size() >= 2 && text.back() == '.' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

std::string CommandList(const CLI::App& app) {
    std::string list;
    const std::vector<const CLI::App*> commands = Commands(app);
    for (size_t i = 0; i < commands.size(); ++i)
        list += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i]->get_name();
    return list;
}

void NameTheCommands(const CLI::App& app, std::ostream& err) {
    err << "The commands are " << CommandList(app) << ".\n"
        << "batchsvr help COMMAND (or batchsvr COMMAND --help) says what one does and takes.\n";
}

void AddHelpCommand(CLI::App& app, int& exitStatus) {
    auto name = std::make_shared<std::string>();
    CLI::App* help = app.add_subcommand("help", "Show the commands, or what one command does and takes");
    help->add_option("COMMAND", *name, "The command to show");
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
    app.description(Styled(app.get_description()));
    for (CLI::Option* option : app.get_options([](CLI::Option*) { return true; }))
        option->description(Styled(option->get_description()));
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) ApplyHelpStyle(*sub);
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
    // After the commands: a command takes its parent's footer when it is made.
    app.footer("Every command has its own --help (batchsvr run --help lists the exit statuses of a run).\n"
               "The key store is $ORVANE_REGISTRY, else /etc/orvane/registry.ini.");
    ApplyHelpStyle(app);
}

int RunCommandLine(int argc, const char* const* argv) {
    CLI::App app{"batchsvr"};
    app.name("batchsvr");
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
