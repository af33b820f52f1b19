/*
 * Looks up a tool's options by name and applies the row found, handing each fault back as text,
 * with an empty string for none. The name that split cuts off is what find looks up, and the value
 * beside it is what take expects; without one, take reads the next argument.
 */
#include "options/option_table.h"

namespace vpatcher {

// The row keeps a reference to flag, which must outlive it.
OptionRow flagOption(std::vector<std::string_view> names, bool& flag) {
    return {std::move(names), false, "", {}, [&flag](const std::string&, OptionArguments&) {
                flag = true;
                return std::string();
            }};
}

const OptionRow* OptionTable::find(std::string_view name) const {
    for (const OptionRow& row : rows_)
        for (std::string_view known : row.names)
            if (known == name) return &row;
    return nullptr;
}

OptionTable::Split OptionTable::split(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return {argument, std::nullopt};
    // Cut at the first "=": "--a=b=c" gives the value "b=c", and "--a=" an empty value, which is
    // not the same as none.
    return {argument.substr(0, equals), std::string(argument.substr(equals + 1))};
}

std::string OptionTable::take(const OptionRow& row, std::string_view name,
                              const std::optional<std::string>& inlineValue, OptionArguments& arguments) const {
    if (!row.takesValue) {
        const std::string fault = inlineValue ? words_.takesNoValue(name) : std::string();
        if (row.apply && (fault.empty() || words_.flagTakenDespiteValue)) row.apply({}, arguments);
        return fault;
    }
    // A value missing is told before a refusal, and a refused option leaves
    // the next argument where it is.
    if (!inlineValue && !arguments.more()) return words_.needsValue(name, row);
    if (row.refuse)
        if (std::string why = row.refuse(); !why.empty()) return why;
    const std::string value = inlineValue ? *inlineValue : std::string(arguments.take());
    return row.apply ? row.apply(value, arguments) : std::string();
}

}  // namespace vpatcher
