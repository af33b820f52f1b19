// The option table's rules that both tools' messages rest on: a missing
// value is told before a refusal, a refused option leaves the next argument
// alone, and a flag given a value is a fault (taken all the same only where
// the tool says so).
#include "options/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vpatcher {
namespace {

// Records what the table's actions did and, through refusing, steers whether the value option is
// refused. The lambdas in tableFor hold references to it, so it has to outlive the table.
struct Taken {
    std::vector<std::string> values;
    bool flag = false;
    bool refusing = false;
};

// Builds a table with one flag and one option that takes a value. An empty string from a refusal
// check or an action means no fault; the flag's row has no refusal check at all. With
// flagDespiteValue set, "--flag=1" still runs the flag's action, though the fault is reported as
// before.
OptionTable tableFor(Taken& taken, bool flagDespiteValue) {
    return OptionTable(
        {
            {{"--flag", "-f"}, false, "", {},
             [&taken](const std::string&, OptionArguments&) {
                 taken.flag = true;
                 return std::string();
             }},
            {{"--value"}, true, "V", [&taken] { return taken.refusing ? std::string("refused") : std::string(); },
             [&taken](const std::string& value, OptionArguments&) {
                 taken.values.push_back(value);
                 return std::string();
             }},
        },
        {[](std::string_view option, const OptionRow& row) { return std::string(option) + " needs " + row.valueName; },
         [](std::string_view option) { return std::string(option) + " takes no value"; }, flagDespiteValue});
}

struct TakeCase {
    const char* name;
    std::vector<const char*> arguments;  // the option first
    bool refusing;
    bool flagDespiteValue;
    std::string fault;
    std::vector<std::string> values;
    bool flag;
    bool nextLeft;  // the argument after the option is still to be read
};

// An empty value after "=" is a value, not a missing one, so "--value=" takes "" without a fault.
// In the refused case "a" must stay unread, as it was never taken as the option's value.
const TakeCase takeCases[] = {
    {"flag", {"--flag", "x"}, false, false, "", {}, true, true},
    {"flag by its short name", {"-f"}, false, false, "", {}, true, false},
    {"flag given a value", {"--flag=1"}, false, false, "--flag takes no value", {}, false, false},
    {"flag given a value, taken all the same", {"--flag=1"}, false, true, "--flag takes no value", {}, true, false},
    {"value from the next argument", {"--value", "a", "b"}, false, false, "", {"a"}, false, false},
    {"value after =", {"--value=a", "b"}, false, false, "", {"a"}, false, true},
    {"empty value after =", {"--value="}, false, false, "", {""}, false, false},
    {"value missing", {"--value"}, false, false, "--value needs V", {}, false, false},
    {"value missing is told before a refusal", {"--value"}, true, false, "--value needs V", {}, false, false},
    {"refused: the next argument stays", {"--value", "a"}, true, false, "refused", {}, false, true},
    {"refused after =", {"--value=a"}, true, false, "refused", {}, false, false},
};

TEST(OptionTable, TakesAnOptionAsItsRowSays) {
    for (const TakeCase& test : takeCases) {
        Taken taken;
        taken.refusing = test.refusing;
        const OptionTable table = tableFor(taken, test.flagDespiteValue);
        // The first element stands where the program name does in a real argv, so the first take()
        // below yields the option under test.
        std::vector<const char*> argv{"tool"};
        argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
        OptionArguments arguments(static_cast<int>(argv.size()), argv.data());
        const OptionTable::Split split = OptionTable::split(arguments.take());
        const OptionRow* row = table.find(split.name);
        ASSERT_NE(row, nullptr) << test.name;
        EXPECT_EQ(table.take(*row, split.name, split.value, arguments), test.fault) << test.name;
        EXPECT_EQ(taken.values, test.values) << test.name;
        EXPECT_EQ(taken.flag, test.flag) << test.name;
        // more() keeps peek() from running past the end, and the size check guards the index 1.
        // Comparing the text then tells whether the next argument was consumed: after "--value a
        // b" the next one is "b", not "a", so nextLeft is false, while after "--value=a b" it is
        // still "b".
        EXPECT_EQ(arguments.more() && test.arguments.size() > 1 &&
                      arguments.peek() == std::string_view(test.arguments[1]),
                  test.nextLeft)
            << test.name;
    }
}

// Names match whole, so there are no abbreviations, and an argument with "=" has to go through
// split before find. The split is at the first "=", which lets a value contain further ones.
TEST(OptionTable, FindsOnlyTheNamesOfItsRows) {
    Taken taken;
    const OptionTable table = tableFor(taken, false);
    EXPECT_NE(table.find("-f"), nullptr);
    EXPECT_EQ(table.find("--fla"), nullptr);
    EXPECT_EQ(table.find("--flag=1"), nullptr);
    const OptionTable::Split split = OptionTable::split("--value=a=b");
    EXPECT_EQ(split.name, "--value");
    EXPECT_EQ(split.value, "a=b");
}

}  // namespace
}  // namespace vpatcher
