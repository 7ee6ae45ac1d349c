// Variant: the value type of run parameters, conditions, automation calls and fields.
#include "platform/variant/Variant.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/AnsiText.h"
#include "platform/text/DateTime.h"
#include "platform/text/FloatText.h"

namespace {

constexpr const char* kIndexError = "Variant or safe array index out of bounds";

// Never returns, so a switch branch below can end in this call without a return value; the type
// names land in the message as given.
[[noreturn]] void CastError(const char* from, const char* to) {
    throw EVariantError(std::string("Could not convert variant of type (") + from + ") into type (" + to + ")");
}

[[noreturn]] void IndexError() { throw EVariantIndexError(kIndexError); }

[[noreturn]] void OverflowError() { throw EVariantOverflowError("Variant overflow"); }

// Half to even, as the floating-point unit rounds in the original conversions.
double RoundHalfEven(double x) {
    // std::round sends ties away from zero, so a tie is recomputed from half the value: 2.5 first
    // gives 3, then 2 * round(1.25) = 2, while 3.5 gives 2 * round(1.75) = 4.
    double r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}

// Rounds first and checks the range afterwards, so the rounded value decides: for 32 bits
// 2147483647.4 fits, but 2147483647.5 rounds up to 2147483648 and raises the overflow error. NaN
// and infinities raise it too. The check must come before the cast, because casting an
// out-of-range double to an integer is undefined.
template <typename Int>
Int DoubleToInt(double x) {
    if (!std::isfinite(x)) OverflowError();
    double r = RoundHalfEven(x);
    // The upper limit of int64 is not representable; compare against 2^63 exactly.
    if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
        r >= -static_cast<double>(std::numeric_limits<Int>::min()))
        OverflowError();
    return static_cast<Int>(r);
}

// Works on the scaled integer alone, so no floating-point digits creep in: -12500 splits into 1
// and 2500 and reads "-1.25". A whole amount gets no decimal point.
std::string CurrencyText(int64_t scaled) {
    bool negative = scaled < 0;
    // Through unsigned so that the most negative value does not overflow.
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    std::string r = (negative ? "-" : "") + std::to_string(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac) {
        std::string f = std::to_string(frac);
        // The leading zeros carry place value: 10050 leaves 50, which is padded to "0050" and
        // trimmed to "005", giving "1.005". The trimming loop stops because a non-zero fraction
        // has a non-zero digit.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        r += "." + f;
    }
    return r;
}

}  // namespace

// A null pointer is stored as well, and the value is then still of type Dispatch, not Empty.
Variant::Variant(std::shared_ptr<AutomationObject> obj) : v_(std::move(obj)) {}

Variant Variant::Null() {
    Variant v;
    v.v_ = NullTag{};
    return v;
}

Variant Variant::FromDate(double dateTime) {
    Variant v;
    v.v_ = DateTag{dateTime};
    return v;
}

Variant Variant::FromCurrency(double value) {
    Variant v;
    // Rounded half to even at the fourth decimal: 1.23456 becomes 12345.6 and is stored as 12346.
    // Amounts whose scaled value does not fit 64 bits raise the overflow error.
    v.v_ = CurrencyTag{DoubleToInt<int64_t>(value * 10000.0)};
    return v;
}

Variant Variant::CreateArray(int low, int high) {
    // Both bounds are inclusive, so high == low - 1 is the valid form of an array without
    // elements; only a lower high is refused.
    if (high < low - 1) throw EVariantError("Error creating variant or safe array");
    auto data = std::make_unique<ArrayData>();
    data->bounds = {{low, high}};
    data->items.resize(static_cast<size_t>(high - low + 1));
    Variant v;
    v.v_ = std::move(data);
    return v;
}

Variant Variant::CreateArray2(int low1, int high1, int low2, int high2) {
    if (high1 < low1 - 1 || high2 < low2 - 1) throw EVariantError("Error creating variant or safe array");
    auto data = std::make_unique<ArrayData>();
    data->bounds = {{low1, high1}, {low2, high2}};
    // Each extent is widened before multiplying, so the product is not computed in int. Bounds
    // 1..2 and 0..2 give 2 * 3 = 6 empty elements.
    data->items.resize(static_cast<size_t>(high1 - low1 + 1) * static_cast<size_t>(high2 - low2 + 1));
    Variant v;
    v.v_ = std::move(data);
    return v;
}

Variant Variant::ArrayOf(std::vector<Variant> values) {
    auto data = std::make_unique<ArrayData>();
    // The size must be read before the vector is moved from on the next line. An empty list gives
    // the bounds 0..-1, the same empty form CreateArray accepts.
    data->bounds = {{0, static_cast<int>(values.size()) - 1}};
    data->items = std::move(values);
    Variant v;
    v.v_ = std::move(data);
    return v;
}

namespace {
// Safe arrays are copied by value, everything else as it is held.
template <class Storage, class ArrayData>
Storage CopyOf(const Storage& from) {
    // Storage is private to Variant, so this free function receives it as a template parameter
    // instead of naming it.
    return std::visit(
        [](const auto& x) -> Storage {
            using T = std::decay_t<decltype(x)>;
            // Copying ArrayData copies each element through Variant's copy constructor, so nested
            // arrays are duplicated too, while automation objects inside them stay shared. The
            // dereference relies on an array value never holding a null pointer, which the move
            // operations maintain.
            if constexpr (std::is_same_v<T, std::unique_ptr<ArrayData>>) return Storage{std::make_unique<ArrayData>(*x)};
            else return Storage{x};
        },
        from);
}
}  // namespace

// A new value cannot be part of other, so it is built in place.
Variant::Variant(const Variant& other) : v_(CopyOf<Storage, ArrayData>(other.v_)) {}

Variant& Variant::operator=(const Variant& other) {
    if (this == &other) return *this;
    // Copied first in case other lives inside this array.
    Storage tmp = CopyOf<Storage, ArrayData>(other.v_);
    // Only a move is left here, so a copy that throws has left the old value untouched. This may
    // destroy other along with the old array; it must not be used afterwards.
    v_ = std::move(tmp);
    return *this;
}

// A moved-from Variant is empty, never an array without data.
Variant::Variant(Variant&& other) noexcept : v_(std::move(other.v_)) { other.v_ = std::monostate{}; }

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        // other may be an element of this array: take its value out before this array goes.
        Storage tmp = std::move(other.v_);
        // Has to happen before v_ is replaced: that assignment can destroy other, and a write to
        // it afterwards would hit freed memory.
        other.v_ = std::monostate{};
        v_ = std::move(tmp);
    }
    return *this;
}
Variant::~Variant() = default;

// The alternatives of Storage must stand in exactly the order of the VarType enumerators, since
// the index is cast directly. Adding or moving a kind means changing both lists together.
VarType Variant::Type() const noexcept { return static_cast<VarType>(v_.index()); }

// Date and Boolean are left out although they convert to numbers; equality depends on this, so a
// Date does not equal a Double of the same value.
bool Variant::IsNumeric() const noexcept {
    switch (Type()) {
        case VarType::Integer:
        case VarType::Int64:
        case VarType::Double:
        case VarType::Currency: return true;
        default: return false;
    }
}

const char* Variant::TypeName() const noexcept {
    switch (Type()) {
        case VarType::Empty: return "Empty";
        case VarType::Null: return "Null";
        case VarType::Integer: return "Integer";
        case VarType::Int64: return "Int64";
        case VarType::Double: return "Double";
        case VarType::Currency: return "Currency";
        case VarType::Date: return "Date";
        case VarType::Boolean: return "Boolean";
        case VarType::String: return "String";
        case VarType::Dispatch: return "Dispatch";
        case VarType::Array: return "Array";
    }
    return "Unknown";
}

std::string Variant::AsString() const {
    switch (Type()) {
        case VarType::Empty: return {};
        case VarType::Integer: return std::to_string(std::get<int32_t>(v_));
        case VarType::Int64: return std::to_string(std::get<int64_t>(v_));
        case VarType::Double: return text::FloatToStr(std::get<double>(v_));
        case VarType::Currency: return CurrencyText(std::get<CurrencyTag>(v_).scaled);
        case VarType::Date: return text::DateTimeToStr(std::get<DateTag>(v_).value);
        case VarType::Boolean: return std::get<bool>(v_) ? "True" : "False";
        case VarType::String: return std::get<std::string>(v_);
        // Null, Dispatch and Array end here.
        default: CastError(TypeName(), "String");
    }
}

int32_t Variant::AsInteger() const {
    switch (Type()) {
        case VarType::Integer: return std::get<int32_t>(v_);
        case VarType::String: {
            const std::string& s = std::get<std::string>(v_);
            // Whole-number parsing goes first; other text gets a second chance as a float and is
            // rounded, so "2.5" gives 2.
            if (auto i = text::TryStrToInt(s)) return *i;
            if (auto d = text::TryStrToFloat(s)) return DoubleToInt<int32_t>(*d);
            CastError("String", "Integer");
        }
        // Refused here and not left to AsInt64, whose error would name Int64 as the target type.
        case VarType::Null:
        case VarType::Dispatch:
        case VarType::Array: CastError(TypeName(), "Integer");
        default: {
            // The remaining kinds are converted and rounded in 64 bits, then narrowed with a
            // check, so an Int64 of 3000000000 raises the overflow error and is not cut off.
            int64_t v = AsInt64();
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) OverflowError();
            return static_cast<int32_t>(v);
        }
    }
}

int64_t Variant::AsInt64() const {
    switch (Type()) {
        case VarType::Empty: return 0;
        case VarType::Integer: return std::get<int32_t>(v_);
        case VarType::Int64: return std::get<int64_t>(v_);
        case VarType::Double: return DoubleToInt<int64_t>(std::get<double>(v_));
        case VarType::Currency: {
            int64_t s = std::get<CurrencyTag>(v_).scaled;
            // Half to even in integer arithmetic, without a detour through double. Division
            // truncates toward zero, so r has the sign of s: 25000 gives q = 2, r = 5000 and stays
            // 2; 35000 gives 3 and goes to 4; -35000 gives -3 and goes to -4.
            int64_t q = s / 10000, r = s % 10000;
            if (r > 5000 || (r == 5000 && (q & 1))) ++q;
            else if (r < -5000 || (r == -5000 && (q & 1))) --q;
            return q;
        }
        case VarType::Date: return DoubleToInt<int64_t>(std::get<DateTag>(v_).value);
        case VarType::Boolean: return std::get<bool>(v_) ? -1 : 0;
        case VarType::String: {
            const std::string& s = std::get<std::string>(v_);
            try {
                // Tried before the float route because a double cannot hold every whole number
                // beyond 2^53; large values would lose their last digits.
                return text::StrToInt64(s);
            } catch (const EConvertError&) {
                // Not a whole number: it may still read as a float, rounded below.
            }
            if (auto d = text::TryStrToFloat(s)) return DoubleToInt<int64_t>(*d);
            CastError("String", "Int64");
        }
        default: CastError(TypeName(), "Int64");
    }
}

double Variant::AsDouble() const {
    switch (Type()) {
        case VarType::Empty: return 0;
        case VarType::Integer: return std::get<int32_t>(v_);
        // Beyond 2^53 the result is the nearest double and may differ from the stored integer.
        case VarType::Int64: return static_cast<double>(std::get<int64_t>(v_));
        case VarType::Double: return std::get<double>(v_);
        case VarType::Currency: return static_cast<double>(std::get<CurrencyTag>(v_).scaled) / 10000.0;
        case VarType::Date: return std::get<DateTag>(v_).value;
        case VarType::Boolean: return std::get<bool>(v_) ? -1 : 0;
        case VarType::String:
            if (auto d = text::TryStrToFloat(std::get<std::string>(v_))) return *d;
            CastError("String", "Double");
        default: CastError(TypeName(), "Double");
    }
}

bool Variant::AsBoolean() const {
    switch (Type()) {
        case VarType::Empty: return false;
        case VarType::Boolean: return std::get<bool>(v_);
        case VarType::String: {
            const std::string& s = std::get<std::string>(v_);
            // Surrounding blanks are ignored for the words and for the number that is tried after
            // them.
            std::string t = text::Trim(s);
            if (text::SameText(t, "True")) return true;
            if (text::SameText(t, "False")) return false;
            if (auto d = text::TryStrToFloat(t)) return *d != 0;
            CastError("String", "Boolean");
        }
        case VarType::Integer:
        case VarType::Int64:
        case VarType::Double:
        case VarType::Currency:
        // No rounding takes place, so a Currency of 0.0001 is already true.
        case VarType::Date: return AsDouble() != 0;
        default: CastError(TypeName(), "Boolean");
    }
}

double Variant::AsDate() const {
    switch (Type()) {
        // Text goes to the date parser only and is not tried as a plain number of days, unlike the
        // numeric kinds below. Empty yields 0, which is midnight on 1899-12-30.
        case VarType::String: {
            const std::string& s = std::get<std::string>(v_);
            if (auto d = text::ParseDateTime(s)) return *d;
            CastError("String", "Date");
        }
        case VarType::Empty:
        case VarType::Integer:
        case VarType::Int64:
        case VarType::Double:
        case VarType::Currency:
        case VarType::Date:
        case VarType::Boolean: return AsDouble();
        default: CastError(TypeName(), "Date");
    }
}

std::shared_ptr<AutomationObject> Variant::AsObject() const {
    // The caller gets a further reference to the same object, not a copy; the pointer may be null
    // if a null one was stored.
    if (auto* p = std::get_if<std::shared_ptr<AutomationObject>>(&v_)) return *p;
    CastError(TypeName(), "Dispatch");
}

int Variant::DimCount() const noexcept {
    auto* arr = std::get_if<std::unique_ptr<ArrayData>>(&v_);
    return arr ? static_cast<int>((*arr)->bounds.size()) : 0;
}

int Variant::LowBound(int dim) const {
    // Dimensions count from 1. A value that is not an array has DimCount 0, so every dim is
    // refused here before std::get could fail on the wrong kind.
    if (dim < 1 || dim > DimCount()) IndexError();
    return std::get<std::unique_ptr<ArrayData>>(v_)->bounds[static_cast<size_t>(dim - 1)].first;
}

int Variant::HighBound(int dim) const {
    if (dim < 1 || dim > DimCount()) IndexError();
    return std::get<std::unique_ptr<ArrayData>>(v_)->bounds[static_cast<size_t>(dim - 1)].second;
}

// Casting const away is sound because the other overload changes nothing and the result is handed
// out as const again.
const Variant& Variant::At(int i) const { return const_cast<Variant*>(this)->At(i); }

// The reference points into the array's own storage, so a Redim or an assignment to this Variant
// can leave it dangling.
Variant& Variant::At(int i) {
    if (DimCount() != 1) IndexError();
    auto& data = *std::get<std::unique_ptr<ArrayData>>(v_);
    auto [low, high] = data.bounds[0];
    if (i < low || i > high) IndexError();
    return data.items[static_cast<size_t>(i - low)];
}

const Variant& Variant::At(int i, int j) const { return const_cast<Variant*>(this)->At(i, j); }

Variant& Variant::At(int i, int j) {
    if (DimCount() != 2) IndexError();
    auto& data = *std::get<std::unique_ptr<ArrayData>>(v_);
    auto [low1, high1] = data.bounds[0];
    auto [low2, high2] = data.bounds[1];
    if (i < low1 || i > high1 || j < low2 || j > high2) IndexError();
    size_t width = static_cast<size_t>(high2 - low2 + 1);
    // Row by row: with bounds 1..2 and 0..2 the width is 3, and At(2, 1) reads item 1 * 3 + 1 = 4.
    // Redim and CreateArray2 rely on the same layout.
    return data.items[static_cast<size_t>(i - low1) * width + static_cast<size_t>(j - low2)];
}

void Variant::Redim(int high) {
    if (DimCount() == 0) IndexError();
    auto& data = *std::get<std::unique_ptr<ArrayData>>(v_);
    auto& last = data.bounds.back();
    if (high < last.first - 1) throw EVariantError("Error creating variant or safe array");
    if (data.bounds.size() == 1) {
        // Resizing comes before the new bound is stored, so if allocation fails the bounds still
        // match the items. Added elements are empty, and those past the new end are dropped.
        data.items.resize(static_cast<size_t>(high - last.first + 1));
        last.second = high;
        return;
    }
    const auto& first = data.bounds[0];
    size_t rows = static_cast<size_t>(first.second - first.first + 1);
    size_t oldWidth = static_cast<size_t>(last.second - last.first + 1);
    size_t newWidth = static_cast<size_t>(high - last.first + 1);
    // A new width shifts every row but the first, so a plain resize would mix up the elements:
    // going from width 2 to 3, the start of the second row moves from item 2 to item 3. Cells not
    // filled below stay empty.
    std::vector<Variant> items(rows * newWidth);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < std::min(oldWidth, newWidth); ++c)
            items[r * newWidth + c] = std::move(data.items[r * oldWidth + c]);
    data.items = std::move(items);
    last.second = high;
}

bool Variant::operator==(const Variant& other) const {
    if (IsNumeric() && other.IsNumeric()) {
        // Two whole numbers are compared as int64, since as doubles 2^53 and 2^53 + 1 would look
        // equal. Once a Double or Currency takes part, both sides are compared as doubles, and a
        // NaN equals nothing.
        if (Type() != VarType::Double && other.Type() != VarType::Double && Type() != VarType::Currency &&
            other.Type() != VarType::Currency)
            return AsInt64() == other.AsInt64();
        return AsDouble() == other.AsDouble();
    }
    // Apart from numbers nothing is converted: Empty differs from Null, and True differs from the
    // Integer -1 it converts to.
    if (Type() != other.Type()) return false;
    switch (Type()) {
        case VarType::Empty:
        // Null equals Null here, unlike in SQL.
        case VarType::Null: return true;
        case VarType::Date: return std::get<DateTag>(v_).value == std::get<DateTag>(other.v_).value;
        case VarType::Boolean: return std::get<bool>(v_) == std::get<bool>(other.v_);
        // Case counts here, although AsBoolean ignores it.
        case VarType::String: return std::get<std::string>(v_) == std::get<std::string>(other.v_);
        case VarType::Dispatch:
            // Identity decides: two references match only when they point to the same object.
            return std::get<std::shared_ptr<AutomationObject>>(v_) ==
                   std::get<std::shared_ptr<AutomationObject>>(other.v_);
        case VarType::Array: {
            const auto& a = *std::get<std::unique_ptr<ArrayData>>(v_);
            const auto& b = *std::get<std::unique_ptr<ArrayData>>(other.v_);
            // Bounds count too, so the same three items under 0..2 and 1..3 are unequal. Elements
            // go through this operator again, so an Integer 1 matches a Double 1.0 inside arrays
            // as well.
            return a.bounds == b.bounds && a.items == b.items;
        }
        default: return false;
    }
}
