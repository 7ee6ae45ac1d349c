#pragma once
// OLE-style Variant: the value type of run parameters, selection conditions, automation
// calls and database fields. Conversions follow the rules the system was written for:
// an empty value reads as "" (and 0), a null fails to read as text or number, numbers
// read as text by the float-to-text rule, booleans read "True"/"False".
// Arrays carry their bounds (1-D and 2-D) and are copied by value, like safe arrays;
// automation objects are shared (reference counted), like interface pointers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Exception.h"

class Variant;

// An automation object, called late-bound by method name. Arguments are passed by
// reference so that a method can hand values back through them.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    // Calls a method (or reads a property) by name; names compare without regard to case.
    // An unknown name raises EOleError (platform/automation) or an Exception.
    virtual Variant Invoke(std::string_view name, std::vector<Variant>& args) = 0;
    // The program identifier the object was created by ("" when unknown).
    virtual std::string ProgID() const { return {}; }
};

enum class VarType : uint8_t {
    Empty,     // varEmpty: unassigned
    Null,      // varNull: SQL-style null
    Integer,   // varInteger: signed 32 bit
    Int64,     // varInt64
    Double,    // varDouble: also single and extended values
    Currency,  // varCurrency: fixed point, 4 decimals
    Date,      // varDate: days since 1899-12-30, fraction = time of day
    Boolean,   // varBoolean
    String,    // varString: 8-bit text in the process code page
    Dispatch,  // varDispatch: an automation object
    Array,     // varArray | varVariant: array of variants with bounds
};

class Variant {
public:
    struct ArrayData;  // dimensions and elements

    Variant() = default;  // empty
    Variant(int v) : v_(static_cast<int32_t>(v)) {}
    Variant(int64_t v) : v_(v) {}
    // Other whole-number types of at least 32 bits (sizes, counts, unsigned values) would be
    // ambiguous between the constructors above; they are stored as Int64.
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                               !std::is_same_v<T, int> && !std::is_same_v<T, int64_t> &&
                                               (sizeof(T) >= 4),
                                           int> = 0>
    Variant(T v) : v_(static_cast<int64_t>(v)) {}
    Variant(double v) : v_(v) {}
    Variant(bool v) : v_(v) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(std::shared_ptr<AutomationObject> obj);

    static Variant Null();
    static Variant FromDate(double dateTime);
    static Variant FromCurrency(double value);  // rounded to 4 decimals
    // VarArrayCreate([low, high], varVariant): every element empty.
    static Variant CreateArray(int low, int high);
    // VarArrayCreate([low1, high1, low2, high2], varVariant).
    static Variant CreateArray2(int low1, int high1, int low2, int high2);
    // VarArrayOf: a 0-based 1-D array of the given values.
    static Variant ArrayOf(std::vector<Variant> values);

    Variant(const Variant&);
    Variant& operator=(const Variant&);
    Variant(Variant&&) noexcept;
    Variant& operator=(Variant&&) noexcept;
    ~Variant();

    VarType Type() const noexcept;
    bool IsEmpty() const noexcept { return Type() == VarType::Empty; }
    bool IsNull() const noexcept { return Type() == VarType::Null; }
    bool IsEmptyOrNull() const noexcept { return IsEmpty() || IsNull(); }
    bool IsArray() const noexcept { return Type() == VarType::Array; }
    bool IsNumeric() const noexcept;  // Integer, Int64, Double, Currency
    bool IsString() const noexcept { return Type() == VarType::String; }
    // The kind's name as in conversion error messages ("Empty", "Null", "Integer", "String", "Array"...).
    const char* TypeName() const noexcept;

    // Conversions. Failures raise EVariantError with the message
    // "Could not convert variant of type (<from>) into type (<to>)".
    std::string AsString() const;   // Empty -> ""; Null fails; Double by FloatToStr; Date by DateTimeToStr
    int32_t AsInteger() const;      // Empty -> 0; Double rounded (half to even); text parsed; True -> -1
    int64_t AsInt64() const;
    double AsDouble() const;        // Empty -> 0; text parsed with "." as decimal separator
    bool AsBoolean() const;         // numbers: non-zero; texts "True"/"False" (any case) or a number
    double AsDate() const;          // Date or number; text "YYYYMMDD" or a readable date-time
    std::shared_ptr<AutomationObject> AsObject() const;  // fails unless Dispatch

    // Array access. On a value that is not an array, or with an index outside the
    // bounds, these raise EVariantIndexError ("Variant or safe array index out of bounds").
    int DimCount() const noexcept;                 // 0 when not an array
    int LowBound(int dim = 1) const;
    int HighBound(int dim = 1) const;
    const Variant& At(int i) const;
    Variant& At(int i);
    const Variant& At(int i, int j) const;
    Variant& At(int i, int j);
    const Variant& operator[](int i) const { return At(i); }
    Variant& operator[](int i) { return At(i); }
    // VarArrayRedim: changes the high bound of the (last) dimension, keeping elements.
    void Redim(int high);

    // Equality as the system compares values: same kind and value; numbers of different
    // kinds compare by value; arrays element by element.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    struct NullTag {};
    struct CurrencyTag { int64_t scaled = 0; };  // value * 10000
    struct DateTag { double value = 0; };
    using Storage = std::variant<std::monostate, NullTag, int32_t, int64_t, double, CurrencyTag,
                                 DateTag, bool, std::string, std::shared_ptr<AutomationObject>,
                                 std::unique_ptr<ArrayData>>;
    Storage v_;
};

// Complete here, not in the source file: every unit that holds a Variant destroys one.
struct Variant::ArrayData {
    std::vector<std::pair<int, int>> bounds;  // (low, high) per dimension
    std::vector<Variant> items;               // the last index varies fastest
};
