// The man page and the bash completion of batchsvr, from the texts of its command line.
#include "host/HelpPages.h"

#include <sstream>
#include <vector>

#include "host/CommandLine.h"

namespace {

// Leaves out the commands whose group is empty, which is how CLI11 hides a command from its help.
// The man page and the completion both walk this list, so a command moved into the group "" drops
// out of both at once.
std::vector<const CLI::App*> Commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

// Options as the help lists them: the hidden ones (group "") left out.
std::vector<const CLI::Option*> Listed(const CLI::App& app) {
    // The completion needs the hidden options as well, for their values, and fetches those itself
    // with the opposite test.
    return app.get_options([](const CLI::Option* o) { return !o->get_group().empty(); });
}

// A flag expects at least 0 values and gives false; an option that needs one gives true. An option
// whose value may be left out has a minimum of 0 as well and is handled like a flag. Positionals
// count as values whatever their minimum.
bool TakesValue(const CLI::Option& o) { return o.get_expected_min() != 0 || o.get_positional(); }

// Text for troff: a backslash is printed as one, and a line that would start with a
// control character starts with a zero-width one first.
std::string Roff(const std::string& text) {
    // Works on one character at a time and escapes plain text only: markup passed through here
    // would be printed instead of obeyed, so callers add their font changes and macros outside the
    // call. For example ".nh" becomes "\&.nh" and "no-wait" becomes "no\-wait".
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // Set again after each newline, so that every line of a multi-line footer gets the check
        // for a control character, not just the first.
        lineStart = c == '\n';
    }
    return out;
}

// Builds the tag line of one option. CLI11 keeps the names without their dashes, so these are
// added here, already escaped. An option declared as -d,--database with the type name DATABASE
// gives \fB\-d\fR, \fB\-\-database\fR \fIDATABASE\fR, provided HelpTypeName returns that type
// name.
std::string OptionNames(const CLI::Option& o) {
    std::string names;
    for (const std::string& s : o.get_snames()) names += (names.empty() ? "" : ", ") + ("\\fB\\-" + Roff(s) + "\\fR");
    for (const std::string& l : o.get_lnames())
        names += (names.empty() ? "" : ", ") + ("\\fB\\-\\-" + Roff(l) + "\\fR");
    // A positional is shown by its name alone, in italics; whatever the loops collected is
    // dropped.
    if (o.get_positional()) return "\\fI" + Roff(o.get_name()) + "\\fR";
    if (TakesValue(o)) names += " \\fI" + Roff(HelpTypeName(o)) + "\\fR";
    return names;
}

// The usage line of the command's --help, word for word.
std::string Synopsis(const CLI::App& command) { return UsageLine(command, "batchsvr"); }

// Line-broken text as it stands, in a no-fill block.
std::string Block(const std::string& text) {
    // A command without a footer adds nothing to the page, not even an empty paragraph.
    if (text.empty()) return {};
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    // The text's own trailing newlines are gone by now, so exactly one newline stands before .fi
    // and no blank lines are printed at the end of the block. The .PP also ends the indentation of
    // an option list that came before.
    return ".PP\n.nf\n" + Roff(t) + "\n.fi\n";
}

// Joins with single blanks, the form compgen -W splits again. A word that itself holds a blank
// would therefore be offered as two.
std::string Words(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

}  // namespace

// Writes the page from top to bottom into one stream: macros go in as they are, while texts pass
// through Roff, or through Block where their line breaks must survive. The parts up to the
// commands come from app; the sections after them are literal text in this function.
std::string ManPage(const CLI::App& app, const std::string& version) {
    std::ostringstream m;
    const std::string name = app.get_name();
    std::string upper = name;
    // Converts only a to z, by their distance from the capitals, so the result does not depend on
    // the locale: "batchsvr" becomes "BATCHSVR" and digits or dashes stay.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    m << ".TH " << upper << " 1 \"\" \"" << Roff(version) << "\" \"User Commands\"\n";
    // Paths and names are never split at the end of a line.
    m << ".nh\n";
    // The separator is written as a ready escape outside Roff. Tools such as whatis and apropos
    // look for this "name \- description" form in the NAME section.
    m << ".SH NAME\n" << Roff(name) << " \\- " << Roff(app.get_description()) << "\n";
    m << ".SH SYNOPSIS\n";
    // Without the .br the filled text would run the usage lines of all commands together into one
    // paragraph. The quotes make each line a single argument of .B.
    for (const CLI::App* command : Commands(app)) m << ".br\n.B \"" << Roff(Synopsis(*command)) << "\"\n";
    m << ".br\n.B \"" << Roff(name) << " \\-\\-version\"\n";
    m << ".SH DESCRIPTION\n" << Block(app.get_footer());
    m << ".SH COMMANDS\n";
    for (const CLI::App* command : Commands(app)) {
        m << ".SS \"" << Roff(Synopsis(*command)) << "\"\n" << Roff(command->get_description()) << "\n";
        for (const CLI::Option* o : Listed(*command)) {
            // CLI11 gives subcommands a help option, which would otherwise be repeated under each
            // heading. The test looks at long names only, so a short -h beside --help does not
            // matter, but a second long name would get the option listed.
            if (o->get_lnames().size() == 1 && o->get_lnames()[0] == "help") continue;
            // The macro .TP takes the next line as the tag and what follows as the indented text,
            // so the names must stay on one line and directly after it.
            m << ".TP\n" << OptionNames(*o) << "\n" << Roff(o->get_description()) << "\n";
        }
        m << Block(command->get_footer());
    }
    // From here on nothing is read from app. A changed exit status, environment variable, path or
    // example has to be changed in these literals too, or the page will disagree with the program.
    m << ".SH \"EXIT STATUS\"\n"
      << Roff("A command line that cannot be read (an unknown command or option, a missing value) exits 2, "
              "for run, explain and submit 3. An error that ends a command exits 3, with the command's name and the "
              "error. The commands' own statuses are given with them above; run's and explain's are 0 to 4, report's "
              "0, 2, 3 and 4 (4: the rows are no finished run's), submit --wait's those of the run (and 5: cancelled "
              "before it ran), serve's 0 when a signal stopped it and 3 when it could not start.")
      << "\n";
    m << ".SH ENVIRONMENT\n.TP\n.B ORVANE_REGISTRY\n"
      << Roff("The machine key store, an INI file whose sections are key paths; without it "
              "/etc/orvane/registry.ini. Its key HKEY_LOCAL_MACHINE\\Software\\NXR\\Orvane names the server "
              "folder (ServerPath) with the server profile OrvaneS.ini.")
      << "\n.TP\n.B ORVANE_RUN_LOCK\n"
      << Roff("wait (the default) or no-wait: what a run does when another run of its batch is under way "
              "on the company database.")
      << "\n.TP\n.B ORVANE_RUN_WORKERS\n"
      << Roff("1 (the default) to 64: the workers a run computes its records with, as run --workers sets it; "
              "a batch that cannot use them runs as it does with one. The runs of serve take it from the "
              "server's environment.")
      << "\n";
    // These two lines go out without Roff, which works because they hold no backslash and neither
    // starts with a dot or an apostrophe. A text that does needs the call.
    m << ".SH FILES\n"
      << "The places below are those of the installed examples (share/orvane/examples/); the key store\n"
         "names the server folder, and the server profile the others.\n";
    // Path first, description second; the loop below prints them in this order, so a further file
    // needs just one more pair.
    const std::pair<const char*, const char*> files[] = {
        {"/etc/orvane/registry.ini", "The key store, unless ORVANE_REGISTRY names another: the server folder and the "
                                     "database aliases."},
        {"/var/lib/orvane/OrvaneS.ini", "The server profile in the server folder (ServerPath): the main database's "
                                        "alias, login and stored password, the code pages, the run log folder and "
                                        "the work DLL folders. Readable by the service user only."},
        {"/var/lib/orvane/data/", "The data folder of the embedded database's alias (PATH): the main database "
                                  "ORVANE.db and one file per company database."},
        {"/var/log/orvane/", "The run logs, QUEUE + LOGNAME + .htm ([BATCH Setting] BATCHPath)."},
        {"/var/lib/orvane/Log/", "The alert log, one file a day, Alert_ZOPALGenerator_YYYYMMDD.log, under the client "
                                 "folder, else the server folder."},
        {"/usr/share/orvane/schema/", "The schema files of the main and the company database, for the embedded "
                                      "database and PostgreSQL, from which init makes them."},
        {"/usr/share/orvane/examples/", "Example key stores, profiles, an ODBC data source, the systemd units of "
                                        "the batch server (orvane-batch.service, batchsvr serve) and of the nightly "
                                        "run it is given (orvane-dhqb01.timer, batchsvr submit), a logrotate file and "
                                        "the CSV files of a small company."},
        {"/usr/share/doc/orvane-batch/README.md", "The commands and their exit statuses, setting up a company, "
                                                  "scheduled runs, the batch server, the report; the pages of docs/ "
                                                  "beside it: the batch, the framework, the database engines."},
    };
    for (const auto& [file, what] : files) m << ".TP\n.I " << Roff(file) << "\n" << Roff(what) << "\n";
    // The commands continued over two lines hold a backslash before the newline. Block sends them
    // through Roff, which turns it into a printed backslash; left raw, troff would swallow it and
    // join the two lines.
    m << ".SH EXAMPLES\n"
      << Block("Set up a company on the embedded database, load its data and run the replenishment batch:\n"
               "  batchsvr init -d DEMO --code-page 936\n"
               "  batchsvr load -d DEMO --encoding 936 /srv/orvane-import/\n"
               "  batchsvr check DEMO --need-date 20241216\n"
               "  batchsvr run DHQB01 -q FIRST -c DEMO -u DS -d DEMO -l _DHQB01 \\\n"
               "      -k 1=20241130 -k 2=20240901..20241130 -k 4=S01 -k 5=20241216\n"
               "  batchsvr report DHQB01 -d DEMO -q FIRST -l _DHQB01 -o /var/log/orvane/FIRST_DHQB01-report.html\n"
               "See how the last run came to one item's row of its report:\n"
               "  batchsvr explain DHQB01 DA000028 -c DEMO -u DS -d DEMO --last\n"
               "Run the queued runs with a status page on this host, queue one and wait for its end:\n"
               "  batchsvr serve --workers 4 --http 8080 &\n"
               "  batchsvr submit DHQB01 -q N20241130 -c DEMO -u DS -d DEMO -l _DHQB01 \\\n"
               "      -k 1=20241130 -k 2=20240901..20241130 -k 4=S01 -k 5=20241216 --wait\n"
               "  batchsvr queue --state waiting --state running\n"
               "See what a run will read, and whether its databases answer:\n"
               "  batchsvr profile --check --company DEMO\n"
               "Try it all on a generated company in a folder of its own:\n"
               "  batchsvr demo --dir /tmp/orvane-demo --items 500");
    m << ".SH \"SEE ALSO\"\n"
      << Roff("systemctl(1), systemd.timer(5), journalctl(1), logrotate(8), crontab(5), sqlite3(1), psql(1), "
              "odbcinst(1); /usr/share/doc/orvane-batch/README.md")
      << "\n";
    return m.str();
}

// Generates two shell functions: a counter of positionals, and the completion itself, which finds
// the command on the line and branches on it. All names are fixed when the script is generated;
// the batch names alone are asked of the program while the user types.
std::string BashCompletion(const CLI::App& app) {
    const std::string name = app.get_name();
    std::vector<std::string> commands;
    for (const CLI::App* command : Commands(app)) commands.push_back(command->get_name());
    // What is offered while no command has been typed yet: the commands and the program's own long
    // options. The list without options is kept apart, since it also serves to recognise the
    // command and to complete the argument of help.
    std::vector<std::string> top = commands;
    for (const CLI::Option* o : Listed(app))
        for (const std::string& l : o->get_lnames()) top.push_back("--" + l);
    // Builds a case pattern: -d and --database become -d|--database. An empty list would give a
    // pattern bash cannot parse, which is why folders, files and valued are each tested before
    // they are written.
    auto pattern = [](const std::vector<std::string>& names) {
        std::string p;
        for (const std::string& n : names) p += (p.empty() ? "" : "|") + n;
        return p;
    };

    std::ostringstream s;
    // Take "run DHQB01 -q FIRST -k 1=20241130" with the cursor on the next word and run at index
    // 1. DHQB01 is counted; -q and -k are skipped as options, FIRST because -q is in the list of
    // valued options, and 1, = and 20241130 as pieces of one split word. The result is 1, so the
    // first positional is already there. The list is padded with blanks so that whole names are
    // compared.
    s << "# bash completion for " << name
      << ", made from its command line when it was built.\n"
      // A command line's words up to the one completed that are no option, nor an option's
      // value: which positional the word completed is. bash splits N=VALUE and A:B into
      // three words; those are one.
      << "_" << name << "_positionals() {  # the command's index, the options that take a value\n"
      << "    local i n=0 valued=\" $2 \"\n"
      << "    for ((i = $1 + 1; i < COMP_CWORD; i++)); do\n"
      << "        case ${COMP_WORDS[i]} in -*|=|:) continue ;; esac\n"
      << "        case ${COMP_WORDS[i-1]} in =|:) continue ;; esac\n"
      << "        case ${COMP_WORDS[i+1]} in =|:) continue ;; esac\n"
      << "        [[ $valued == *\" ${COMP_WORDS[i-1]} \"* ]] && continue\n"
      << "        n=$((n + 1))\n"
      << "    done\n"
      << "    echo $n\n"
      << "}\n"
      << "_" << name << "() {\n"
      << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command= at=0 i\n"
      << "    COMPREPLY=()\n"
      << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "        case ${COMP_WORDS[i]} in\n"
      << "            " << pattern(commands) << ") command=${COMP_WORDS[i]}; at=$i; break ;;\n"
      << "        esac\n"
      << "    done\n"
      << "    case $command in\n"
      << "        '') COMPREPLY=($(compgen -W \"" << Words(top) << "\" -- \"$cur\")) ;;\n";
    // Writes one case branch per command. Its tests run in a fixed order, the value of the
    // preceding option, then the first positional, then the option names, and the first two return
    // when they apply. In another order a word after -d could be completed with option names.
    for (const CLI::App* command : Commands(app)) {
        // The names in folders, files and worded are all in valued too. Those in hiddenValued join
        // valued later but never options, so a hidden spelling is understood when typed and yet
        // not offered.
        std::vector<std::string> options, valued, folders, files, hiddenValued;
        // The unlisted spellings take their values too.
        for (const CLI::Option* o : command->get_options([](const CLI::Option* o) { return o->get_group().empty(); })) {
            // Positionals have no dashed name to match, and a hidden flag has no value that could
            // be mistaken for a positional.
            if (o->get_positional() || !TakesValue(*o)) continue;
            for (const std::string& n : o->get_snames()) hiddenValued.push_back("-" + n);
            for (const std::string& n : o->get_lnames()) hiddenValued.push_back("--" + n);
        }
        std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> worded;
        std::string first;  // the first positional's name
        for (const CLI::Option* o : Listed(*command)) {
            if (o->get_positional()) {
                // Later positionals are ignored: only the name of the first one decides below
                // whether batches or files are offered.
                if (first.empty()) first = o->get_name();
                continue;
            }
            std::vector<std::string> names;
            for (const std::string& n : o->get_snames()) names.push_back("-" + n);
            for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
            // Done before the test for a value, so that flags are offered as well.
            options.insert(options.end(), names.begin(), names.end());
            if (!TakesValue(*o)) continue;
            valued.insert(valued.end(), names.begin(), names.end());
            const std::string type = HelpTypeName(*o);
            // The first match wins: an option whose one long name is dir completes folders
            // whatever its type says. One that fits none of the three cases is still in valued and
            // completes to nothing.
            if (type == "DIR" || o->get_lnames() == std::vector<std::string>{"dir"})
                folders.insert(folders.end(), names.begin(), names.end());
            else if (type == "FILE")
                files.insert(files.end(), names.begin(), names.end());
            else if (!HelpTypeWords(*o).empty())
                worded.emplace_back(names, HelpTypeWords(*o));
        }
        s << "        " << command->get_name() << ")\n";
        // Needed in both uses of the list, the case on the previous word and the argument of the
        // positional counter; otherwise the value of a hidden option would be counted as a
        // positional.
        valued.insert(valued.end(), hiddenValued.begin(), hiddenValued.end());
        if (!valued.empty()) {
            s << "            case $prev in\n";
            // The special patterns must come before the one for all of valued, because bash takes
            // the first pattern that matches.
            if (!folders.empty())
                s << "                " << pattern(folders) << ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
            if (!files.empty())
                s << "                " << pattern(files) << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
            for (const auto& [names, words] : worded)
                s << "                " << pattern(names) << ") COMPREPLY=($(compgen -W \"" << Words(words)
                  << "\" -- \"$cur\")); return ;;\n";
            // Returns with COMPREPLY still empty: the value is free text, and falling through
            // would offer option names in its place.
            s << "                " << pattern(valued) << ") return ;;\n"
              << "            esac\n";
        }
        // The first positional, when it is one whose values the completion knows: the
        // batches a run finds (the program lists them), or files.
        if (first == "BATCH") {
            // Applies only while no positional stands before the cursor. The script then runs the
            // program as it was typed, so the list is that of the installation in use; with its
            // errors discarded, a failing call merely offers nothing.
            s << "            if [[ $cur != -* && $(_" << name << "_positionals $at \"" << Words(valued)
              << "\") == 0 ]]; then\n"
              << "                COMPREPLY=($(compgen -W \"$(ORV_UI_BACKEND=headless \"${COMP_WORDS[0]}\" "
                 "complete-batches 2>/dev/null)\" -- \"$cur\")); return\n"
              << "            fi\n";
        } else if (first == "PATH") {
            // Positionals are not counted here, so each further word that does not start with a
            // dash completes to files as well. The value of an option has already returned above.
            s << "            if [[ $cur != -* ]]; then COMPREPLY=($(compgen -f -- \"$cur\")); return; fi\n";
        }
        // Either line ends with the ;; that closes the command's branch, so exactly one of them
        // must be written for each command.
        if (command->get_name() == "help")
            s << "            COMPREPLY=($(compgen -W \"" << Words(commands) << "\" -- \"$cur\")) ;;\n";
        else
            s << "            COMPREPLY=($(compgen -W \"" << Words(options) << "\" -- \"$cur\")) ;;\n";
    }
    s << "    esac\n"
      << "}\n"
      << "complete -F _" << name << " " << name << "\n";
    return s.str();
}
