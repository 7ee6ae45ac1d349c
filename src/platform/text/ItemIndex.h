#pragma once
// A lookup by exact item code, filled once (a run's preparation, a service's tables) and
// then only read, by several threads at once: the first value given for each code counts. The codes lie in
// one block of text and the table is flat (open addressing on 32-bit slots), so that an
// index of a large company costs its codes and about 14 bytes per item besides its values,
// without an allocation per entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

template <class Value>
class TItemIndex {
public:
    // Adds code with value unless the code has a value already: false then, the first kept.
    bool Add(std::string_view code, Value value) {
        // Three quarters full at most: a lookup still probes a few slots on average, and a
        // large company's indexes take half the slots that half full would.
        if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
        uint32_t& slot = Slot(code);
        if (slot != 0) return false;
        entries_.push_back({static_cast<uint32_t>(codes_.size()), static_cast<uint32_t>(code.size()), std::move(value)});
        codes_.append(code);
        slot = static_cast<uint32_t>(entries_.size());
        return true;
    }
    // The value of code, added as Value() when the code has none yet (while filling).
    Value& Get(std::string_view code) {
        if (Value* v = FindMutable(code)) return *v;
        Add(code, Value());
        return entries_.back().value;
    }
    // The value of code, or nullptr.
    const Value* Find(std::string_view code) const { return const_cast<TItemIndex*>(this)->FindMutable(code); }
    void Clear() {
        codes_ = {};
        entries_ = {};
        slots_ = {};
    }
    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // The entries in the order they were added, as (code, value).
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const Entry& e : entries_) visit(std::string_view(codes_).substr(e.offset, e.length), e.value);
    }
    // Gives back what the filling left unused.
    void Shrink() {
        codes_.shrink_to_fit();
        entries_.shrink_to_fit();
    }

private:
    Value* FindMutable(std::string_view code) {
        if (slots_.empty()) return nullptr;
        const uint32_t slot = Slot(code);
        return slot == 0 ? nullptr : &entries_[slot - 1].value;
    }
    struct Entry {
        uint32_t offset;
        uint32_t length;
        Value value;
    };
    static uint64_t Hash(std::string_view s) noexcept {
        uint64_t h = 14695981039346656037ull;  // FNV-1a
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    // The slot that holds code, or the empty one where it would go.
    uint32_t& Slot(std::string_view code) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(code) & mask;; i = (i + 1) & mask) {
            uint32_t& slot = slots_[i];
            if (slot == 0) return slot;
            const Entry& e = entries_[slot - 1];
            if (std::string_view(codes_).substr(e.offset, e.length) == code) return slot;
        }
    }
    void Grow() {
        std::vector<uint32_t> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
        for (uint32_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            Slot(std::string_view(codes_).substr(e.offset, e.length)) = i + 1;
        }
    }

    std::string codes_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  // entry number + 1; 0 is empty; a power of two, at most 3/4 full
};
