// Variants: kinds, conversions, arrays and automation objects.
#include "platform/variant/Variant.h"

#include <gtest/gtest.h>

#include "platform/text/DateTime.h"
#include "support/ErrorOf.h"

namespace {

// Checks how a Variant built from one kind of value reads back as another, how failed conversions
// are reported, and how arrays and shared objects behave under indexing, copying and comparison.
// Tables pair a source value with its expected reading, and many failures are compared as a single
// string of error class and message. The automation object here answers Invoke with the number of
// arguments it received, so a test can see that its argument vector arrived. The tests share no
// state.
struct Counter : AutomationObject {
    Variant Invoke(std::string_view, std::vector<Variant>& args) override { return static_cast<int>(args.size()); }
};

}  // namespace

TEST(Variant, ReadsAsText) {
    struct Case { Variant v; const char* expected; };
    // Doubles are shown rounded, so 0.1 + 0.2 reads as 0.3, and with a bare exponent: 0.000005
    // gives 5E-6. Currency keeps four decimals, so 12.34567 reads as 12.3457. An empty variant
    // reads as empty text, whereas Null refuses the conversion.
    const Case cases[] = {
        {Variant(), ""},
        {Variant(42), "42"},
        {Variant(int64_t{-9000000000}), "-9000000000"},
        {Variant(0.000005), "5E-6"},
        {Variant(1e15), "1E15"},
        {Variant(0.1 + 0.2), "0.3"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("abc"), "abc"},
        {Variant::FromCurrency(12.34567), "12.3457"},
        {Variant::FromCurrency(-0.5), "-0.5"},
        {Variant::FromDate(text::EncodeDateTime({2024, 3, 15, 13, 45, 1, 0})), "2024/03/15 13:45:01"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.AsString(), c.expected) << c.v.TypeName();
}

TEST(Variant, ConversionFailuresNameBothKinds) {
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant::Null().AsString(); }),
              "EVariantError: Could not convert variant of type (Null) into type (String)");
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant::Null().AsInteger(); }),
              "EVariantError: Could not convert variant of type (Null) into type (Integer)");
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant("abc").AsDouble(); }),
              "EVariantError: Could not convert variant of type (String) into type (Double)");
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant("x").AsInteger(); }),
              "EVariantError: Could not convert variant of type (String) into type (Integer)");
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant::CreateArray(0, 1).AsString(); }),
              "EVariantError: Could not convert variant of type (Array) into type (String)");
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant(1).AsObject(); }),
              "EVariantError: Could not convert variant of type (Integer) into type (Dispatch)");
    // The text has the form of a date, but February has no 30th day, so it must fail instead of
    // rolling over into March.
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant("20240230").AsDate(); }),
              "EVariantError: Could not convert variant of type (String) into type (Date)");
}

TEST(Variant, ReadsAsInteger) {
    struct Case { Variant v; int32_t expected; };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Numeric text
    // rounds as well, so "7.5" gives 8, a leading $ marks hexadecimal, so "$10" gives 16, and true
    // reads as -1, not 1.
    const Case cases[] = {
        {Variant(), 0},           {Variant(2.5), 2},       {Variant(3.5), 4},        {Variant(-2.5), -2},
        {Variant(2.6), 3},        {Variant(-2.6), -3},     {Variant(true), -1},      {Variant(" 12 "), 12},
        {Variant("$10"), 16},     {Variant("7.5"), 8},     {Variant("1e3"), 1000},   {Variant(int64_t{5}), 5},
        {Variant::FromCurrency(2.5), 2},                   {Variant::FromCurrency(3.5), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.AsInteger(), c.expected) << c.v.AsString();
    // Each value lies above the 32-bit maximum, the first by exactly one, and must throw instead
    // of wrapping.
    for (const Variant& v : {Variant(2147483648.0), Variant(int64_t{1} << 40), Variant("3000000000"),
                             Variant(1e300)})
        EXPECT_THROW((void)v.AsInteger(), EVariantOverflowError) << v.AsString();
    // Range is judged after rounding: this double exceeds the 32-bit maximum, yet it rounds down
    // to it and is accepted.
    EXPECT_EQ(Variant(2147483647.4).AsInteger(), 2147483647);
    // The 64-bit limit is about 9.22e18, so 1e19 overflows while -9.2e18 below still fits.
    EXPECT_THROW((void)Variant(1e19).AsInt64(), EVariantOverflowError);
    EXPECT_EQ(Variant(-9.2e18).AsInt64(), int64_t{-9200000000000000000});
    // The C++ type of the argument selects the kind: size_t becomes Int64 even for a small value,
    // and a short widens to Integer.
    EXPECT_EQ(Variant(size_t{7}).Type(), VarType::Int64);
    EXPECT_EQ(Variant(3000000000u).AsInt64(), 3000000000);
    EXPECT_EQ(Variant(static_cast<short>(-3)).Type(), VarType::Integer);
}

TEST(Variant, ReadsAsDoubleBooleanAndDate) {
    EXPECT_DOUBLE_EQ(Variant(" -1.5e2 ").AsDouble(), -150);
    EXPECT_DOUBLE_EQ(Variant().AsDouble(), 0);
    EXPECT_DOUBLE_EQ(Variant::FromCurrency(1.23456).AsDouble(), 1.2346);
    EXPECT_TRUE(Variant("tRUE").AsBoolean());
    EXPECT_FALSE(Variant("False").AsBoolean());
    // Numeric text counts as true when it is not zero; words other than true and false, such as
    // "yes", are refused.
    EXPECT_TRUE(Variant("2").AsBoolean());
    EXPECT_FALSE(Variant(0.0).AsBoolean());
    EXPECT_THROW((void)Variant("yes").AsBoolean(), EVariantError);
    EXPECT_EQ(Variant("20240315").AsDate(), text::EncodeDate(2024, 3, 15));
    // Dates count in days, so noon adds 0.5.
    EXPECT_EQ(Variant("2024/03/15 12:00").AsDate(), text::EncodeDate(2024, 3, 15) + 0.5);
    EXPECT_EQ(Variant(45366).AsDate(), 45366);
}

TEST(Variant, ArraysHaveBoundsAndFailOutsideThem) {
    Variant a = Variant::CreateArray(1, 3);
    EXPECT_EQ(a.DimCount(), 1);
    EXPECT_EQ(a.LowBound(), 1);
    EXPECT_EQ(a.HighBound(), 3);
    EXPECT_TRUE(a[2].IsEmpty());
    a[3] = "x";
    EXPECT_EQ(a[3].AsString(), "x");
    const std::string bounds = "EVariantIndexError: Variant or safe array index out of bounds";
    EXPECT_EQ(ClassAndErrorOf([&] { (void)a[0]; }), bounds);
    EXPECT_EQ(ClassAndErrorOf([&] { (void)a[4]; }), bounds);
    // Using the wrong number of indices, asking for a second dimension that does not exist and
    // indexing something that is no array all give the same bounds error.
    EXPECT_EQ(ClassAndErrorOf([&] { (void)a.At(1, 1); }), bounds);
    EXPECT_EQ(ClassAndErrorOf([&] { (void)a.LowBound(2); }), bounds);
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant("abc")[0]; }), bounds);
    EXPECT_EQ(ClassAndErrorOf([] { (void)Variant().HighBound(); }), bounds);
    EXPECT_EQ(Variant(1).DimCount(), 0);

    Variant empty = Variant::ArrayOf({});
    EXPECT_EQ(empty.LowBound(), 0);
    // An empty array runs from 0 to -1, so a loop from low to high bound does nothing.
    EXPECT_EQ(empty.HighBound(), -1);
    EXPECT_THROW((void)Variant::CreateArray(2, 0), EVariantError);
}

TEST(Variant, TwoDimensionalArraysHaveBoundsAndRedimKeepsTheValues) {
    Variant t = Variant::CreateArray2(0, 3, 0, 5);
    EXPECT_EQ(t.DimCount(), 2);
    EXPECT_EQ(t.HighBound(1), 3);
    EXPECT_EQ(t.HighBound(2), 5);
    // Each cell holds row * 10 + column, so a value tells where it was written: cell (2, 4) holds
    // 24.
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 5; ++j) t.At(i, j) = i * 10 + j;
    EXPECT_EQ(t.At(2, 4).AsInteger(), 24);
    EXPECT_EQ(t.At(3, 5).AsInteger(), 35);
    EXPECT_THROW((void)t.At(4, 0), EVariantIndexError);
    EXPECT_THROW((void)t.At(0, 6), EVariantIndexError);
    EXPECT_THROW((void)t[0], EVariantIndexError);
    // Redim moves the upper bound of the last dimension only, here from 5 to 6. The old cells must
    // stay under their own indices, and the new column starts out Empty.
    t.Redim(6);
    EXPECT_EQ(t.At(2, 4).AsInteger(), 24);
    EXPECT_EQ(t.At(3, 5).AsInteger(), 35);
    EXPECT_TRUE(t.At(3, 6).IsEmpty());

    Variant a = Variant::ArrayOf({1, 2});
    a.Redim(3);
    EXPECT_EQ(a[1].AsInteger(), 2);
    EXPECT_TRUE(a[3].IsEmpty());
    a.Redim(0);
    EXPECT_EQ(a.HighBound(), 0);
    EXPECT_THROW((void)a[1], EVariantIndexError);
}

TEST(Variant, ArraysCopyByValueObjectsShare) {
    Variant inner = Variant::ArrayOf({"a", "b"});
    Variant outer = Variant::ArrayOf({inner, 5});
    Variant copy = outer;
    // Writes two levels deep: if the copy shared its nested array with the source, outer would
    // change too.
    copy[0][1] = "changed";
    EXPECT_EQ(outer[0][1].AsString(), "b");
    EXPECT_EQ(copy[0][1].AsString(), "changed");
    EXPECT_FALSE(copy == outer);
    copy[0][1] = "b";
    EXPECT_TRUE(copy == outer);

    // Assigning an element of an array to the array itself must not read freed memory.
    Variant self = Variant::ArrayOf({Variant::ArrayOf({7}), 1});
    self = self[0];
    EXPECT_EQ(self[0].AsInteger(), 7);
    Variant moved = Variant::ArrayOf({Variant::ArrayOf({8})});
    moved = std::move(moved[0]);
    EXPECT_EQ(moved[0].AsInteger(), 8);

    auto obj = std::make_shared<Counter>();
    Variant d(obj);
    Variant d2 = d;
    EXPECT_EQ(d2.AsObject().get(), obj.get());
    EXPECT_TRUE(d == d2);
    std::vector<Variant> args{1, 2};
    EXPECT_EQ(d.AsObject()->Invoke("Count", args).AsInteger(), 2);
}

TEST(Variant, EqualityComparesNumbersByValue) {
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant(int64_t{3}) == Variant(3));
    EXPECT_TRUE(Variant::FromCurrency(2.5) == Variant(2.5));
    EXPECT_FALSE(Variant(1) == Variant("1"));
    EXPECT_TRUE(Variant() == Variant());
    EXPECT_TRUE(Variant::Null() == Variant::Null());
    EXPECT_FALSE(Variant() == Variant::Null());
    // Both arrays hold two empty elements; only their bounds differ, and that is enough to make
    // them unequal.
    EXPECT_FALSE(Variant::CreateArray(0, 1) == Variant::CreateArray(1, 2));
    EXPECT_TRUE(Variant("a") != Variant("A"));
}
