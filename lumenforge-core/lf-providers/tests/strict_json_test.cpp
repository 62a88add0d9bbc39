/*
 * Feeds literal texts to a JSON reader, writer and set of decoders, and compares the values, the
 * exact output or the wording of the refusal. Text first goes through read_strict_json into a
 * JsonValue, which the decode functions then take apart, so a decoder test needs text that the
 * reader accepts. read_strict_json_tree gets many of the same texts and has to refuse them for the
 * same reasons. A refusal carries a reason and a path: the path stays empty for bad text, and the
 * decoders fill it in when a field or list element fails.
 */
#include "lumenforge-core/lf-providers/strict_json.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/strict_json_tree.h"

namespace lumenforge::providers {
namespace {

using Kind = JsonValue::Kind;

// Builds one array inside another, so nested(2) is `[[]]` and the count equals the depth. Zero
// gives the empty text, which the reader refuses.
std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// The kind of a number follows from how it is written, not from its value: 1 is Unsigned, while
// 1.0 and 1e2 are Float although both are whole. 18446744073709551615 is the largest 64-bit
// unsigned integer, and the next one up becomes Float instead of an error.
TEST(StrictJsonRead, KeepsMemberOrderAndTheFormOfEachNumber) {
    auto value = read_strict_json(
        R"({"z":1,"a":-2,"m":1.0,"e":1e2,"n":-0,"max":18446744073709551615,"over":18446744073709551616,)"
        R"("s":"\u00e9\n","t":true,"x":null,"l":[[],{}]}   )");
    ASSERT_TRUE(value) << value.error().message();
    // This refers into value, so value must outlive it. The assertion above proves that the text
    // was read, not that it is an object; the dereference relies on the literal for that.
    const auto& members = *value->get_if<JsonValue::Object>();
    std::vector<std::string> keys;
    for (const auto& m : members) keys.push_back(m.key);
    // The vector compares element by element, so sorted keys or a lost member would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "e", "n", "max", "over", "s", "t", "x", "l"}));

    EXPECT_EQ(value->find("z")->kind(), Kind::Unsigned);
    EXPECT_EQ(*value->find("a")->get_if<std::int64_t>(), -2);
    EXPECT_EQ(value->find("m")->kind(), Kind::Float);
    EXPECT_EQ(value->find("e")->kind(), Kind::Float);
    EXPECT_EQ(value->find("n")->kind(), Kind::Float) << "-0 is no negative integer";
    EXPECT_EQ(*value->find("max")->get_if<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(value->find("over")->kind(), Kind::Float);
    EXPECT_EQ(*value->find("s")->get_if<std::string>(), "\xc3\xa9\n");
    EXPECT_EQ(value->find("t")->kind(), Kind::Boolean);
    EXPECT_TRUE(value->find("x")->is_null());
    // An absent key gives a null pointer, whereas `x` above is present and holds a JSON null.
    // Callers can tell the two apart.
    EXPECT_EQ(value->find("missing"), nullptr);
}

// The members are built from plain C++ literals, an int 3 among them, and must equal what the
// reader makes of the same numbers in text. Without that, values from code and from text could not
// be compared.
TEST(StrictJsonRead, GivesTheTreeAValueBuiltInCodeWouldHave) {
    JsonValue::Object members;
    members.push_back({"n", 3});
    members.push_back({"m", -3});
    members.push_back({"s", "x"});
    members.push_back({"l", JsonValue::Array{nullptr, true, 0.5}});
    EXPECT_EQ(*read_strict_json(R"({"n":3,"m":-3,"s":"x","l":[null,true,0.5]})"), JsonValue(std::move(members)));
}

// The limit is tested from both sides: 127 brackets pass and 128 are refused. The refusal names
// the depth, although the brackets of that text are balanced.
TEST(StrictJsonRead, NestingStopsAt127Levels) {
    EXPECT_TRUE(read_strict_json(nested(127)));
    auto deep = read_strict_json(nested(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().reason, "nesting deeper than 127 levels");
    // A very deep text is refused without the parser or the tree recursing through it.
    EXPECT_FALSE(read_strict_json(std::string(1'000'000, '[')));
}

TEST(StrictJsonRead, RefusesWhatStandardStrictJsonDoesNotAllow) {
    struct Case {
        const char* text;
        const char* reason;  // a prefix of the refusal
    };
    const Case cases[] = {
        {R"({"a":1,"a":2})", "duplicate field `a`"},
        {R"({"a":{"b":[{"c":1,"d":2,"c":3}]}})", "duplicate field `c`"},
        {R"({"a":1} x)", "trailing characters at line 1, column 9"},
        {"{\"a\":1}\n\n  }", "trailing characters at line 3, column 3"},
        {R"({}{})", "trailing characters"},
        {R"({"a":1,})", "syntax error"},
        {R"([1,2,])", "syntax error"},
        {R"({'a':1})", "syntax error"},
        {"{\"a\":1} // note", "trailing characters"},
        {"/* note */ {}", "syntax error"},
        {"", "syntax error"},
        {"   ", "syntax error"},
        {R"({"a":NaN})", "syntax error"},
        {R"({"a":01})", "syntax error"},
        {R"(["\ud800"])", "syntax error"},
        {"[\"\xff\"]", "syntax error"},
        {"[\"a\tb\"]", "syntax error"},
        {R"({"a")", "syntax error"},
    };
    for (const auto& c : cases) {
        // The text is a plain C string and ends at its first zero byte, so texts that contain one
        // need an explicit length and stand in other tests.
        auto value = read_strict_json(c.text);
        ASSERT_FALSE(value) << c.text;
        // Matching a prefix lets the table leave out the position where it does not matter. The
        // checks on the two trees below compare the whole reason instead.
        EXPECT_TRUE(value.error().reason.starts_with(c.reason)) << c.text << " → " << value.error().reason;
        EXPECT_TRUE(value.error().path.empty());
        // nlohmann's tree is read under the same rules, whichever object type it keeps.
        auto ordered = read_strict_json_tree<nlohmann::ordered_json>(c.text);
        ASSERT_FALSE(ordered) << c.text;
        EXPECT_EQ(ordered.error().reason, value.error().reason) << c.text;
        auto sorted = read_strict_json_tree<nlohmann::json>(c.text);
        ASSERT_FALSE(sorted) << c.text;
        EXPECT_EQ(sorted.error().reason, value.error().reason) << c.text;
    }
}

// The two object types differ in member order: ordered_json keeps `z` before `a` as written, while
// json sorts its keys and dumps `a` first. Everything else, the depth limit and the refusals
// included, has to be the same for both.
TEST(StrictJsonTree, ReadsNlohmannsTreeUnderTheSameRules) {
    auto ordered = read_strict_json_tree<nlohmann::ordered_json>(
        R"( {"z":1,"a":[{"b":-2.5,"c":null},true,"\u00e9"],"m":{"k":{}}} )");
    ASSERT_TRUE(ordered) << ordered.error().message();
    EXPECT_EQ(ordered->dump(), R"({"z":1,"a":[{"b":-2.5,"c":null},true,"é"],"m":{"k":{}}})");
    auto sorted = read_strict_json_tree<nlohmann::json>(R"({"z":1,"a":[2]})");
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sorted->dump(), R"({"a":[2],"z":1})");
    EXPECT_EQ(read_strict_json_tree<nlohmann::json>("17")->get<int>(), 17);

    EXPECT_TRUE(read_strict_json_tree<nlohmann::json>(nested(127)));
    EXPECT_EQ(read_strict_json_tree<nlohmann::json>(nested(128)).error().reason, "nesting deeper than 127 levels");
    EXPECT_FALSE(read_strict_json_tree<nlohmann::json>(std::string(1'000'000, '{')));
    // The length of 3 takes in the zero byte. Built from the pointer alone, the view would end
    // after `{}` and the text would be accepted.
    EXPECT_EQ(read_strict_json_tree<nlohmann::json>(std::string_view("{}\0", 3)).error().reason,
              "trailing characters at line 1, column 3");
    // Keys may repeat in different objects, only not within one.
    EXPECT_TRUE(read_strict_json_tree<nlohmann::ordered_json>(R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})"));
}

// Space, tab, carriage return and line feed are the four characters JSON allows between tokens. A
// form feed and a no-break space (c2 a0) look blank but are refused as trailing characters.
TEST(StrictJsonRead, AllowsOnlyJsonWhiteSpaceAroundTheValue) {
    EXPECT_TRUE(read_strict_json(" \t\r\n{\"a\":[1, 2]} \t\r\n"));
    EXPECT_TRUE(read_strict_json("\"text\""));
    EXPECT_TRUE(read_strict_json("17"));
    EXPECT_FALSE(read_strict_json("{}\f"));
    EXPECT_FALSE(read_strict_json("{}\xc2\xa0"));
    // A zero byte is neither white space nor the end of the text.
    EXPECT_EQ(read_strict_json(std::string_view("{}\0", 3)).error().reason, "trailing characters at line 1, column 3");
    EXPECT_FALSE(read_strict_json(std::string_view("{}\0{}", 5)));
    // The space after \0 must stay: without it the 2 would join the octal escape and the text
    // would hold different bytes. The length of 7 counts the zero byte and both brackets.
    EXPECT_FALSE(read_strict_json(std::string_view("[1,\0 2]", 7)));
}

TEST(StrictJsonWrite, CompactTextKeepsOrderAndReadsBackAsTheSameValue) {
    const JsonValue value = JsonValue::Object{
        {"z", 18446744073709551615u},
        {"a\n\"b", JsonValue::Array{-3, 0.5, nullptr, false, "x\ty\x01"}},
        {"o", JsonValue::Object{}},
    };
    const std::string text = compact_json(value).text;
    EXPECT_EQ(text, R"({"z":18446744073709551615,"a\n\"b":[-3,0.5,null,false,"x\ty\u0001"],"o":{}})");
    // Equality after reading back also covers 18446744073709551615, which would lose digits if it
    // passed through a double on the way.
    EXPECT_EQ(*read_strict_json(text), value);
    // Ill-formed UTF-8 goes as U+FFFD, and a number that is not finite as null.
    EXPECT_EQ(compact_json(JsonValue::Array{"a\xff"
                                            "b",
                                            std::numeric_limits<double>::infinity()})
                  .text,
              "[\"a\xef\xbf\xbd"
              "b\",null]");
}

TEST(StrictJsonDecode, IntegersAreOnlyNumbersWrittenAsIntegers) {
    struct Case {
        const char* text;
        bool u64, u32, i64;
    };
    // The rows sit on the edges of the types: 4294967295 is the last value for u32,
    // 9223372036854775808 is one too many for i64, and its negative is the lowest i64. `-0` and
    // 18446744073709551616 are read as Float, so all three decoders refuse them.
    const Case cases[] = {
        {"0", true, true, true},
        {"4294967295", true, true, true},
        {"4294967296", true, false, true},
        {"9223372036854775808", true, false, false},
        {"18446744073709551615", true, false, false},
        {"18446744073709551616", false, false, false},
        {"-1", false, false, true},
        {"-9223372036854775808", false, false, true},
        {"-0", false, false, false},
        {"1.0", false, false, false},
        {"1e2", false, false, false},
        {"\"1\"", false, false, false},
        {"null", false, false, false},
        {"true", false, false, false},
    };
    for (const auto& c : cases) {
        auto value = read_strict_json(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(decode_u64(*value).has_value(), c.u64) << c.text;
        EXPECT_EQ(decode_u32(*value).has_value(), c.u32) << c.text;
        EXPECT_EQ(decode_i64(*value).has_value(), c.i64) << c.text;
    }
    EXPECT_EQ(*decode_i64(*read_strict_json("-5")), -5);
    EXPECT_EQ(decode_u64(*read_strict_json("1.0")).error().reason,
              "invalid type: a number with a fraction or exponent, expected an unsigned integer");
}

TEST(StrictJsonDecode, EnumerationsTakeTheirSpellingOrAOneKeyObject) {
    // Gives the position of the spelling in the list, so `user` is 0 and `assistant` is 1;
    // reordering the list changes the results. The text must be valid JSON, since the reader's
    // result is dereferenced unchecked.
    auto decode = [](const char* text, EnumForms forms = EnumForms::StringOrOneKey) {
        return decode_enum(*read_strict_json(text), {"user", "assistant"}, forms);
    };
    EXPECT_EQ(decode(R"("assistant")"), 1u);
    // The object form needs exactly one key with null as its value. The cases below refuse another
    // value, a second key and an empty object.
    EXPECT_EQ(decode(R"({"user":null})"), 0u);
    EXPECT_EQ(decode(R"("User")").error().reason, "unknown variant `User`");
    EXPECT_FALSE(decode(R"({"user":1})"));
    EXPECT_FALSE(decode(R"({"user":null,"assistant":null})"));
    EXPECT_FALSE(decode(R"({})"));
    EXPECT_FALSE(decode(R"(0)"));
    EXPECT_FALSE(decode(R"({"user":null})", EnumForms::String));
    EXPECT_EQ(decode(R"("user")", EnumForms::String), 0u);
}

struct Pair {
    std::uint64_t index = 0;
    std::string name;
    std::optional<std::string> note;
    bool flag = false;
};

// Fields are decoded in turn and the first failure is returned, so `[3]` reports the missing
// `name`. The list of names also sets the positions for the array form: `[3,"a",null,true]` fills
// index, name, note and flag.
JsonResult<Pair> decode_pair(const JsonValue& value, RecordRules rules = {}) {
    auto record = JsonRecord::read(value, {"index", "name", "note", "flag"}, rules);
    if (!record) return std::unexpected(record.error());
    Pair out;
    auto index = record->required("index", decode_u64);
    if (!index) return std::unexpected(index.error());
    auto name = record->required("name", decode_string);
    if (!name) return std::unexpected(name.error());
    // An absent note and a null one are both accepted here. flag below differs: absent gives
    // false, but null is an error.
    auto note = record->optional("note", decode_string);
    if (!note) return std::unexpected(note.error());
    auto flag = record->value_or("flag", decode_bool, false);
    if (!flag) return std::unexpected(flag.error());
    // Pair is filled by position, so the order here must follow the order of its members.
    return Pair{*index, *name, *note, *flag};
}

TEST(StrictJsonDecode, RecordsReadFromObjectsOrArraysOfTheirValues) {
    struct Case {
        const char* text;
        const char* error;  // empty when the record decodes
        RecordRules rules = {};
    };
    const Case cases[] = {
        {R"({"name":"a","index":3})", ""},
        {R"({"name":"a","index":3,"other":{"deep":[1,{"x":null}]}})", ""},
        {R"({"name":"a","index":3,"note":null})", ""},
        {R"({"name":"a","index":3,"note":"n","flag":true})", ""},
        {R"([3,"a"])", ""},
        {R"([3,"a",null,true])", ""},
        {R"([3])", "missing field `name`"},
        {R"([3,"a",null,true,1])", "invalid length 5, expected at most 4 values"},
        {R"({"index":3})", "missing field `name`"},
        {R"({"name":"a","index":3,"flag":null})", ".flag: invalid type: null, expected a boolean"},
        {R"({"name":"a","index":3,"note":5})", ".note: invalid type: an unsigned integer, expected a string"},
        {R"("a")", "invalid type: a string, expected an object or an array"},
        {R"({"name":"a","index":3,"other":1})", "unknown field `other`", {UnknownFields::Refuse}},
        {R"([3,"a"])", "invalid type: an array, expected an object", {UnknownFields::Skip, RecordForms::Object}},
    };
    for (const auto& c : cases) {
        auto value = read_strict_json(c.text);
        ASSERT_TRUE(value) << c.text;
        auto pair = decode_pair(*value, c.rules);
        if (*c.error == '\0') {
            EXPECT_TRUE(pair) << c.text << " → " << pair.error().message();
        } else {
            ASSERT_FALSE(pair) << c.text;
            // message() puts the path before the reason, as in `.flag: invalid type`, and gives
            // the reason alone when the path is empty.
            EXPECT_EQ(pair.error().message(), c.error) << c.text;
        }
    }
    auto full = decode_pair(*read_strict_json(R"([7,"b","n",true])"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->index, 7u);
    EXPECT_EQ(full->name, "b");
    EXPECT_EQ(full->note, "n");
    EXPECT_TRUE(full->flag);
}

TEST(StrictJsonDecode, ListsFailOnTheirFirstBadElementAndSayWhere) {
    auto value = read_strict_json(R"({"list":[{"index":1,"name":"a"},{"index":"2","name":"b"}]})");
    ASSERT_TRUE(value);
    auto record = JsonRecord::read(*value, {"list"});
    ASSERT_TRUE(record);
    // The inner lambda is needed because decode_pair takes a second, defaulted parameter, and a
    // default is lost when a function is passed as a callable.
    auto list = record->required(
        "list", [](const JsonValue& v) { return decode_list(v, [](const JsonValue& e) { return decode_pair(e); }); });
    ASSERT_FALSE(list);
    // Each layer adds its own step to the path: the record gives `.index`, the list `[1]` counted
    // from zero, and the outer record `.list`.
    EXPECT_EQ(list.error().message(), ".list[1].index: invalid type: a string, expected an unsigned integer");

    EXPECT_EQ(*decode_string_list(*read_strict_json(R"(["a","","a"])")), (std::vector<std::string>{"a", "", "a"}));
    EXPECT_FALSE(decode_string_list(*read_strict_json(R"(["a",1])")));
    EXPECT_FALSE(decode_string_list(*read_strict_json(R"("a")")));
    // The dereference removes the result and leaves the optional, so null is a success that holds
    // nothing.
    EXPECT_EQ(*decode_nullable(*read_strict_json("null"), decode_string), std::nullopt);
    EXPECT_EQ(*decode_nullable(*read_strict_json("\"x\""), decode_string), "x");
}

}  // namespace
}  // namespace lumenforge::providers
