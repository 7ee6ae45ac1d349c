// The words of the report's page in simplified Chinese, traditional Chinese and English.
#include "report/PageWords.h"

#include <cstdlib>

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

namespace report {

namespace {

// Fixed page texts in three languages, the choice of one of them, and the filling of their
// placeholders. A language comes from a name through ParseLanguage or from the process through
// LocaleLanguage; WordsOf then turns it into one of three constant tables, and Filled puts run
// values into the patterns taken from that table. The tables are never written to, so the
// functions share no changing state and need no order of calls beyond this path. A placeholder's
// number is its position in the argument list, so the same number must mean the same value in all
// three tables.
const PageWords kEnglish = {
    .Title = "DHQB01 suggestions {0}",
    .Heading = "Replenishment suggestions DHQB01",
    .Database = "Company database {0}",
    .Queue = ", queue {0}",
    .MadeAt = ", report made {0}",
    .Preview = "Preview: this run ran on a snapshot of the databases in {0}; the live databases were not changed.",
    .RunHeading = "The run",
    .NoRunRow = "DHQLA holds no run row and DHQTA no suggestion: no run has left suggestions here, or the last one "
                "wrote none.",
    .UnderWay = "A run of DHQB01 is under way (queue {0} on host {1}, process {2}, started {3}): the {4} read are "
                "the previous run's or the part this one has written, not a finished run's suggestions.",
    .Unfinished = "The last run did not finish: DHQLA holds no run row, so the {0} read are the part it wrote "
                  "before it stopped, not a finished run's suggestions.",
    .OneRowRead = "1 row",
    .RowsRead = "{0} rows",
    .BaseDate = "Base date",
    .SalesPeriod = "Sales period",
    .Site = "Site",
    .NeedDate = "Need date",
    .Formula = "Formula",
    .ItemsAsked = "Items",
    .Settings = "Settings",
    .RunBy = "Run by",
    .Group = " (group {0})",
    .Company = ", company {0}",
    .RunOn = "Run on",
    .Commits = "Commits",
    .RollBacks = "Rollbacks",
    .NotKnown = "not known (no run log read)",
    .NotKnownSeeAbove = "not known (see above)",
    .RunLog = "Run log",
    .SummaryHeading = "Summary",
    .Items = "items",
    .ItemsToOrder = "items to order",
    .OrderValue = "order value",
    .Suppliers = "suppliers",
    .BySupplier = "Order value by supplier",
    .ByCategory = "Order value by item category",
    .Others = "others ({0})",
    .NoneText = "(none)",
    .NoSuggestions = "no suggestions",
    .RowCount = "{0} rows",
    .LegendHeading = "What the columns say",
    .A = {"A", "Daily sales over the sales period: the period's sales divided by MI002 of the formula's row, in "
               "the base unit"},
    .F = {"F", "Stock on the base date, in the base unit"},
    .G = {"G", "Open purchases: ordered up to the base date and not yet received, in the base unit"},
    .H = {"H", "Open requisitions: asked for by the stores up to the base date and not yet handled, in the base "
               "unit"},
    .B = {"B", "Constant of the parameter row: MD008 of the first active warehouse row (DHQMD)"},
    .C = {"C", "Constant of the formula's row: MI003 (DHQMI)"},
    .D = {"D", "Constant of the parameter row: MD009 of the first active warehouse row (DHQMD)"},
    .BcdValues = "; this run: {0}",
    .BaseQuantity = {"Base quantity", "The formula's result rounded up to the item's order multiple, in the base "
                                      "unit"},
    .Suggestion = {"Suggestion", "What to order: the base quantity in the order unit (0: nothing is needed)"},
    .OrderDate = {"Order date", "The need date less the lead time, counted in the site's working days"},
    .Price = {"Price", "The supplier's price per price unit for the order date and quantity, with two places (0: "
                       "none was found)"},
    .Value = {"Value", "Price \u00d7 the quantity in the price unit"},
    .TableHeading = "Suggestions",
    .FilterHint = "Filter: item, name, category, supplier",
    .FilterLabel = "Filter by text",
    .SupplierLabel = "Supplier",
    .AllSuppliers = "All suppliers",
    .ToOrderOnly = "To order only",
    .Item = "Item",
    .Name = "Name",
    .Category = "Category",
    .Supplier = "Supplier",
    .Previous = "\u2039 Previous",
    .Next = "Next \u203a",
    .PageLabel = "Page",
    .PageSize = "Rows per page",
    .Total = "Total of the {0} rows shown ({1} to order)",
    .Rows = "{0} rows",
    .RowsOf = "{0} of {1} rows",
    .NoRows = "no rows",
    .RowsFromTo = "rows {0}\u2013{1}",
    .PageOf = "of {0}",
    .Filter = "Filter \u201c{0}\u201d",
};

// Designated initializers must follow the order in which PageWords declares its members, so a new
// text goes in the same place here as in the struct. A member left out still compiles and leaves a
// null pointer. Chinese sentences run straight on after a count, as in "{4}是", because RowsRead
// brings its own unit: for 3 it gives "3 行", and the sentence needs no space or plural. The
// literals are plain char, so the compiler has to encode them as UTF-8.
const PageWords kSimplified = {
    .Title = "DHQB01 补货建议 {0}",
    .Heading = "补货建议 DHQB01",
    .Database = "公司数据库 {0}",
    .Queue = "，队列 {0}",
    .MadeAt = "，报表生成于 {0}",
    .Preview = "预览：本次运行使用 {0} 中的数据库快照，正式数据库未被更改。",
    .RunHeading = "本次运行",
    .NoRunRow = "DHQLA 中没有运行记录，DHQTA 中没有建议：尚无运行在此留下建议，或上次运行没有写入任何建议。",
    .UnderWay = "DHQB01 正在运行（队列 {0}，主机 {1}，进程 {2}，开始于 {3}）：读取的 {4}是上次运行的结果或本次运行已写入的部分，不是一次完整运行的建议。",
    .Unfinished = "上次运行未完成：DHQLA 中没有运行记录，读取的 {0}是它停止前写入的部分，不是一次完整运行的建议。",
    .OneRowRead = "1 行",
    .RowsRead = "{0} 行",
    .BaseDate = "基准日期",
    .SalesPeriod = "销售期间",
    .Site = "据点",
    .NeedDate = "需求日期",
    .Formula = "公式",
    .ItemsAsked = "品项条件",
    .Settings = "常数",
    .RunBy = "运行人",
    .Group = "（组 {0}）",
    .Company = "，公司 {0}",
    .RunOn = "运行日期",
    .Commits = "已提交",
    .RollBacks = "已回滚",
    .NotKnown = "未知（未读取运行日志）",
    .NotKnownSeeAbove = "未知（见上文）",
    .RunLog = "运行日志",
    .SummaryHeading = "汇总",
    .Items = "品项",
    .ItemsToOrder = "需订购品项",
    .OrderValue = "订购金额",
    .Suppliers = "供应商",
    .BySupplier = "按供应商的订购金额",
    .ByCategory = "按品类的订购金额",
    .Others = "其他（{0}）",
    .NoneText = "（无）",
    .NoSuggestions = "没有建议",
    .RowCount = "{0} 行",
    .LegendHeading = "栏位说明",
    .A = {"A", "销售期间的日均销量：期间销量除以公式行的 MI002，以基本单位计"},
    .F = {"F", "基准日期的库存量，以基本单位计"},
    .G = {"G", "在途采购量：截至基准日期已下单、尚未到货的数量，以基本单位计"},
    .H = {"H", "未结请购量：截至基准日期门店已请购、尚未处理的数量，以基本单位计"},
    .B = {"B", "参数行常数：第一个有效仓库行（DHQMD）的 MD008"},
    .C = {"C", "公式行常数：DHQMI 的 MI003"},
    .D = {"D", "参数行常数：第一个有效仓库行（DHQMD）的 MD009"},
    .BcdValues = "；本次运行：{0}",
    .BaseQuantity = {"基本数量", "公式结果按品号的订购倍数向上取整，以基本单位计"},
    .Suggestion = {"建议量", "应订购的数量：基本数量换算为订购单位（0 表示无需订购）"},
    .OrderDate = {"下单日期", "需求日期减去前置时间，按据点的工作日计算"},
    .Price = {"单价", "供应商在下单日期、按该数量的每计价单位单价，保留两位小数（0 表示未找到）"},
    .Value = {"金额", "单价 \u00d7 计价单位的数量"},
    .TableHeading = "建议明细",
    .FilterHint = "筛选：品号、品名、品类、供应商",
    .FilterLabel = "按文字筛选",
    .SupplierLabel = "供应商",
    .AllSuppliers = "全部供应商",
    .ToOrderOnly = "仅需订购",
    .Item = "品号",
    .Name = "品名",
    .Category = "品类",
    .Supplier = "供应商",
    .Previous = "\u2039 上一页",
    .Next = "下一页 \u203a",
    .PageLabel = "页码",
    .PageSize = "每页行数",
    .Total = "所显示 {0} 行的合计（{1} 行需订购）",
    .Rows = "{0} 行",
    .RowsOf = "{0} / {1} 行",
    .NoRows = "没有数据",
    .RowsFromTo = "第 {0}\u2013{1} 行",
    .PageOf = "共 {0} 页",
    .Filter = "筛选\u201c{0}\u201d",
};

// A table of its own and not a character conversion of the simplified one: the terms differ too,
// such as 資料庫 for 数据库 and 筆 for 行 as the unit of rows, and Filter has corner brackets in place of
// curly quotes. A changed text therefore has to be changed here by hand as well, with the same
// placeholder numbers.
const PageWords kTraditional = {
    .Title = "DHQB01 補貨建議 {0}",
    .Heading = "補貨建議 DHQB01",
    .Database = "公司資料庫 {0}",
    .Queue = "，佇列 {0}",
    .MadeAt = "，報表產生於 {0}",
    .Preview = "預覽：本次執行使用 {0} 中的資料庫快照，正式資料庫未被更改。",
    .RunHeading = "本次執行",
    .NoRunRow = "DHQLA 中沒有執行記錄，DHQTA 中沒有建議：尚無執行在此留下建議，或上次執行沒有寫入任何建議。",
    .UnderWay = "DHQB01 正在執行（佇列 {0}，主機 {1}，行程 {2}，開始於 {3}）：讀取的 {4}是上次執行的結果或本次執行已寫入的部分，不是一次完整執行的建議。",
    .Unfinished = "上次執行未完成：DHQLA 中沒有執行記錄，讀取的 {0}是它停止前寫入的部分，不是一次完整執行的建議。",
    .OneRowRead = "1 筆",
    .RowsRead = "{0} 筆",
    .BaseDate = "基準日期",
    .SalesPeriod = "銷售期間",
    .Site = "據點",
    .NeedDate = "需求日期",
    .Formula = "公式",
    .ItemsAsked = "品項條件",
    .Settings = "常數",
    .RunBy = "執行人員",
    .Group = "（群組 {0}）",
    .Company = "，公司 {0}",
    .RunOn = "執行日期",
    .Commits = "已認可",
    .RollBacks = "已復原",
    .NotKnown = "未知（未讀取執行記錄）",
    .NotKnownSeeAbove = "未知（見上文）",
    .RunLog = "執行記錄",
    .SummaryHeading = "彙總",
    .Items = "品項",
    .ItemsToOrder = "需訂購品項",
    .OrderValue = "訂購金額",
    .Suppliers = "供應商",
    .BySupplier = "依供應商的訂購金額",
    .ByCategory = "依品類的訂購金額",
    .Others = "其他（{0}）",
    .NoneText = "（無）",
    .NoSuggestions = "沒有建議",
    .RowCount = "{0} 筆",
    .LegendHeading = "欄位說明",
    .A = {"A", "銷售期間的日均銷量：期間銷量除以公式列的 MI002，以基本單位計"},
    .F = {"F", "基準日期的庫存量，以基本單位計"},
    .G = {"G", "在途採購量：截至基準日期已下單、尚未到貨的數量，以基本單位計"},
    .H = {"H", "未結請購量：截至基準日期門市已請購、尚未處理的數量，以基本單位計"},
    .B = {"B", "參數列常數：第一個有效倉庫列（DHQMD）的 MD008"},
    .C = {"C", "公式列常數：DHQMI 的 MI003"},
    .D = {"D", "參數列常數：第一個有效倉庫列（DHQMD）的 MD009"},
    .BcdValues = "；本次執行：{0}",
    .BaseQuantity = {"基本數量", "公式結果依品號的訂購倍數無條件進位，以基本單位計"},
    .Suggestion = {"建議量", "應訂購的數量：基本數量換算為訂購單位（0 表示無需訂購）"},
    .OrderDate = {"下單日期", "需求日期減去前置時間，依據點的工作日計算"},
    .Price = {"單價", "供應商於下單日期、依該數量的每計價單位單價，保留兩位小數（0 表示未找到）"},
    .Value = {"金額", "單價 \u00d7 計價單位的數量"},
    .TableHeading = "建議明細",
    .FilterHint = "篩選：品號、品名、品類、供應商",
    .FilterLabel = "依文字篩選",
    .SupplierLabel = "供應商",
    .AllSuppliers = "全部供應商",
    .ToOrderOnly = "僅需訂購",
    .Item = "品號",
    .Name = "品名",
    .Category = "品類",
    .Supplier = "供應商",
    .Previous = "\u2039 上一頁",
    .Next = "下一頁 \u203a",
    .PageLabel = "頁碼",
    .PageSize = "每頁筆數",
    .Total = "所顯示 {0} 筆的合計（{1} 筆需訂購）",
    .Rows = "{0} 筆",
    .RowsOf = "{0} / {1} 筆",
    .NoRows = "沒有資料",
    .RowsFromTo = "第 {0}\u2013{1} 筆",
    .PageOf = "共 {0} 頁",
    .Filter = "篩選\u300c{0}\u300d",
};

// rfind with start position 0 can match only at the beginning, so a long string is not searched
// further. The comparison is case-sensitive; LocaleLanguage lowers the name first and passes
// lower-case prefixes.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Brings the tag to one spelling and then compares it whole: "ZH_tw" becomes "zh-tw" and matches.
// Nothing is trimmed or cut off, so "zh", "en-US", "zh-CN.UTF-8" and the empty tag all give
// nullopt, and the caller decides what to use instead.
std::optional<Language> ParseLanguage(std::string_view tag) {
    std::string t = text::LowerCase(tag);
    // After lowering, only the separator can still differ, so one comparison for each language is
    // enough.
    for (char& c : t)
        if (c == '_') c = '-';
    if (t == "en") return Language::English;
    if (t == "zh-cn") return Language::SimplifiedChinese;
    if (t == "zh-tw") return Language::TraditionalChinese;
    return std::nullopt;
}

// The result is a string literal, valid for the life of the program, and ParseLanguage accepts
// each of the three values, so a tag written out can be read back.
const char* LanguageTag(Language language) {
    switch (language) {
        case Language::SimplifiedChinese: return "zh-CN";
        case Language::TraditionalChinese: return "zh-TW";
        case Language::English: break;
    }
    // English leaves the switch by break and returns here, as would a value outside the enum, so
    // no path ends without a result. WordsOf falls back to English in the same way, which keeps
    // the tag and the words in agreement.
    return "en";
}

// Two sources are asked in turn: the process code page, then the locale variables of the
// environment. The variables matter when the code page does not tell the two Chinese scripts
// apart, as with UTF-8: LANG=zh_TW.UTF-8 gives traditional Chinese by its name alone.
Language LocaleLanguage() {
    // The code page says what the installation writes in, whatever language its locale names.
    const int codePage = text::ProcessCodePage();
    if (codePage == text::CP_GBK) return Language::SimplifiedChinese;
    if (codePage == text::CP_BIG5) return Language::TraditionalChinese;
    // This is the POSIX order of precedence for messages: LC_ALL overrides LC_MESSAGES, which
    // overrides LANG. The first variable with a value decides, and the later ones are not read.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as unset, as POSIX has it, so the search goes on
        // to the next one.
        if (!value || !*value) continue;
        const std::string name = text::LowerCase(value);
        // These prefixes have to be tested before the plain "zh" below, which would match them too
        // and give simplified Chinese. Testing prefixes lets an encoding suffix through:
        // "zh_HK.UTF-8" is lowered to "zh_hk.utf-8" and matches "zh_hk".
        if (StartsWith(name, "zh_tw") || StartsWith(name, "zh_hk") || StartsWith(name, "zh_mo"))
            return Language::TraditionalChinese;
        // Whatever else begins with "zh" is taken as simplified, such as zh_CN, zh_SG or a bare
        // "zh".
        if (StartsWith(name, "zh")) return Language::SimplifiedChinese;
        // Returning inside the loop is what gives the first set variable the last word: with
        // LC_ALL=C and LANG=zh_CN.UTF-8 the result is English, and LANG is not looked at.
        return Language::English;
    }
    return Language::English;
}

// Returns a reference to a constant with static lifetime: callers may keep it and its pointers,
// and nothing is copied or freed.
const PageWords& WordsOf(Language language) {
    switch (language) {
        case Language::SimplifiedChinese: return kSimplified;
        case Language::TraditionalChinese: return kTraditional;
        case Language::English: break;
    }
    return kEnglish;
}

// Copies the pattern in one pass from left to right. Inserted values are not scanned again, so a
// value that itself contains "{1}" stays as it is. Values go in unescaped; text bound for HTML
// needs HtmlEscape as a separate step. A placeholder may occur more than once or not at all, and
// spare arguments are ignored.
std::string Filled(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(pattern.size() + 32);
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The length test comes first so that neither look-ahead reads past the end. A placeholder
        // is one digit between braces with an argument to match: given two arguments, "{1}" is
        // replaced while "{2}", "{x}" and "{10}" are copied unchanged.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
            static_cast<size_t>(pattern[i + 1] - '0') < arguments.size()) {
            out += arguments.begin()[pattern[i + 1] - '0'];
            // Skips the digit and the closing brace; the loop's own increment passes the opening
            // one. In "queue {0}" the brace is at 6, i becomes 8, and the next round starts at 9,
            // the end.
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace report
