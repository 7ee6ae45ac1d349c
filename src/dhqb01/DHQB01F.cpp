// The lines of the replenishment batch's two SQL templates, and their holder.
#include "dhqb01/DHQB01F.h"

#include "platform/text/AnsiText.h"
#include "platform/text/CodePage.h"

// Holds two SQL texts as line lists and cuts such a text into the members of its union. Each list
// is a static built on first use; the constructor copies both into the holder's own string lists,
// while UnionParts works on whatever lines it is given. In the sales text the second member enters
// its quantity with a minus sign, so the outer sum is net of it.
const std::vector<std::string>& TfrmDHQB01F::s_QTYLines() {
    static const std::vector<std::string> lines = {
        "select TH004,sum(TH008) s_Qty from",
        "(",
        "select TH008, TH004",
        "  from $$COPTH join $$COPTG",
        "  on TH001=TG001 and TH002=TG002  and (TG003 between :begin and :end )",
        "     and TH020='Y' and TH008>0 and TH007 not in (select distinct MD005 from $$DHQMD where MD010='N')",
        "union all",
        "select -TJ007 TH008, TJ004",
        "  from $$COPTJ join $$COPTI",
        "  on TJ001=TI001 and TJ002=TI002  and (TI003 between :begin and :end) ",
        "     and TJ021='Y' and TJ007>0 and TJ013 not in (select distinct MD005 from $$DHQMD where MD010='N')",
        "UNION ALL",
        "SELECT TO010-TO024 TH008,TO004",
        "  FROM $$DHQTO ",
        "  INNER JOIN $$DHQTN ON TO001=TN001 AND TO002=TN002 AND (TN003 between :begin and :end) ",
        "    AND TO023='Y' AND ((TO010<>0)OR(TO024<>0))",
        ") A",
        "group by TH004",
        " ",
        " ",
        " ",
        " ",
    };
    return lines;
}

// The first member of the union names its columns, so the outer query reads LC001 and LC004
// although the second member selects LA001 and LA011; both members must keep the same column
// order.
const std::vector<std::string>& TfrmDHQB01F::k_QTYLines() {
    static const std::vector<std::string> lines = {
        "select LC001 MB001, sum(LC004) k_QTY",
        "from",
        "(",
        "  select LC001,sum(LC004) LC004",
        "  from $$INVLC",
        "  where LC002=:begin and LC003 not in (select distinct MD005 from $$DHQMD where MD010='N')",
        "  group by LC001",
        "",
        "  union all",
        "",
        "  select LA001, sum(LA011*LA005) LA011",
        "  from $$INVLA",
        "  where LA004 between :begin and :end and LA009 not in (select distinct MD005 from $$DHQMD where MD010='N')",
        "  group by LA001",
        ") A",
        "group by LC001",
        "",
        " ",
        " ",
        " ",
    };
    return lines;
}

std::vector<std::string> TfrmDHQB01F::UnionParts(const std::vector<std::string>& lines) {
    size_t open = lines.size(), close = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = text::Trim(lines[i]);
        // Only the first line that is a bare "(" opens the union, while the last line starting
        // with ")" closes it. Brackets inside a longer line are not seen, so the template must
        // keep the outer ones on lines of their own.
        if (line == "(" && open == lines.size()) open = i;
        if (!line.empty() && line[0] == ')') close = i;
    }
    // Without an opening line, open stays at the line count and the first test fails it; without a
    // closing line, only the second test does.
    if (open >= close || close == lines.size()) return {};
    std::vector<std::string> parts(1);
    for (size_t i = open + 1; i < close; ++i) {
        // The comparison ignores case and indentation, since the sales template writes both "union
        // all" and "UNION ALL"; its two separators give three parts.
        if (text::SameText(text::Trim(lines[i]), "union all")) {
            parts.emplace_back();
            continue;
        }
        parts.back() += lines[i] + "\n";
    }
    return parts;
}

TfrmDHQB01F::TfrmDHQB01F(TComponent* owner) : TComponent(owner) {
    SetName("frmDHQB01F");
    for (const auto& line : s_QTYLines()) s_QTY.Add(line);
    for (const auto& line : k_QTYLines()) k_QTY.Add(line);
    k_QTYLabel = text::Ansi("实际库存量k_QTY");
}
