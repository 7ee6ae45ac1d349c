// Selection conditions: their shapes, their packing and their predicates to the character.
#include "sqltext/Conditions.h"

#include <gtest/gtest.h>

namespace {

// The bounds stay Variants, so a case can leave one empty, Null or "" and still get a
// three-element array with the tag at index 0, from at 1 and to at 2.
Variant Range(Variant from, Variant to) { return Variant::ArrayOf({std::string(RangeTag), from, to}); }

// The vector is taken by value because the tag is inserted in front of the entries. An entry may
// itself be an array, and List({}) gives an array that holds the tag alone.
Variant List(std::vector<Variant> entries) {
    entries.insert(entries.begin(), Variant(std::string(ListTag)));
    return Variant::ArrayOf(std::move(entries));
}

// Both texts that AddCondition hands back through its reference parameters, so that one call can
// be checked for each of them.
struct Built {
    std::string where;
    std::string fragment;
};

// The fragment starts as "stale", so a case that expects "" also proves that AddCondition clears
// the caller's fragment when it has nothing to write. The where text is a copy, which leaves the
// caller's own string for comparison.
Built Add(std::string where, const char* field, const Variant& condition,
          TConditionMode mode = TConditionMode::Text) {
    Built b{std::move(where), "stale"};
    AddCondition(b.where, field, condition, mode, b.fragment);
    return b;
}

// The kind hangs on element 0 alone: a scalar, or an array whose first element is some other text,
// counts as untagged.
TEST(ConditionKind, TellsTheShapesApartByTheirTag) {
    EXPECT_EQ(ConditionKind(Variant()), TConditionKind::Untagged);
    EXPECT_EQ(ConditionKind(Variant::Null()), TConditionKind::Untagged);
    EXPECT_EQ(ConditionKind(Variant("A01")), TConditionKind::Untagged);
    EXPECT_EQ(ConditionKind(Variant::ArrayOf({"1", "5"})), TConditionKind::Untagged);
    EXPECT_EQ(ConditionKind(Variant::ArrayOf({"4", "5"})), TConditionKind::Untagged);  // the digit is not the tag
    EXPECT_EQ(ConditionKind(Range("a", "b")), TConditionKind::Range);
    EXPECT_EQ(ConditionKind(List({"a"})), TConditionKind::List);
    // The values the suite's callers compare with.
    EXPECT_EQ(static_cast<int>(TConditionKind::Untagged), -1);
    EXPECT_EQ(static_cast<int>(TConditionKind::Range), 0);
    EXPECT_EQ(static_cast<int>(TConditionKind::List), 1);
    // A Null in the tag's place cannot be read as text, and an array with bounds 1 to 2 has no
    // element 0 to read. The two failures carry different exception types.
    EXPECT_THROW(ConditionKind(Variant::ArrayOf({Variant::Null(), "x"})), EVariantError);
    EXPECT_THROW(ConditionKind(Variant::CreateArray(1, 2)), EVariantIndexError);
}

// What the host and the demo build is what the batches read: the tag byte, then the values.
TEST(RangeAndListConditions, ArePackedAsTheSelectionPanelPacksThem) {
    struct Case {
        const char* name;
        Variant built;
        std::vector<std::string> elements;
    } cases[] = {
        {"range", RangeCondition("A01", "A99"), {"\x04", "A01", "A99"}},
        {"open range", RangeCondition("", "Z"), {"\x04", "", "Z"}},
        {"list", ListCondition({"B", "A", "B"}), {"\x05", "B", "A", "B"}},
        {"empty list", ListCondition({}), {"\x05"}},
    };
    for (const Case& c : cases) {
        // The expectations below don't print the case, so the trace names it in a failure.
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.built.IsArray());
        ASSERT_EQ(c.built.DimCount(), 1);
        EXPECT_EQ(c.built.LowBound(), 0);
        // ASSERT rather than EXPECT, because the loop below indexes up to this bound. The empty
        // list has one element, the tag, and so a high bound of 0.
        ASSERT_EQ(c.built.HighBound(), static_cast<int>(c.elements.size()) - 1);
        for (size_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(c.built.At(static_cast<int>(i)).AsString(), c.elements[i]);
    }
    // The packed arrays also go through AddCondition, which ties the builders to the reader. The
    // two blanks after "Where" are one from the prefix and one that opens the range fragment; a
    // list fragment opens with none.
    EXPECT_EQ(Add("", "MB001", RangeCondition("A01", "A99")).where, "Where  (MB001 Between 'A01' and 'A99') ");
    EXPECT_EQ(Add("", "MB001", ListCondition({"X", "Y"})).where, "Where (MB001 IN ('X', 'Y'))");
}

// Every fragment to the character: callers glue them into SQL texts they also compare.
// Each of the four forms has a value with a quote, so that none of them can write a
// value unquoted or undoubled.
TEST(AddCondition, WritesTextBoundsAsQuotedLiteralsToTheCharacter) {
    const std::string W = "select * from T where 1=1 ";
    // A scalar is a lower bound, and an empty or Null bound leaves its side open. With only an
    // upper bound the fragment adds IS NULL, since in SQL a NULL compared with 'Z' is not true and
    // those rows would drop out. In a list, an array entry gives its first element, while empty,
    // Null and unreadable entries are passed over; if none is left, no fragment is written.
    struct Case {
        const char* name;
        std::string where;
        Variant condition;
        std::string fragment;
    } cases[] = {
        {"range", "", Range("A01", "A99"), " (MB001 Between 'A01' and 'A99') "},
        {"lower bound", W, Variant("A01"), " (MB001>= 'A01')"},
        {"range from only", W, Range("A01", Variant()), " (MB001>= 'A01')"},
        {"range to only", W, Range(Variant::Null(), "Z"), " (MB001<= 'Z' OR MB001 IS NULL )"},
        {"equal bounds", W, Range("A01", "A01"), " (MB001='A01') "},
        {"bounds differ in case", W, Range("a", "A"), " (MB001 Between 'a' and 'A') "},
        {"untagged pair", W, Variant::ArrayOf({"1", "5"}), " (MB001 Between '1' and '5') "},
        {"pair with from only", W, Variant::ArrayOf({"1"}), " (MB001>= '1')"},
        {"quote doubled", W, Range("O'Hara", "P"), " (MB001 Between 'O''Hara' and 'P') "},
        {"quote doubled in the to bound", W, Range("A", "O'Hara"), " (MB001 Between 'A' and 'O''Hara') "},
        {"lower bound quote doubled", W, Variant("O'Hara"), " (MB001>= 'O''Hara')"},
        {"range from only quote doubled", W, Range("O'Hara", ""), " (MB001>= 'O''Hara')"},
        {"range to only quote doubled", W, Range("", "O'Hara"), " (MB001<= 'O''Hara' OR MB001 IS NULL )"},
        {"equal bounds quote doubled", W, Range("O'Hara", "O'Hara"), " (MB001='O''Hara') "},
        {"a value that closes the literal", W, Variant("x') OR (1=1"), " (MB001>= 'x'') OR (1=1')"},
        {"blanks kept", W, Variant(" A "), " (MB001>= ' A ')"},
        {"number read as text", W, Variant(12.5), " (MB001>= '12.5')"},
        {"list", W, List({"A", Variant::ArrayOf({"B", "caption"}), "", Variant::Null()}), "(MB001 IN ('A', 'B'))"},
        {"list keeps duplicates", "", List({"B", "A", "B"}), "(MB001 IN ('B', 'A', 'B'))"},
        {"list quote doubled", W, List({"O'Hara"}), "(MB001 IN ('O''Hara'))"},
        {"list of unreadable entries", W, List({Variant::ArrayOf({Variant::Null()}), Variant::CreateArray(1, 1)}), ""},
        {"tag only list", W, List({}), ""},
        {"empty range", W, Range("", ""), ""},
        {"null range", W, Range(Variant::Null(), Variant::Null()), ""},
        {"range missing its bounds", W, Variant::ArrayOf({std::string(RangeTag)}), ""},
        {"empty", W, Variant(), ""},
        {"null", W, Variant::Null(), ""},
    };
    for (const Case& c : cases) {
        const Built b = Add(c.where, "MB001", c.condition);
        EXPECT_EQ(b.fragment, c.fragment) << c.name;
        std::string where = c.where;
        // An empty where text gets "Where " in front of the fragment, any other gets " and "
        // between. No fragment means that the where text must come back unchanged.
        if (!c.fragment.empty()) where = c.where.empty() ? "Where " + c.fragment : c.where + " and " + c.fragment;
        EXPECT_EQ(b.where, where) << c.name;
    }
    // Written out in full, so that a slip in the rule computed in the loop can't hide a wrong
    // text.
    EXPECT_EQ(Add("", "MB001", Range("A01", "A99")).where, "Where  (MB001 Between 'A01' and 'A99') ");
    EXPECT_EQ(Add(W, "MB001", Variant("A01")).where, "select * from T where 1=1  and  (MB001>= 'A01')");
}

// Trimming comes before the bounds are judged: "7" and " 7" become one equality, and a bound of
// blanks counts as open. A sign is kept as typed, so "\t+2\r\n" is written as +2.
TEST(AddCondition, WritesNumericBoundsTrimmedCheckedAndUnquoted) {
    struct Case {
        Variant condition;
        TConditionMode mode;
        std::string fragment;
    } cases[] = {
        {Range(" 5 ", "9"), TConditionMode::Number, " (QTY Between 5 and 9) "},
        {Range("-1.5", "\t+2\r\n"), TConditionMode::Number3, " (QTY Between -1.5 and +2) "},
        {Range("7", " 7"), TConditionMode::Number, " (QTY=7) "},
        {Variant(5), TConditionMode::Number, " (QTY>=5)"},
        {Variant(2.5), TConditionMode::Number3, " (QTY>=2.5)"},
        {Range("", "10"), TConditionMode::Number, " (QTY<=10 OR QTY IS NULL )"},
        {Range(" ", "\t"), TConditionMode::Number, ""},
        {Range("5", "9"), static_cast<TConditionMode>(4), ""},  // no mode of the three: nothing
    };
    for (const Case& c : cases) {
        const Built b = Add("", "QTY", c.condition, c.mode);
        EXPECT_EQ(b.fragment, c.fragment);
        EXPECT_EQ(b.where, c.fragment.empty() ? "" : "Where " + c.fragment);
    }

    // Anything but a decimal number would reach the SQL text unquoted.
    for (const char* bad : {"5;x", "1 or 1=1", "1e5", "1.2.3", "+", ".", "0x10", "5)"}) {
        // One where text serves all four calls, so the check after them catches a call that
        // appended something before it threw. The bad value stands in turn as the to bound, the
        // from bound, the only bound and a scalar.
        std::string where = "where 1=1 ";
        std::string fragment;
        EXPECT_THROW(AddCondition(where, "QTY", Range("1", bad), TConditionMode::Number, fragment), EConvertError)
            << bad;
        EXPECT_THROW(AddCondition(where, "QTY", Range(bad, "1"), TConditionMode::Number, fragment), EConvertError)
            << bad;
        EXPECT_THROW(AddCondition(where, "QTY", Range("", bad), TConditionMode::Number, fragment), EConvertError)
            << bad;
        EXPECT_THROW(AddCondition(where, "QTY", Variant(bad), TConditionMode::Number3, fragment), EConvertError)
            << bad;
        EXPECT_EQ(where, "where 1=1 ") << bad;
    }
}

// The tag is read before anything is appended, so the failure leaves the where text whole.
TEST(AddCondition, FailsOnAnUnreadableTagAndLeavesWhereAsItWas) {
    std::string where = "where 1=1 ";
    std::string fragment;
    EXPECT_THROW(AddCondition(where, "MB001", Variant::ArrayOf({Variant::Null(), "A"}), TConditionMode::Text, fragment), EVariantError);
    EXPECT_EQ(where, "where 1=1 ");
}

TEST(AddRangeAndAddListCondition, AppendToWhereWhenCalledDirectly) {
    std::string where;
    std::string fragment;
    // Called directly, the function doesn't look at the tag: "x" is skipped because the argument 1
    // says where the from bound stands, with the to bound right after it.
    AddRangeCondition(where, "F", Variant::ArrayOf({"x", "A", "B"}), TConditionMode::Text, 1, fragment);
    EXPECT_EQ(fragment, " (F Between 'A' and 'B') ");
    // A scalar is taken as a list of one entry.
    AddListCondition(where, "G", Variant("only"), fragment);
    EXPECT_EQ(fragment, "(G IN ('only'))");
    // The second call finds text in where and joins with " and ". The range fragment's closing
    // blank makes the gap before "and" two wide.
    EXPECT_EQ(where, "Where  (F Between 'A' and 'B')  and (G IN ('only'))");
}

class AConditionContainer : public ::testing::Test {
protected:
    // 0: tag-free scalar, 1: empty, 2: range, 3: list with an array entry; bounds 0..3.
    Variant container = Variant::ArrayOf(
        {Variant("20260101"), Variant(), Range("A01", "A99"), List({"X", Variant::ArrayOf({"Y", "caption"})})});
};

// A sub of -1 asks for the whole condition. Otherwise it counts elements with the tag at 0, so in
// a tagged condition it is held between 1 and the high bound. The last index matters only where
// the entry is itself an array: -1 gives that entry whole, other values are held within its
// bounds. A scalar ignores both.
TEST_F(AConditionContainer, GivesGetConditionWholeConditionsAndTheirPieces) {
    struct Case {
        uint16_t index;
        int sub;
        int subSub;
        Variant expected;
    } cases[] = {
        {0, -1, -1, Variant("20260101")},
        {0, 1, -1, Variant("20260101")},
        {1, -1, -1, Variant()},
        {1, 1, -1, Variant("")},
        {2, -1, -1, Range("A01", "A99")},
        {2, 0, -1, Variant("A01")},  // clamped to the from value
        {2, 1, 7, Variant("A01")},
        {2, 2, -1, Variant("A99")},
        {2, 9, -1, Variant("A99")},  // clamped to the high bound
        {3, 0, -1, Variant("X")},
        {3, 1, 0, Variant("X")},
        {3, 2, -1, Variant::ArrayOf({"Y", "caption"})},
        {3, 2, -4, Variant("Y")},
        {3, 2, 1, Variant("caption")},
        {3, 2, 9, Variant("caption")},
        {3, 9, 0, Variant("Y")},
    };
    // Case {3, 9, 0} takes both steps: 9 is held to 2, the array entry, and 0 then picks "Y" from
    // it.
    for (const Case& c : cases)
        EXPECT_EQ(GetCondition(container, c.index, c.sub, c.subSub), c.expected)
            << c.index << "," << c.sub << "," << c.subSub;
}

TEST_F(AConditionContainer, RefusesAGetConditionOutsideItsBounds) {
    // The container's own index is never clamped: its bounds are 0 to 3, so 4 and 5 both throw,
    // whether a whole condition or a piece is asked for.
    EXPECT_THROW(GetCondition(container, 5, -1, -1), EVariantIndexError);
    EXPECT_THROW(GetCondition(container, 4, 1, 1), EVariantIndexError);
    EXPECT_THROW(GetCondition(container, 2, -2, -1), EVariantIndexError);  // below -1: not clamped
    // Without a tag the values start at 0, so sub 1 is the second value, "5", where in a tagged
    // range it would be the from bound.
    const Variant pair = Variant::ArrayOf({Variant::ArrayOf({"1", "5"})});
    EXPECT_THROW(GetCondition(pair, 0, 2, -1), EVariantIndexError);        // a pair is never clamped
    EXPECT_EQ(GetCondition(pair, 0, 1, -1), Variant("5"));
}

}  // namespace
