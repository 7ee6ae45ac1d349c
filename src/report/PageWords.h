#pragma once
// The words of the report's page in the purchaser's language: simplified Chinese (zh-CN),
// traditional Chinese (zh-TW) or English, chosen by name or taken from the process locale.
// Every text is UTF-8; "{0}", "{1}" mark where a value goes (Filled).
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace report {

enum class Language { English, SimplifiedChinese, TraditionalChinese };

// "en", "zh-CN" or "zh-TW", in any case and with "_" for "-"; nullopt for anything else.
std::optional<Language> ParseLanguage(std::string_view tag);
// The page's lang= value: "en", "zh-CN" or "zh-TW".
const char* LanguageTag(Language language);
// The language of the process locale: a GB code page or a zh_CN / zh_SG locale gives
// simplified Chinese, Big5 or zh_TW / zh_HK / zh_MO traditional Chinese, anything else
// (C, POSIX, unset, other languages) English.
Language LocaleLanguage();

// One line of the page's legend: the term as the page shows it and what it means.
struct LegendLine {
    const char* Term;
    const char* Meaning;
};

struct PageWords {
    const char* Title;          // {0} database
    const char* Heading;
    const char* Database;       // {0}
    const char* Queue;          // {0}, follows Database
    const char* MadeAt;         // {0}, follows Queue
    const char* Preview;        // {0} snapshot folder
    // The run.
    const char* RunHeading;
    const char* NoRunRow;       // no run row and no suggestion
    const char* UnderWay;       // {0} queue, {1} host, {2} process, {3} start, {4} the rows read
    const char* Unfinished;     // {0} the rows read
    const char* OneRowRead;
    const char* RowsRead;       // {0}
    const char* BaseDate;
    const char* SalesPeriod;
    const char* Site;
    const char* NeedDate;
    const char* Formula;
    const char* ItemsAsked;
    const char* Settings;
    const char* RunBy;
    const char* Group;          // {0}, follows the user
    const char* Company;        // {0}, follows the group
    const char* RunOn;
    const char* Commits;
    const char* RollBacks;
    const char* NotKnown;
    const char* NotKnownSeeAbove;
    const char* RunLog;
    // The summary and the charts.
    const char* SummaryHeading;
    const char* Items;
    const char* ItemsToOrder;
    const char* OrderValue;
    const char* Suppliers;
    const char* BySupplier;
    const char* ByCategory;
    const char* Others;         // {0} how many
    const char* NoneText;
    const char* NoSuggestions;
    const char* RowCount;       // {0}
    // The legend: the formula's letters, then the columns of quantities, dates and money.
    const char* LegendHeading;
    LegendLine A, F, G, H, B, C, D;
    const char* BcdValues;      // {0} "B 14, C 7, D 3", follows D's meaning
    LegendLine BaseQuantity, Suggestion, OrderDate, Price, Value;
    // The table and its controls.
    const char* TableHeading;
    const char* FilterHint;
    const char* FilterLabel;
    const char* SupplierLabel;
    const char* AllSuppliers;
    const char* ToOrderOnly;
    const char* Item;
    const char* Name;
    const char* Category;
    const char* Supplier;
    const char* Previous;
    const char* Next;
    const char* PageLabel;
    const char* PageSize;
    // Texts the page's script writes.
    const char* Total;          // {0} rows shown, {1} of them to order
    const char* Rows;           // {0}
    const char* RowsOf;         // {0} of {1}
    const char* NoRows;
    const char* RowsFromTo;     // {0}-{1}
    const char* PageOf;         // {0} pages
    const char* Filter;         // {0} the text typed, on paper
};

const PageWords& WordsOf(Language language);

// pattern with "{0}", "{1}", ... replaced by the arguments; other braces stay.
std::string Filled(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace report
