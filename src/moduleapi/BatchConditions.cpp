// The description of a batch's conditions, and its file beside the module.
#include "moduleapi/BatchConditions.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Exception.h"
#include "platform/os/Files.h"
#include "platform/os/IniFile.h"
#include "platform/text/AnsiText.h"

namespace {

// Writes a batch's condition description as INI text and reads it back under strict checks. The
// kForms table ties each form to its keyword in the file and to the words shown to users, and
// writer and reader both take section names from SectionOf, which keeps them in step. Reading goes
// through the numbers 1 to Count first and then through the sections present, so that a stray
// section raises instead of being ignored.
constexpr const char* kHead = "Conditions";
constexpr int kMaxConditions = 9999;

struct FormName {
    TConditionForm form;
    const char* keyword;
    const char* description;
    const char* placeholder;
};

// The first row doubles as the fallback of NameOf, so Any has to stay on top.
constexpr FormName kForms[] = {
    {TConditionForm::Any, "any", "a value, a range FROM..TO, a list A,B,C or empty", "VALUE"},
    {TConditionForm::Single, "single", "a single value", "VALUE"},
    {TConditionForm::Date, "date", "a date YYYYMMDD", "YYYYMMDD"},
    {TConditionForm::DateRange, "date range", "a range of two dates YYYYMMDD (from..to)", "YYYYMMDD..YYYYMMDD"},
};

const FormName& NameOf(TConditionForm form) {
    for (const FormName& f : kForms)
        if (f.form == form) return f;
    return kForms[0];
}

std::string SectionOf(int number) { return "Condition " + std::to_string(number); }

}  // namespace

std::string FormDescription(TConditionForm form) { return NameOf(form).description; }

std::string FormPlaceholder(TConditionForm form) { return NameOf(form).placeholder; }

std::string ConditionsFileOf(const std::string& moduleFile) {
    std::string file = moduleFile;
    // DHQB01S.so becomes DHQB01S.conditions; a name without the ending is kept whole. The size
    // test comes first because size() - 3 would wrap around on a shorter name.
    if (file.size() >= 3 && file.compare(file.size() - 3, 3, ".so") == 0) file.resize(file.size() - 3);
    return file + ".conditions";
}

std::string ConditionsFileText(const TBatchConditions& c) {
    std::string s = "; The conditions of the batch " + c.Batch +
                    ", for hosts. Made with the module; edits are lost when it is built again.\n";
    s += "[" + std::string(kHead) + "]\nBatch=" + c.Batch + "\nCount=" + std::to_string(c.Count) + "\n";
    // The section number is the item's own, not its place in the list, so gaps in the numbering
    // are kept.
    for (const TBatchCondition& item : c.Items) {
        s += "\n[" + SectionOf(item.Number) + "]\nName=" + item.Name + "\nForm=" + NameOf(item.Form).keyword +
             "\nRequired=" + (item.Required ? "yes" : "no") + "\nMeaning=" + item.Meaning + "\n";
    }
    return s;
}

std::optional<TBatchConditions> ReadConditionsFile(const std::string& file) {
    if (::access(file.c_str(), F_OK) != 0) {
        // Only a missing file means that nothing is published; another failure, such as a folder
        // that may not be searched, raises.
        if (errno == ENOENT) return std::nullopt;
        throw Exception("Cannot read " + file + ": " + std::strerror(errno));
    }
    if (!os::FileExists(file)) throw Exception("Cannot read " + file + ": it is not a file");
    if (::access(file.c_str(), R_OK) != 0) throw Exception("Cannot read " + file + ": " + std::strerror(errno));
    const os::IniFile ini(file);
    auto fault = [&](const std::string& what) { return Exception(file + ": " + what); };
    TBatchConditions c;
    c.Batch = ini.ReadString(kHead, "Batch", "");
    // A missing Count reads as -1 and so fails the range check below.
    c.Count = ini.ReadInteger(kHead, "Count", -1);
    if (c.Count < 0 || c.Count > kMaxConditions)
        throw fault("[" + std::string(kHead) + "] Count must be a number from 0 to " + std::to_string(kMaxConditions));
    for (int number = 1; number <= c.Count; ++number) {
        const std::string section = SectionOf(number);
        // A number without a section is allowed: with Count=5 and sections 1 and 3, Items holds
        // two entries and Count stays 5.
        if (!ini.SectionExists(section)) continue;
        TBatchCondition item;
        item.Number = number;
        item.Name = ini.ReadString(section, "Name", "condition " + std::to_string(number));
        const std::string form = ini.ReadString(section, "Form", "any");
        bool known = false;
        for (const FormName& f : kForms)
            if (form == f.keyword) {
                item.Form = f.form;
                known = true;
            }
        // The message spells the keywords out, so a new row in kForms needs its word added here.
        if (!known) throw fault("[" + section + "] Form=" + form + " is none of any, single, date, date range");
        const std::string required = ini.ReadString(section, "Required", "no");
        if (required != "yes" && required != "no") throw fault("[" + section + "] Required must be yes or no");
        item.Required = required == "yes";
        item.Meaning = ini.ReadString(section, "Meaning", "");
        c.Items.push_back(std::move(item));
    }
    for (const std::string& section : ini.ReadSections()) {
        if (text::SameText(section, kHead)) continue;
        bool listed = false;
        // With Count=5 a section [Condition 6] was not read above, so it matches no item and
        // raises.
        for (const TBatchCondition& item : c.Items) listed = listed || text::SameText(section, SectionOf(item.Number));
        if (!listed) throw fault("[" + section + "] is no condition of 1 to Count " + std::to_string(c.Count));
    }
    return c;
}
