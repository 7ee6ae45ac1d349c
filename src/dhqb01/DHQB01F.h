#pragma once
// The two SQL templates of the replenishment batch. On the original platform they were the
// line lists of two memos on a form that was never shown; here the holder keeps the same
// lines as constant texts, so that blank and empty lines stay exactly as they were.
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/text/StringList.h"

class TfrmDHQB01F : public TComponent {
public:
    explicit TfrmDHQB01F(TComponent* owner = nullptr);
    const char* ClassName() const noexcept override { return "TfrmDHQB01F"; }

    std::string Caption = "frmDHQB01F";
    // Sales of the period per item; ":begin" and ":end" are text placeholders that the
    // batch replaces by quoted dates before the text becomes a query.
    TStringList s_QTY;
    // Stock per item; ":begin" and ":end" are real query parameters.
    TStringList k_QTY;
    // The label of the second memo (UTF-8 in the source, process code page at run time).
    std::string k_QTYLabel;

    // The lines as constants, for callers that need no holder.
    static const std::vector<std::string>& s_QTYLines();
    static const std::vector<std::string>& k_QTYLines();
    // The row sources of a template: the members of the union inside its outer
    // "( ... ) A", each as text with its markers and placeholders; empty when the template
    // has no such shape.
    static std::vector<std::string> UnionParts(const std::vector<std::string>& lines);
};
