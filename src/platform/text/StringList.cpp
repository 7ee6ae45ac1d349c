// TStrings and TStringList: ordered 8-bit texts with name=value access.
#include "platform/text/StringList.h"

#include "platform/core/Exception.h"
#include "platform/text/AnsiText.h"

namespace {
[[noreturn]] void IndexError(int i) { throw EListError("List index out of bounds (" + std::to_string(i) + ")"); }

// The view returned points into s and lives only as long as s does. The first '=' splits, so
// "a=b=c" gives "a". "plain" and "=x" both give an empty name, so a caller that must tell them
// apart looks for '=' itself, as IndexOfName does.
std::string_view NamePart(std::string_view s) {
    auto eq = s.find('=');
    return eq == std::string_view::npos ? std::string_view{} : s.substr(0, eq);
}
}  // namespace

const std::string& TStrings::Strings(int i) const {
    if (i < 0 || i >= Count()) IndexError(i);
    return items_[static_cast<size_t>(i)];
}

void TStrings::Put(int i, std::string s) {
    if (i < 0 || i >= Count()) IndexError(i);
    items_[static_cast<size_t>(i)] = std::move(s);
    Changed();
}

int TStrings::Add(std::string s) {
    items_.push_back(std::move(s));
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int i, std::string s) {
    // Count() itself is allowed here, unlike in Put and Delete, and appends.
    if (i < 0 || i > Count()) IndexError(i);
    items_.insert(items_.begin() + i, std::move(s));
    Changed();
}

void TStrings::Delete(int i) {
    if (i < 0 || i >= Count()) IndexError(i);
    items_.erase(items_.begin() + i);
    Changed();
}

void TStrings::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

void TStrings::Assign(const TStrings& other) {
    if (&other == this) return;
    items_ = other.items_;
    Changed();
}

void TStrings::AddStrings(const TStrings& other) {
    if (other.items_.empty()) return;
    std::vector<std::string> copy = other.items_;  // other may be this list
    items_.insert(items_.end(), copy.begin(), copy.end());
    Changed();
}

int TStrings::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& item = items_[static_cast<size_t>(i)];
        if (CaseSensitive ? item == s : text::SameText(item, s)) return i;
    }
    return -1;
}

std::string TStrings::Names(int i) const { return std::string(NamePart(Strings(i))); }

std::string TStrings::ValueFromIndex(int i) const {
    const std::string& s = Strings(i);
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string{} : s.substr(eq + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& item = items_[static_cast<size_t>(i)];
        // Without this test an entry with no '=' would match a search for the empty name.
        if (item.find('=') == std::string::npos) continue;
        std::string_view n = NamePart(item);
        if (CaseSensitive ? n == name : text::SameText(n, name)) return i;
    }
    return -1;
}

std::string TStrings::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string{} : ValueFromIndex(i);
}

// Only the first entry of that name is replaced, and it takes the caller's spelling: setting
// "Lang" to "en" over "lang=de" leaves "Lang=en" in the same place. An empty value for an absent
// name changes nothing and OnChange stays silent.
void TStrings::SetValue(std::string_view name, std::string value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        // An empty value removes the entry: "Name=" is no entry of a list of values.
        if (i >= 0) Delete(i);
        return;
    }
    std::string entry = std::string(name) + "=" + value;
    if (i >= 0) Put(i, std::move(entry));
    else Add(std::move(entry));
}

std::string TStrings::Text() const {
    std::string r;
    for (const std::string& s : items_) {
        r += s;
        r += LineBreak;
    }
    return r;
}

// "a\r\n\nb" gives "a", "" and "b": the pair counts as one break, the second '\n' ends an empty
// line. A break at the very end adds no further item, so "a\n" is one item and what Text() wrote
// reads back the same, unless an item holds a break itself.
void TStrings::SetText(std::string_view text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
        lines.emplace_back(text.substr(i, j - i));
        if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
        i = j + 1;
    }
    // The old items are replaced only now, so text may be a view into one of them.
    items_ = std::move(lines);
    Changed();
}

// The items a, b c and d"e give a,"b c","d""e". An empty item is written as "", which keeps a list
// of one empty item apart from an empty list.
std::string TStrings::CommaText() const {
    std::string r;
    for (size_t k = 0; k < items_.size(); ++k) {
        if (k) r += ',';
        const std::string& s = items_[k];
        bool quote = s.empty();
        // The cast keeps bytes above 127 from counting as negative, and so as control characters
        // that need quotes.
        for (char c : s)
            if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') quote = true;
        if (!quote) {
            r += s;
            continue;
        }
        r += '"';
        for (char c : s) {
            if (c == '"') r += '"';
            r += c;
        }
        r += '"';
    }
    return r;
}

void TStrings::Changed() {
    if (updateCount_ == 0 && OnChange) OnChange();
}

// The outermost call notifies once, even if nothing changed in between. A call without its
// BeginUpdate is ignored, so the count cannot go below zero.
void TStrings::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

TStringList::TStringList(std::initializer_list<std::string> init) { items_.assign(init.begin(), init.end()); }
