#pragma once
// What a batch module may offer beyond a run: the computation of single records, step by
// step with the figures each step used, without writing anything. A host reaches it
// through the controller the module's GetSvrController made (ModuleLoader.h:
// TModuleController::Explainer). The framework's controller is one for every batch and
// passes the call on to its batch, raising when the batch is none; a controller of another
// kind may offer none.
#include <string>
#include <utility>
#include <vector>

#include "platform/variant/Variant.h"

// One step of a computation: its name and what it used, one line each.
struct TExplainedStep {
    std::string Name;
    std::vector<std::string> Lines;
};

// One item as a run on the same parameters would compute it.
struct TItemExplanation {
    std::string Item;
    // False when the item is not in the run's item query (Found false) or its computation
    // failed, so that a run would roll it back (Error says why).
    bool Found = false;
    bool Computed = false;
    std::string Error;
    std::vector<TExplainedStep> Steps;
    // The columns of the row a run would write for it, by name, as text: numbers as the
    // run writes them into its statement, texts as they are.
    std::vector<std::pair<std::string, std::string>> Row;
};

struct TItemExplanations {
    // The run-wide steps: the conditions, the parameter row, the constants and settings.
    std::vector<TExplainedStep> Run;
    std::vector<TItemExplanation> Items;
    // What each column of the rows is, in a few words, by name and in the rows' order.
    std::vector<std::pair<std::string, std::string>> Columns;
};

// Where the conditions of an explanation come from.
enum class TExplainConditions {
    // The run parameters' container, as a run reads it.
    Given,
    // What the batch keeps of the company's last run, for the conditions it keeps; the
    // others from the container. A condition the last run gives and the container gives
    // as well is refused, so that what is explained is that run. The run-wide steps say
    // where each came from and what the last run does not keep; each item's steps say
    // whether the last run's row of it is the one computed now.
    LastRun,
};

class IItemExplainer {
public:
    // Computes each of the items as a run on the six run parameters would, and writes
    // nothing: no table, no stamp, no run log, no run lock. Raises for what would stop
    // such a run before its first record (the set-up, the conditions, the preparation),
    // and, from the last run, for a last run it cannot find or whose rows disagree.
    virtual TItemExplanations ExplainItems(const Variant& parameters, const std::vector<std::string>& items,
                                           TExplainConditions conditions) = 0;

protected:
    virtual ~IItemExplainer() = default;
};
