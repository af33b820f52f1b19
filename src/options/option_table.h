// A tool's options as a table: each row names an option, says whether it
// takes a value and what it does with it. The table reads one argument at a
// time; what is not an option of it (a file, "--", an unknown option) goes
// back to the tool, whose own rules place it.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vpatcher {

class OptionArguments {
public:
    OptionArguments(int count, const char* const* values) : count_(count), values_(values) {}
    bool more() const { return next_ < count_; }
    std::string_view peek() const { return values_[next_]; }
    std::string_view take() { return values_[next_++]; }

private:
    int count_;
    const char* const* values_;
    int next_ = 1;  // the program's name is no argument
};

struct OptionRow {
    std::vector<std::string_view> names;  // "--help", "-h"
    bool takesValue = false;
    const char* valueName = "";  // as a missing value is worded: "RULES"
    // Why the option cannot be taken now, before its value is: empty when it
    // can.
    std::function<std::string()> refuse;
    // Takes the option; its value, when it takes one. It may read further
    // arguments, and say why they are unusable (a usage error), else "".
    std::function<std::string(const std::string& value, OptionArguments& arguments)> apply;
};

// An option that sets a flag.
OptionRow flagOption(std::vector<std::string_view> names, bool& flag);

// How a tool words the faults that the table finds.
struct OptionWords {
    std::function<std::string(std::string_view option, const OptionRow& row)> needsValue;
    std::function<std::string(std::string_view option)> takesNoValue;
    // A flag given a value after "=" is taken all the same, beside the
    // fault (so that --help=x still shows the help).
    bool flagTakenDespiteValue = false;
};

class OptionTable {
public:
    OptionTable(std::initializer_list<OptionRow> rows, OptionWords words) : rows_(rows), words_(std::move(words)) {}
    OptionTable(std::vector<OptionRow> rows, OptionWords words) : rows_(std::move(rows)), words_(std::move(words)) {}

    // The row of an option name, or none.
    const OptionRow* find(std::string_view name) const;

    // --name=value: the name and the value after "="; an argument without
    // "=" is all name.
    struct Split {
        std::string_view name;
        std::optional<std::string> value;
    };
    static Split split(std::string_view argument);

    // Takes the option of `row` named `name`, `inlineValue` given after "="
    // (the next argument otherwise); the usage error, or "".
    std::string take(const OptionRow& row, std::string_view name, const std::optional<std::string>& inlineValue,
                     OptionArguments& arguments) const;

private:
    std::vector<OptionRow> rows_;
    OptionWords words_;
};

}  // namespace vpatcher
