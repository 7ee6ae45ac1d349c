#pragma once
// TStrings / TStringList: an ordered list of 8-bit texts with name=value access.
// Used for SQL texts of queries, settings lists, log lines and the items of controls.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStrings {
public:
    virtual ~TStrings() = default;

    int Count() const noexcept { return static_cast<int>(items_.size()); }
    // Index outside 0..Count-1 raises EListError "List index out of bounds (<i>)".
    const std::string& Strings(int i) const;
    void Put(int i, std::string s);
    const std::string& operator[](int i) const { return Strings(i); }
    int Add(std::string s);
    void Insert(int i, std::string s);
    void Delete(int i);
    void Clear();
    void Assign(const TStrings& other);
    void AddStrings(const TStrings& other);
    // First index of s (case-insensitive, ASCII letters folded, unless CaseSensitive); -1 when none.
    int IndexOf(std::string_view s) const;
    // Entries of the form name=value.
    std::string Names(int i) const;
    std::string ValueFromIndex(int i) const;
    std::string Values(std::string_view name) const;  // "" when absent
    void SetValue(std::string_view name, std::string value);
    int IndexOfName(std::string_view name) const;
    // All lines, each followed by LineBreak ("\n" by default; "\r\n" for texts that the
    // suite's other tools read). Setting splits at "\r\n", "\n" or "\r"; a list that knows
    // more about its texts (a query's SQL) may split more carefully.
    std::string Text() const;
    virtual void SetText(std::string_view text);
    std::string CommaText() const;
    const std::vector<std::string>& Items() const noexcept { return items_; }

    bool CaseSensitive = false;
    std::string LineBreak = "\n";
    // Called after every change (the SQL text of a query closes the query on change;
    // controls repaint).
    std::function<void()> OnChange;

protected:
    void Changed();
    std::vector<std::string> items_;
    int updateCount_ = 0;

public:
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> init);
};
