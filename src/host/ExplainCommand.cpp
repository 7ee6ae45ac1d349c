// batchsvr explain BATCH ITEM...: sets a run up with the options of batchsvr run and has the
// batch compute each item as that run would, writing nothing; prints every step with the
// figures it used and the row the run would write, as text or as one JSON object. With
// --last the conditions are those the batch keeps of the company's last run.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostError.h"
#include "host/RunOptions.h"
#include "host/RunReport.h"
#include "moduleapi/ItemExplainer.h"
#include "platform/core/Exception.h"
#include "platform/core/RunScope.h"
#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

namespace {

// Turns the options of a run into parameters, loads the batch's module, lets its explainer compute
// the items, and prints the result as text or JSON. Explain controls this order: set-up and
// loading, then Initialize, ExplainItems and ReleaseBatch on the module's controller, and output
// last, when the explanations are complete. Both forms of output read the same TItemExplanations,
// where an item is not found, found but not computed, or computed, and the exit status comes from
// these states too. With JSON output, the failures that Explain reports itself also yield an
// object on stdout, beside the message on stderr.
struct ExplainOptions {
    RunOptions run;
    std::vector<std::string> items;
    bool json = false;
    bool last = false;
};

// The exit status of an explanation, in the scheme of a run's: 4 when an item's
// computation failed (the run would roll it back), else 1 when an item is not in the item
// query (the run has nothing to say of it), else 0.
int ExplainExitStatus(const TItemExplanations& e) {
    bool failed = false, missing = false;
    for (const TItemExplanation& item : e.Items) {
        // An item that was not found is not computed either, so Found has to be tested as well;
        // otherwise a missing item would count as a failure.
        failed = failed || (item.Found && !item.Computed);
        missing = missing || !item.Found;
    }
    // A failure outweighs a missing item: with one item computed, one missing and one failed, the
    // status is that of the failure. With no items at all it is the clean one.
    return failed ? kRunRolledBack : missing ? kRunMessages : kRunClean;
}

// The first line of a step follows its name, and further lines are indented by the length of the
// label: a step named Price has the label "  Price: ", so its later lines start after 9 spaces. A
// step without lines prints nothing.
void PrintSteps(std::ostream& out, const std::vector<TExplainedStep>& steps) {
    for (const TExplainedStep& step : steps) {
        const std::string label = "  " + step.Name + ": ";
        for (size_t i = 0; i < step.Lines.size(); ++i)
            out << (i == 0 ? label : std::string(label.size(), ' ')) << step.Lines[i] << "\n";
    }
}

// The row a run would write, a column a line: its name, what it is, its value.
void PrintRow(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& columns,
              const std::vector<std::pair<std::string, std::string>>& row) {
    // Looks a column's description up by name. A column without one gives an empty text, so it is
    // still printed, with blanks in place of the words.
    auto meaning = [&](const std::string& column) {
        for (const auto& [name, words] : columns)
            if (name == column) return words;
        return std::string();
    };
    // A first pass finds the longest description among the columns of this row, so that the second
    // can pad each to that width and the values line up.
    size_t width = 0;
    for (const auto& [column, value] : row) width = std::max(width, meaning(column).size());
    out << "  DHQTA row:\n";
    for (const auto& [column, value] : row) {
        std::string words = meaning(column);
        words.resize(width, ' ');
        // The quotes make an empty value and blanks at the end of a value visible.
        out << "    " << column << "  " << words << "  " << text::QuotedStr(value) << "\n";
    }
}

// Found is tested before Computed, since an item that is not found has no computation to report.
// The steps are printed in all three cases, so that a failed item shows how far it got.
void PrintText(std::ostream& out, const std::string& batch, bool last, const TItemExplanations& e) {
    out << batch << (last ? " as the company's last run set up:\n" : " as a run on these parameters sets up:\n");
    PrintSteps(out, e.Run);
    for (const TItemExplanation& item : e.Items) {
        out << "\nItem " << item.Item << "\n";
        PrintSteps(out, item.Steps);
        if (!item.Found) {
            out << "  " << item.Error << ": a run writes no row for it\n";
        } else if (!item.Computed) {
            out << "  Failed: " << item.Error << "\n"
                << "  A run rolls this item back and writes no row for it.\n";
        } else {
            PrintRow(out, e.Columns, item.Row);
        }
    }
}

// The texts are in the process code page while JSON is written in UTF-8, so they are converted
// before JsonString makes a JSON string of them. Text from the batch or the user should enter the
// JSON through this function.
std::string JsonText(const std::string& processText) { return JsonString(text::ToUtf8(processText)); }

std::string JsonSteps(const std::vector<TExplainedStep>& steps) {
    std::string s = "[";
    for (size_t i = 0; i < steps.size(); ++i) {
        // The comma goes before an element, except the first with index 0, so no comma is left
        // over at the end; an empty list gives []. The other lists in the JSON are built the same
        // way.
        s += (i ? ",{\"step\":" : "{\"step\":") + JsonText(steps[i].Name) + ",\"lines\":[";
        for (size_t k = 0; k < steps[i].Lines.size(); ++k) s += (k ? "," : "") + JsonText(steps[i].Lines[k]);
        s += "]}";
    }
    return s + "]";
}

// A null e stands for a run that gave no explanations. The object keeps the same members then,
// with an empty run list, no columns and no items, so that a reader need not expect a second
// shape. An empty error is written as null.
std::string ExplanationJson(const std::string& batch, int status, const TItemExplanations* e,
                            const std::string& error) {
    std::string s = "{\"batch\":" + JsonText(batch) + ",\"exit_status\":" + std::to_string(status) +
                    ",\"error\":" + (error.empty() ? std::string("null") : JsonText(error)) + ",\"run\":";
    s += e ? JsonSteps(e->Run) : "[]";
    s += ",\"columns\":{";
    if (e)
        for (size_t k = 0; k < e->Columns.size(); ++k)
            s += (k ? "," : "") + JsonText(e->Columns[k].first) + ":" + JsonText(e->Columns[k].second);
    s += "}";
    s += ",\"items\":[";
    if (e) {
        for (size_t i = 0; i < e->Items.size(); ++i) {
            const TItemExplanation& item = e->Items[i];
            s += std::string(i ? "," : "") + "{\"item\":" + JsonText(item.Item) +
                 ",\"found\":" + (item.Found ? "true" : "false") + ",\"computed\":" + (item.Computed ? "true" : "false") +
                 ",\"error\":" + (item.Error.empty() ? std::string("null") : JsonText(item.Error)) +
                 ",\"steps\":" + JsonSteps(item.Steps) + ",\"row\":";
            // An item that was not computed gets a null row, which tells it apart from a computed
            // row with no columns.
            if (item.Computed) {
                s += "{";
                for (size_t k = 0; k < item.Row.size(); ++k)
                    s += (k ? "," : "") + JsonText(item.Row[k].first) + ":" + JsonText(item.Row[k].second);
                s += "}";
            } else {
                s += "null";
            }
            s += "}";
        }
    }
    return s + "]}";
}

int Explain(const ExplainOptions& o) {
    // The host's reading of the server profile belongs to the run it sets up.
    const TRunScope run;
    // Reports a failure in both forms and hands the status back, so that callers can return it
    // directly. The message on stderr is written with --json too, which leaves stdout to the JSON
    // object.
    auto fail = [&](int status, const std::string& message) {
        std::cerr << "batchsvr explain: " << message << "\n";
        if (o.json) std::cout << ExplanationJson(o.run.batch, status, nullptr, message) << std::endl;
        return status;
    };
    // These are declared outside the try block because the explanation below still needs them. The
    // explainer is a plain pointer obtained from the module, so the module has to stay loaded
    // while it is used.
    RunSetUp setUp;
    TLoadedModule module;
    IItemExplainer* explainer = nullptr;
    // Faults in the options, the profile or the loading end here, before Initialize has been
    // called, so there is no batch to release yet.
    try {
        setUp = BuildRunParameters(o.run);
        module = LoadRunModule(setUp.installation);
        explainer = module.Explainer();
        if (!explainer) throw EHostError(setUp.installation.moduleFile + " explains no items");
    } catch (const Exception& e) {
        return fail(kRunNotStarted, e.Message());
    }
    TItemExplanations explanations;
    try {
        // Initialize has to come before the explanation and ReleaseBatch after it. The release
        // also stands in the handler below, so that a batch stopped by an exception is released as
        // well.
        module.Controller->Initialize();
        // The parameters are handed over with LastRun too; the flag tells the explainer which
        // source the conditions come from.
        explanations = explainer->ExplainItems(setUp.parameters, o.items,
                                               o.last ? TExplainConditions::LastRun : TExplainConditions::Given);
        module.Controller->ReleaseBatch();
    } catch (const std::exception& e) {
        const std::string error = e.what();
        try {
            module.Controller->ReleaseBatch();
        } catch (const std::exception&) {
            // The explanation's error is the one to report.
        }
        return fail(kRunRaised, "the batch stopped with an error: " + error);
    }
    // Worked out once, so that the JSON, the closing line of the text and the exit status of the
    // process agree.
    const int status = ExplainExitStatus(explanations);
    if (o.json) {
        std::cout << ExplanationJson(o.run.batch, status, &explanations, "") << std::endl;
        return status;
    }
    PrintText(std::cout, o.run.batch, o.last, explanations);
    int computed = 0, failed = 0, missing = 0;
    // The nested choice picks the counter to raise, so an item is counted exactly once and the
    // three counts add up to the number of items. For example, a found item that is not computed
    // raises failed.
    for (const TItemExplanation& item : explanations.Items) (item.Computed ? computed : item.Found ? failed : missing)++;
    std::cout << "\n"
              << o.run.batch << " explain: " << computed << " computed, " << failed << " failed, " << missing
              << " not in the item query; nothing was written (exit status " << status << ")" << std::endl;
    return status;
}

// The batch name selects the conditions described at the end of the help, so the text depends on
// what has been parsed so far.
std::string ExplainHelpFooter(const std::string& batch) {
    HelpFooter f;
    f.About =
        "Computes each ITEM as batchsvr run with the same options would, and prints every step\n"
        "with the figures it used: the parameter row and formula, each letter and where it came\n"
        "from, the expression with the values in place and its value, the order multiple, the\n"
        "units, the order date and the price, and the row the run would write, each column with\n"
        "what it is (with --json: one JSON object with the run-wide steps, the columns, the items,\n"
        "their steps and rows). Nothing is written: no table, no stamp, no log, no run lock.\n"
        "\n"
        "It needs -c COMPANY, -u USER and -d DATABASE, as a run does, and the conditions; a run's\n"
        "whole command line is taken, and what it says of a log changes nothing. The module\n"
        "<BATCH>S.so is looked for in the [WorkDLLPath] folders of the server profile.\n"
        "\n"
        "--last takes the conditions the batch keeps of the company's last run instead, so that the\n"
        "rows of its report are explained: DHQB01 keeps the base date, the sales period and the\n"
        "site in its run row (DHQLA LA001, LA003..LA004, LA008) and the need date in its\n"
        "suggestion rows (DHQTA TA012); its item condition is kept nowhere (-k 3 may give one; the\n"
        "items named are explained either way). Each item is then held against the row the last\n"
        "run wrote of it. A condition the last run keeps is not given with -k as well.\n"
        "\n" +
        ConditionsHelp(batch);
    f.Examples = {"batchsvr explain DHQB01 DA000028 -c DEMO -u DS -d DEMO --last",
                  "batchsvr explain DHQB01 DA000028 DA000029 -c DEMO -u DS -d DEMO \\\n"
                  "-k 1=20241130 -k 2=20240901..20241130 -k 4=S01 -k 5=20241216 --json"};
    f.ExitStatuses = {
        {"0", "every item was computed"},
        {"1", "an item is not in the run's item query (and none failed)"},
        {"2",
         "the batch stopped with an error: the set-up, a condition, the preparation, no last run to take "
         "the conditions of (--last), or a batch that explains no items"},
        {"3", "nothing could be started: options, run values, conditions, profile or module"},
        {"4", "an item's computation failed: a run would roll it back (the reason is printed)"},
    };
    return HelpFooterText(f);
}

}  // namespace

// As the parser works after this function has returned, the options are shared with the footer and
// the callback. AddRunOptions has to come first, because the options adjusted below are looked up
// by name and the lookup throws for a name not yet registered.
void AddExplainCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ExplainOptions>();
    CLI::App* explain = app.add_subcommand(
        "explain", "Show how a batch computes single items, step by step, writing nothing");
    AddRunOptions(*explain, options->run);
    // Marks the run options as those of an explanation before parsing starts, so the mark is set
    // whenever they are read.
    options->run.explaining = true;
    // One condition per -k, so that the items may follow the conditions as well as come
    // before them.
    for (const char* name : {"--condition", "--cond"}) explain->get_option(name)->allow_extra_args(false);
    // Of a run's command line, taken so that one may be explained as it stands; they name
    // the log, which an explanation does not write.
    for (const char* name : {"--queue", "--log-name", "--no-log"}) explain->get_option(name)->group("");
    explain->add_option("ITEM", options->items, "The item codes to explain")->required();
    explain->add_flag("--last", options->last,
                      "Take the conditions the batch keeps of the company's last run (see below), and hold each "
                      "item against the row it wrote");
    explain->add_flag("--json", options->json, "Print one JSON object instead of the text");
    // The footer is a function, so it is built when the help is printed; a fixed text made here
    // would be built before any batch name had been parsed.
    explain->footer([options] { return ExplainHelpFooter(options->run.batch); });
    explain->callback([options, &exitStatus] {
        // The flag is parsed into the explain options but is needed in the run options too, and
        // has to be copied before Explain builds the run parameters from them.
        options->run.lastRun = options->last;
        exitStatus = Explain(*options);
    });
}
