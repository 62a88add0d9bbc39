/*
 * Checks the TOML reader and its two writers mainly by round trips: a tree is written, read again
 * and compared with the original. Exact output is compared where layout matters, such as key
 * order, quoting, headers and number forms. Failures are expected as returned values, on reading
 * as well as on writing, because a tree built in code can hold strings, dates or times that TOML
 * cannot. NaN is unequal to itself, so trees that contain one are compared by parts or by their
 * text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fs/toml.h"

namespace {

using quillon::fs::parse_toml;
using quillon::fs::TomlArray;
using quillon::fs::TomlDate;
using quillon::fs::TomlDateTime;
using quillon::fs::TomlKind;
using quillon::fs::TomlTable;
using quillon::fs::TomlTime;
using quillon::fs::TomlValue;
using quillon::fs::write_toml;

TEST(Toml, ReadsEveryKindAndWritesItBackUnchanged) {
    const auto parsed = parse_toml(R"(
# a comment that is not kept
text = "caf\u00e9 \"quoted\"\nline"
count = 7
whole_float = 1.0
ratio = 0.30000001192092896
on = true
day = 2024-02-29
noon = 12:00:00.5
local = 2024-02-29T08:30:00
stamp = 2024-02-29T08:30:00+05:30
utc = 2024-02-29T08:30:00Z
mixed = [1, "a", [2.5]]

[nested.inner]
empty = []

[[panes]]
tabs = ["/home"]
active = 0
)");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    const TomlTable& doc = *parsed;

    EXPECT_EQ(*doc.at("text").get_if<std::string>(), "caf\xC3\xA9 \"quoted\"\nline");
    EXPECT_EQ(doc.at("count").kind(), TomlKind::Integer);
    EXPECT_EQ(doc.at("whole_float").kind(), TomlKind::Float);  // 1.0 is not the integer 1
    // The literal is 0.3f spelled out as a double, so narrowing it must give back exactly that
    // float.
    EXPECT_EQ(static_cast<float>(*doc.at("ratio").get_if<double>()), 0.3f);
    EXPECT_EQ(*doc.at("day").get_if<TomlDate>(), (TomlDate{2024, 2, 29}));
    // The fraction is held in nanoseconds: .5 becomes 500000000.
    EXPECT_EQ(*doc.at("noon").get_if<TomlTime>(), (TomlTime{12, 0, 0, 500000000}));
    // No offset, as here, differs from an offset of zero, which "Z" gives below. "+05:30" is 5 *
    // 60 + 30 = 330 minutes.
    EXPECT_FALSE(doc.at("local").get_if<TomlDateTime>()->offset_minutes.has_value());
    EXPECT_EQ(doc.at("stamp").get_if<TomlDateTime>()->offset_minutes, 330);
    EXPECT_EQ(doc.at("utc").get_if<TomlDateTime>()->offset_minutes, 0);
    EXPECT_EQ(doc.at("mixed"), TomlValue(TomlArray{1, "a", TomlArray{2.5}}));
    EXPECT_EQ(doc.at("nested").get_if<TomlTable>()->at("inner"), TomlValue(TomlTable{{"empty", TomlArray{}}}));
    ASSERT_EQ(doc.at("panes").get_if<TomlArray>()->size(), 1u);

    const auto text = write_toml(doc);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(text->find("comment"), std::string::npos);
    // Trees are compared and not texts, since the writer drops the comment and is free to choose
    // its own layout and order.
    const auto again = parse_toml(*text);
    ASSERT_TRUE(again.has_value()) << again.error().message << "\n" << *text;
    EXPECT_EQ(*again, doc) << *text;
}

TEST(Toml, WritesKeysInByteOrder) {
    const TomlTable table{{"b", 1}, {"a", 2}, {"B", 3}, {"\xC3\xA9", 4}};
    const auto text = write_toml(table);
    ASSERT_TRUE(text.has_value());
    // Finds a key by the " =" after it. The last key is looked up by its bytes alone, because a
    // key outside ASCII has to be quoted and a quote then stands before the equals sign.
    const auto at = [&](std::string_view key) { return text->find(std::string(key) + " ="); };
    // By byte value B is 42, a is 61, b is 62 and "é" begins with C3 (all in hex), so capitals
    // come before small letters.
    EXPECT_LT(at("B"), at("a"));
    EXPECT_LT(at("a"), at("b"));
    EXPECT_LT(at("b"), text->find("\xC3\xA9"));
}

// The reason must help to find the place: a line number when reading, the dotted path of the key
// when writing. In the list of texts below, the date is split into two literals because a hex
// escape would otherwise swallow the digits "07" that follow it.
TEST(Toml, FailuresAreValuesWithTheReason) {
    const auto bad = parse_toml("a = 1\nb = = 2\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message.find("line 2"), std::string::npos) << bad.error().message;

    EXPECT_FALSE(parse_toml("a = 1\na = 2\n").has_value());  // a key twice
    EXPECT_FALSE(parse_toml("a = \"\xFF\"\n").has_value());  // not UTF-8
    EXPECT_TRUE(parse_toml("").has_value());                 // an empty document is an empty table
    EXPECT_FALSE(parse_toml("[& x]\n").has_value());         // a header no key can start
    EXPECT_FALSE(parse_toml("[[& x]]\n").has_value());
    // A letter that is no space where a space may stand (the sanitizer build checks
    // that the reader's test for Unicode spaces stays defined on it).
    for (const char* text : {"a = 1\xC3\xA9\n",
                             "when = 1979-05-2\xC9\xAF"
                             "07\n",
                             "a = 1\xEF\xB9\x90\n"})
        EXPECT_FALSE(parse_toml(text).has_value()) << text;

    const auto bad_string = write_toml(TomlTable{{"outer", TomlTable{{"name", std::string("\xFF")}}}});
    ASSERT_FALSE(bad_string.has_value());
    EXPECT_NE(bad_string.error().message.find("outer.name"), std::string::npos) << bad_string.error().message;
    EXPECT_FALSE(write_toml(TomlTable{{"\xFE", 1}}).has_value());
}

TEST(Toml, StringsWithLineBreaksAndQuotesSurviveAWrite) {
    for (const std::string text :
         {"\nstarts with a line break", "x\ny'''z", "x\ny''", "x\ny'", "it's", "C:\\dir\\", "say \"\"\"hi\"\"\"\n",
          "tab\there", "\r\n", "a\tb", "\tkey", "del\x7F", "[x]", "a.b", "", "=", "#"}) {
        // Puts each text in three places: as a value, at the end of a key and as a whole key. Even
        // the empty text must work as a key, which TOML allows in quotes.
        const TomlTable table{{"s", text}, {"key " + text, 1}, {text, 2}};
        const auto written = write_toml(table);
        ASSERT_TRUE(written.has_value()) << text;
        const auto back = parse_toml(*written);
        ASSERT_TRUE(back.has_value()) << *written << back.error().message;
        // Whichever quoting the writer picks, the text must come back byte for byte, including
        // "\r\n" and a line break at the very start.
        EXPECT_EQ(*back, table) << *written;
    }
    // A string that needs no escape keeps its single quotes; one that does is escaped.
    EXPECT_EQ(write_toml(TomlTable{{"p", "/home/a \"b\""}, {"q", "it's"}}).value_or(""),
              "p = '/home/a \"b\"'\nq = \"it's\"\n");
}

// Every kind of value inside arrays, at the top level and in inline tables, in both
// layouts: what is written reads back as the same tree, floats to the last bit.
TEST(Toml, ArraysOfEveryKindReadBackEqual) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The lowest integer is an edge case for reading: its digits without the sign,
    // 9223372036854775808, do not fit a signed 64-bit number.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // Values that careless formatting would change: 0.09999999999999999 rounded to 15 digits
    // becomes 0.1, and -0.0 can lose its sign. NaN must stay last, because the comparison of bits
    // below leaves out the last element.
    const TomlArray floats{0.1,
                           0.09999999999999999,
                           -0.001,
                           1e-300,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(),
                           1e16,
                           123456789.0,
                           0.30000001192092896,
                           -0.0,
                           0.0,
                           inf,
                           -inf,
                           nan};
    // The time with 120 nanoseconds needs its leading zeros, .00000012 and not .12, and -90
    // minutes must be written as -01:30. "inline" mixes tables with a number, so it cannot be
    // written as `[[inline]]` sections.
    const TomlTable table{
        {"is", TomlArray{2, 0.1, true}},
        {"floats", floats},
        {"integers", TomlArray{lowest, std::numeric_limits<std::int64_t>::max(), -1, 0}},
        {"nested", TomlArray{TomlArray{}, TomlArray{TomlArray{0.05, lowest}}, TomlArray{"a", inf}}},
        {"inline", TomlArray{TomlTable{{"f", 0.001}, {"n", nan}, {"list", TomlArray{-inf, lowest}}}, TomlTable{}, 3}},
        {"tables", TomlArray{TomlTable{{"small", TomlArray{1e-5}}, {"sub", TomlTable{{"x", TomlArray{nan}}}}}}},
        {"when", TomlArray{TomlDate{2024, 2, 29}, TomlTime{23, 59, 59, 120},
                           TomlDateTime{{1979, 5, 27}, {7, 32, 0, 999999999}, -90}}},
        {"one", TomlTable{{"f", -1e-7}}},
    };
    // Compares bits because -0.0 == 0.0 holds, so `==` would miss a lost sign.
    const auto bits = [](const TomlValue& v) { return std::bit_cast<std::uint64_t>(*v.get_if<double>()); };
    for (const bool ordered : {false, true}) {
        const auto text = ordered ? quillon::fs::write_toml_ordered(table, {}) : write_toml(table);
        ASSERT_TRUE(text.has_value()) << text.error().message;
        const auto back = parse_toml(*text);
        ASSERT_TRUE(back.has_value()) << back.error().message << "\n" << *text;
        // Written again, the tree gives the same text (a NaN never equals itself).
        EXPECT_EQ((ordered ? quillon::fs::write_toml_ordered(*back, {}) : write_toml(*back)).value_or(""), *text);
        const TomlArray& floats_back = *back->at("floats").get_if<TomlArray>();
        ASSERT_EQ(floats_back.size(), floats.size()) << *text;
        for (std::size_t i = 0; i + 1 < floats.size(); ++i) EXPECT_EQ(bits(floats_back[i]), bits(floats[i])) << i;
        EXPECT_TRUE(std::isnan(*floats_back.back().get_if<double>()));
        // These four hold no NaN and so can be compared as trees; "inline" and "tables" are
        // covered by the text comparison above.
        for (const char* key : {"is", "integers", "nested", "when"}) EXPECT_EQ(back->at(key), table.at(key)) << key;
        EXPECT_NE(text->find("[-inf, -9223372036854775808]"), std::string::npos) << *text;
    }
    // 100.0 keeps its ".0" and would otherwise read back as an integer.
    EXPECT_EQ(write_toml(TomlTable{{"f", TomlArray{1e16, 2.5e-8, -0.0, 100.0}}}).value_or(""),
              "f = [1e+16, 2.5e-08, -0.0, 100.0]\n");
}

// A table holding only tables gets no header of its own, so a long chain of them (what
// one dotted key of many parts reads as) writes one header, not one per level.
TEST(Toml, ATableOfOnlySectionsHasNoHeader) {
    TomlValue chain = TomlTable{{"v", 1}};
    std::string name;
    // Wraps the table from inside out, 400 levels deep, while `name` grows to the matching 400
    // parts joined by dots.
    for (int depth = 0; depth < 400; ++depth) {
        chain = TomlTable{{"k", chain}};
        name += depth == 0 ? "k" : ".k";
    }
    // In the second case "a" holds nothing but sections and gets no header, while the empty "b"
    // needs one or it would vanish. In the third, "n" is a plain value and so "a" must have its
    // header, written before that of "a.b".
    const TomlTable cases[] = {
        *chain.get_if<TomlTable>(),
        TomlTable{{"a", TomlTable{{"b", TomlTable{}}, {"c", TomlArray{TomlTable{{"x", 1}}}}}}},
        TomlTable{{"a", TomlTable{{"b", TomlTable{}}, {"n", 2}}}, {"e", TomlTable{}}},
    };
    const std::string expected[] = {
        "[" + name + "]\nv = 1\n",
        "[a.b]\n\n[[a.c]]\nx = 1\n",
        "[a]\nn = 2\n\n[a.b]\n\n[e]\n",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto text = write_toml(cases[i]);
        ASSERT_TRUE(text.has_value()) << text.error().message;
        EXPECT_EQ(*text, expected[i]);
        // If reading fails, the empty table put in its place differs from each case, so the check
        // still fails.
        EXPECT_EQ(parse_toml(*text).value_or(TomlTable{}), cases[i]) << *text;
    }
}

// Each value is just out of range: 2023 is no leap year, a year has four digits, hours end at 23,
// a second has fewer than 1000000000 extra nanoseconds, and an offset of 24 * 60 minutes would
// need the hour 24.
TEST(Toml, ADateOrTimeTomlCannotHoldIsRefused) {
    for (const TomlValue& value :
         {TomlValue(TomlDate{2023, 2, 29}), TomlValue(TomlDate{10000, 1, 1}), TomlValue(TomlTime{24, 0, 0, 0}),
          TomlValue(TomlTime{1, 2, 3, 1000000000}), TomlValue(TomlDateTime{{2024, 1, 1}, {0, 0, 0, 0}, 24 * 60})}) {
        const auto text = write_toml(TomlTable{{"when", TomlArray{value}}});
        // The text after `<<` is evaluated when the check fails, which is when `text` does hold a
        // value.
        EXPECT_FALSE(text.has_value()) << *text;
    }
}

// Covers infinity and NaN as plain values of keys, next to the arrays tested above.
TEST(Toml, NonFiniteFloatsSurviveAWrite) {
    const auto text = write_toml(TomlTable{{"big", HUGE_VAL}, {"none", std::nan("")}});
    ASSERT_TRUE(text.has_value());
    const auto back = parse_toml(*text);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_TRUE(std::isinf(*back->at("big").get_if<double>()));
    EXPECT_TRUE(std::isnan(*back->at("none").get_if<double>()));
}

}  // namespace

TEST(TomlOrdered, ListedKeysFirstThenByteOrderSectionsLast) {
    // "name" is absent from the outer table, which does no harm, but it orders the nested ones:
    // "name" comes before "k" and before "a" there.
    const std::string_view order[] = {"z", "list", "tables", "empty", "name", "a"};
    const TomlTable table{
        {"a", 1},
        {"b", "x \"q\"\n\x01 \xC3\xA9"},
        {"z", true},
        {"list", TomlArray{"/p", "/q"}},
        {"empty", TomlArray{}},
        {"mixed", TomlArray{1, TomlTable{{"k", 2}, {"name", "n"}}}},
        {"my key", 2.5},
        {"sub", TomlTable{{"a", 3}, {"deep", TomlTable{{"d", 4}}}}},
        {"tables", TomlArray{TomlTable{{"a", 1}, {"name", "one"}}, TomlTable{{"name", "two"}}}},
    };
    // Plain values come first: z, list, empty and a as listed, then b, mixed and "my key" by
    // bytes. Sections follow, with "tables" before "sub" because it is listed, although both stand
    // after keys that are not. "mixed" holds a number as well as a table, so it stays on one line
    // as a plain value.
    const auto text = quillon::fs::write_toml_ordered(table, order);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text,
              "z = true\n"
              "list = [\"/p\", \"/q\"]\n"
              "empty = []\n"
              "a = 1\n"
              "b = \"x \\\"q\\\"\\n\\u0001 \xC3\xA9\"\n"
              "mixed = [1, { name = \"n\", k = 2 }]\n"
              "\"my key\" = 2.5\n"
              "\n[[tables]]\nname = \"one\"\na = 1\n"
              "\n[[tables]]\nname = \"two\"\n"
              "\n[sub]\na = 3\n"
              "\n[sub.deep]\nd = 4\n");
    const auto back = parse_toml(*text);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, table);

    // Text that is not UTF-8 is refused by this writer too, inside an array as well as in a key.
    EXPECT_FALSE(quillon::fs::write_toml_ordered(TomlTable{{"k", TomlArray{std::string("\xFF")}}}, order));
    EXPECT_FALSE(quillon::fs::write_toml_ordered(TomlTable{{"\xFE", 1}}, order));
}
