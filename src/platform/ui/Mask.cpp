#include "platform/ui/Mask.h"

#include <cctype>

namespace {
bool IsInputChar(char c) {
    switch (c) {
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#': return true;
        default: return false;
    }
}

bool Accepts(char kind, char c) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (kind) {
        case 'L': case 'l': return std::isalpha(u) != 0;
        case 'A': case 'a': return std::isalnum(u) != 0;
        case '0': case '9': return std::isdigit(u) != 0 || (kind == '9' && c == ' ');
        case '#': return std::isdigit(u) != 0 || c == '+' || c == '-' || c == ' ';
        default: return u >= 32;
    }
}
}  // namespace

void TCustomMaskEdit::Parse() {
    slots_.clear();
    saveLiterals_ = true;
    blank_ = '_';
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < mask_.size(); ++i) {
        if (mask_[i] == '\\' && i + 1 < mask_.size()) {
            fields.back() += mask_.substr(i, 2);
            ++i;
        } else if (mask_[i] == ';') {
            fields.emplace_back();
        } else {
            fields.back() += mask_[i];
        }
    }
    // Only the last two fields are settings; earlier ";" belong to the mask.
    std::string m = fields[0];
    if (fields.size() >= 2) {
        saveLiterals_ = fields[1] != "0";
        if (fields.size() >= 3 && !fields[2].empty()) blank_ = fields[2][0];
    }
    for (size_t i = 0; i < m.size(); ++i) {
        char c = m[i];
        if (c == '!' || c == '>' || c == '<') continue;
        if (c == '\\' && i + 1 < m.size()) {
            slots_.push_back({true, m[++i], 0});
        } else if (IsInputChar(c)) {
            slots_.push_back({false, ' ', c});
        } else {
            slots_.push_back({true, c, 0});
        }
    }
}

void TCustomMaskEdit::Sync() {
    text_ = Text();
    Invalidate();
    Change();
}

void TCustomMaskEdit::SetEditMask(std::string m) {
    std::string old = Text();
    mask_ = std::move(m);
    Parse();
    SetText(old);
}

std::string TCustomMaskEdit::EditText() const {
    if (!IsMasked()) return text_;
    std::string s;
    for (const Slot& sl : slots_) s += sl.Literal ? sl.Ch : (sl.Ch == ' ' ? blank_ : sl.Ch);
    return s;
}

void TCustomMaskEdit::SetEditText(const std::string& v) {
    if (!IsMasked()) {
        TCustomEdit::SetText(v);
        return;
    }
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].Literal) continue;
        char c = i < v.size() ? v[i] : ' ';
        slots_[i].Ch = (c == blank_ || !Accepts(slots_[i].Kind, c)) ? ' ' : c;
    }
    Sync();
}

std::string TCustomMaskEdit::Text() const {
    if (!IsMasked()) return text_;
    std::string s;
    for (const Slot& sl : slots_)
        if (!sl.Literal || saveLiterals_) s += sl.Ch;
    return s;
}

void TCustomMaskEdit::SetText(std::string v) {
    if (!IsMasked()) {
        TCustomEdit::SetText(std::move(v));
        return;
    }
    size_t j = 0;
    for (Slot& sl : slots_) {
        if (sl.Literal) {
            // Saved literals stand in the text at their places.
            if (saveLiterals_ && j < v.size()) ++j;
            continue;
        }
        char c = j < v.size() ? v[j++] : ' ';
        sl.Ch = Accepts(sl.Kind, c) ? c : ' ';
    }
    Sync();
}

std::string TCustomMaskEdit::DisplayText() const { return IsMasked() ? EditText() : TCustomEdit::DisplayText(); }

void TCustomMaskEdit::TextInput(const std::string& bytes) {
    if (!IsMasked()) TCustomEdit::TextInput(bytes);
}

void TCustomMaskEdit::KeyPress(char& key) {
    if (!IsMasked()) {
        TCustomEdit::KeyPress(key);
        return;
    }
    TWinControl::KeyPress(key);
    if (!key || ReadOnly()) return;
    if (key == '\b') {
        for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
            if (!it->Literal && it->Ch != ' ') {
                it->Ch = ' ';
                break;
            }
        Sync();
        return;
    }
    for (Slot& sl : slots_)
        if (!sl.Literal && sl.Ch == ' ') {
            if (Accepts(sl.Kind, key)) {
                sl.Ch = key;
                Sync();
            }
            return;
        }
}

void TCustomMaskEdit::PublishMaskProps(TPropList& p) {
    PublishEditProps(p);
    p.Str("EditMask", "TEditMask", [this] { return mask_; }, [this](const std::string& v) { SetEditMask(v); });
}

void TMaskEdit::PublishProperties(TPropList& p) {
    TCustomMaskEdit::PublishProperties(p);
    PublishMaskProps(p);
}
