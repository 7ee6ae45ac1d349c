// String lists: order, name=value access, texts.
#include "platform/text/StringList.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"

TEST(StringList, ValuesAreReadAndSetByNameInAnyCase) {
    // The name ends at the first "=", so the value of PASSWORD is "x=y". An entry without "=" has
    // no name at all and cannot be found by one.
    TStringList l{"USER NAME=sa", "PASSWORD=x=y", "plain", "Empty="};
    EXPECT_EQ(l.Values("user name"), "sa");
    EXPECT_EQ(l.Values("PASSWORD"), "x=y");
    EXPECT_EQ(l.Values("plain"), "");
    EXPECT_EQ(l.IndexOfName("plain"), -1);
    EXPECT_EQ(l.IndexOfName("empty"), 3);
    EXPECT_EQ(l.Names(2), "");
    l.SetValue("user NAME", "dba");
    // The whole entry is rewritten, so it takes over the spelling of the name used in the call.
    EXPECT_EQ(l[0], "user NAME=dba");
    l.SetValue("DATABASE NAME", "DEMO");
    EXPECT_EQ(l[4], "DATABASE NAME=DEMO");
    // Setting an empty value deletes the entry, although an entry written as "Empty=" is a valid
    // one. The entries behind it move up, which is why "plain" sits at index 1.
    l.SetValue("PASSWORD", "");
    EXPECT_EQ(l.IndexOfName("PASSWORD"), -1);
    l.CaseSensitive = true;
    EXPECT_EQ(l.IndexOfName("user name"), -1);
    EXPECT_EQ(l.IndexOf("PLAIN"), -1);
    l.CaseSensitive = false;
    EXPECT_EQ(l.IndexOf("PLAIN"), 1);
}

TEST(StringList, TextSplitsAllLineBreaksAndJoinsWithLineBreak) {
    TStringList l;
    // A CR LF pair counts as one break, a lone CR or LF as one each, and two LFs in a row enclose
    // an empty line.
    l.SetText("a\r\nb\nc\rd\n\ne");
    EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    // A break at the end closes the last line and does not open an empty one.
    l.SetText("x\n");
    EXPECT_EQ(l.Count(), 1);
    l.SetText("");
    EXPECT_EQ(l.Count(), 0);
    l.SetText("1\n2");
    EXPECT_EQ(l.Text(), "1\n2\n");
    l.LineBreak = "\r\n";
    EXPECT_EQ(l.Text(), "1\r\n2\r\n");
    TStringList c{"a", "b c", "", "d\"e", "f,g"};
    // Items that are empty or hold a blank, comma or quote are quoted, and inner quotes are
    // doubled.
    EXPECT_EQ(c.CommaText(), "a,\"b c\",\"\",\"d\"\"e\",\"f,g\"");
}

TEST(StringList, OutOfRangeIndexRaisesListError) {
    TStringList l{"a"};
    // These are the nearest invalid indexes on either side of a list with one item.
    for (int i : {-1, 1}) {
        try {
            (void)l.Strings(i);
            FAIL() << i;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(i) + ")");
        }
        EXPECT_THROW(l.Put(i, "x"), EListError);
        EXPECT_THROW(l.Delete(i), EListError);
    }
    EXPECT_THROW(l.Insert(2, "x"), EListError);
    // Inserting accepts an index equal to the count, which appends.
    l.Insert(1, "b");
    l.Insert(0, "0");
    EXPECT_EQ(l.Items(), (std::vector<std::string>{"0", "a", "b"}));
}

TEST(StringList, OnChangeAfterEveryChangeAndOnceAfterAnUpdate) {
    TStringList l;
    int changes = 0;
    l.OnChange = [&] { ++changes; };
    l.Add("a");
    l.Put(0, "b");
    l.Insert(0, "c");
    l.Delete(0);
    l.SetText("x\ny");
    TStringList other{"o"};
    l.Assign(other);
    // A list added to itself must take only the items it had at the start, so one item becomes
    // two.
    l.AddStrings(l);
    EXPECT_EQ(l.Items(), (std::vector<std::string>{"o", "o"}));
    l.Clear();
    // One call each for Add, Put, Insert, Delete, SetText, Assign, AddStrings and Clear.
    EXPECT_EQ(changes, 8);
    l.Clear();  // nothing to clear, nothing changed
    EXPECT_EQ(changes, 8);
    l.BeginUpdate();
    l.Add("1");
    l.Add("2");
    EXPECT_EQ(changes, 8);
    l.EndUpdate();
    // The two additions inside the update are reported together when it ends.
    EXPECT_EQ(changes, 9);
}
