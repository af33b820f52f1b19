/*
 * Turns vpatch-make's arguments into a request or one fault text. parseCommandLine takes the
 * arguments in turn and lets the matching row of the option table write its value into the
 * request, stopping at the first fault. What depends on several options is checked after that
 * loop, because they may come in any order: first presence and limits, then the joining of
 * --variant samples to a pair's two variants, and last the counts and ranges that need the joined
 * result.
 */
#include "make/command_line.h"

#include "options/option_table.h"
#include "patch/patch_set.h"
#include "words/ascii.h"
#include "words/hex.h"
#include "words/menu_letters.h"

#include <limits>
#include <utility>

namespace vpatcher {

const char* const makeUsage =
    "Usage: vpatch-make --length L --out DIR [OPTION...] --variant NAME SAMPLE...\n"
    "                   [--variant NAME SAMPLE...]...\n"
    "       vpatch-make --from-pair ORIGINAL CHANGED --out DIR [--length L] [OPTION...]\n"
    "                   [--variant NAME SAMPLE...]...\n";

// Limits, defaults and naming rules stand here as plain text, so a change to maxBlockLength or
// derivedTemplateName has to be carried over by hand. The text starts with a blank line because it
// is printed right after makeUsage.
const char* const makeHelp =
    "\n"
    "Makes a patch for vpatcher from sample files: a template file for each\n"
    "variant, the mask file and the patch INI file, written into DIR; then checks\n"
    "it with vpatch-check's analysis. A SAMPLE is FILE@OFFSET (decimal, or\n"
    "hexadecimal after 0x): the block of L bytes at OFFSET in FILE; or FILE alone,\n"
    "in which the variant's block, as its other samples define it, is sought. A\n"
    "position is variable where two samples of one variant differ; each template\n"
    "is the block of its variant's first sample, with zeros at variable positions.\n"
    "\n"
    "  --length L                the block's length in bytes, 1 to 32767\n"
    "  --out DIR                 the folder for the files, made if missing\n"
    "  --variant NAME SAMPLE...  a variant: its designation and samples (1 to 10)\n"
    "  --from-pair ORIGINAL CHANGED\n"
    "                            two versions of one file: the range where they\n"
    "                            differ, widened to L bytes (without --length, to\n"
    "                            the fewest that each file holds only once), makes\n"
    "                            two variants; a --variant of either name adds\n"
    "                            samples, sought by the part of the block that the\n"
    "                            pair holds once\n"
    "  --names A,B               their designations (default: original,changed)\n"
    "  --variable FROM-TO        positions FROM to TO variable too (repeatable)\n"
    "  --title T                 TITLE, the patch's title (default: none)\n"
    "  --dest-mask M             DEST_MASK (default: the first sample's FILE, or\n"
    "                            ORIGINAL, as named from DIR)\n"
    "  --multi-inst              MULTI_INST=yes (default: no)\n"
    "  --comment TEXT            a comment line atop the INI file (repeatable)\n"
    "  --ini-name NAME           the patch INI file in DIR (default: patch.ini)\n"
    "  --mask-name NAME          the mask file in DIR (default: patch.msk)\n"
    "  --template-names N,N,...  the template files in DIR, one per variant\n"
    "                            (default: the designation in lower case, blanks\n"
    "                            and other signs as \"-\", with .tpl)\n"
    "  --force                   replace files of these names in DIR\n"
    "  -h, --help                show this text and exit\n"
    "  -V, --version             show the version and exit\n"
    "\n"
    "An option's value may also follow it after \"=\": --length=32.\n"
    "\n"
    "The patch INI file names its files relative to DIR: run the patch from DIR.\n"
    "\n"
    "What was written goes to standard output; the findings, and the verdict when\n"
    "the patch is not sound, to standard error.\n"
    "\n"
    "Exit status: 0 when the patch is written and sound; 1 when it is written but\n"
    "not sound (the findings say why); 2 when nothing is written: a usage error,\n"
    "a sample that cannot be used, or a file that is in the way or cannot be\n"
    "written.\n";

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Empty parts are kept, so there is one part more than there are commas: "a,,b" gives three, and
// an empty text gives one empty part. A stray comma thus shows up in the count checks of
// parseCommandLine.
std::vector<std::string> splitCommas(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        parts.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

// A bare "--" and short options such as "-h" do not count, so they do not end the samples of a
// --variant.
bool isOption(std::string_view argument) { return argument.size() > 2 && argument.substr(0, 2) == "--"; }

}  // namespace

std::optional<std::int64_t> parseNumber(std::string_view text) {
    // The prefix needs something after it: "0x" alone is read as decimal and refused at the "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    const int base = hex ? 16 : 10;
    std::int64_t value = 0;
    for (char c : text) {
        const int digit = hex ? hexDigitValue(c) : (isDigit(c) ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        // Tested before the multiplication, since signed overflow is undefined. The largest value
        // is 9223372036854775807, so in decimal 922337203685477580 may still take a 7 as its next
        // digit, but not an 8.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

bool parseSample(std::string_view text, SampleRequest& sample, std::string& fault) {
    sample = SampleRequest{};
    sample.text = std::string(text);
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos || (at + 1 < text.size() && !isDigit(text[at + 1]))) {
        sample.file = std::string(text);
    } else {
        sample.file = std::string(text.substr(0, at));
        sample.offset = parseNumber(text.substr(at + 1));
        if (!sample.offset) {
            fault = "the sample " + sample.text + " has no usable offset after \"@\" (decimal, or hexadecimal after 0x)";
            return false;
        }
    }
    // Reached with "@16", where the offset is good but nothing stands before it, and with an empty
    // text.
    if (sample.file.empty()) {
        fault = "the sample " + sample.text + " names no file";
        return false;
    }
    return true;
}

bool parseRange(std::string_view text, PositionRange& range, std::string& fault) {
    const std::size_t dash = text.find('-');
    const std::optional<std::int64_t> from = parseNumber(text.substr(0, dash));
    // Without a dash, the first substr has taken the whole text and FROM serves as TO, so "5" is
    // the range 5 to 5. "5-" is refused, as its TO is an empty number. Both ends belong to the
    // range.
    const std::optional<std::int64_t> to = dash == std::string_view::npos ? from : parseNumber(text.substr(dash + 1));
    if (!from || !to || *from > *to) {
        fault = "--variable takes FROM-TO or N, positions counted from 0 with FROM not above TO, not " +
                std::string(text);
        return false;
    }
    range = {*from, *to};
    return true;
}

std::string derivedTemplateName(const std::string& designation, std::size_t variant) {
    std::string name;
    bool pendingDash = false;
    for (char c : designation) {
        const bool letter = isAsciiLower(c) || isDigit(c);
        const bool capital = isAsciiUpper(c);
        if (!letter && !capital) {
            // A dash is only noted here and written once another letter or digit follows, so a run
            // gives one dash and none stands at either end: " V1.0 (EU) " becomes "v1-0-eu". While
            // the name is still empty nothing is noted.
            pendingDash = !name.empty();
            continue;
        }
        if (pendingDash) name.push_back('-');
        pendingDash = false;
        name.push_back(asciiLower(c));
    }
    if (name.empty()) name = "variant-" + variantLetter(static_cast<int>(variant));
    return name + ".tpl";
}

namespace {

// An option that sets a text.
template <class Text>
OptionRow textOption(const char* name, Text& into) {
    // The action keeps a reference to the target, which must outlive the table. It assigns, so
    // when the option is repeated the last value stays, whereas --comment, --variable and
    // --variant add to their lists.
    return {{name}, true, "", {}, [&into](const std::string& text, OptionArguments&) {
                into = text;
                return std::string();
            }};
}

// --variant NAME SAMPLE...: the samples up to the next option.
std::string variantOption(const std::string& name, OptionArguments& arguments, MakeRequest& request) {
    std::string fault;
    VariantRequest variant;
    variant.name = name;
    // The next argument is looked at before it is taken, so the option that ends the samples is
    // left for the loop in parseCommandLine. A fault from parseSample ends the samples as well.
    while (arguments.more() && !isOption(arguments.peek()) && fault.empty()) {
        SampleRequest sample;
        if (parseSample(arguments.take(), sample, fault)) variant.samples.push_back(sample);
    }
    // A fault in a sample is kept, since it says more than that none was found.
    if (variant.samples.empty() && fault.empty()) fault = "--variant " + variant.name + " names no SAMPLE";
    request.variants.push_back(std::move(variant));
    return fault;
}

// The options and what each sets in the request.
OptionTable makeOptions(ParsedCommandLine& parsed, bool& templateNamesGiven, bool& namesGiven) {
    // The actions hold references to this request inside parsed and to the two flags of
    // parseCommandLine. The table may therefore be used only while those live, and parsed must not
    // be moved in the meantime.
    MakeRequest& request = parsed.request;
    return OptionTable(
        {
            flagOption({"--help", "-h"}, parsed.help),
            flagOption({"--version", "-V"}, parsed.version),
            {{"--length"}, true, "", {},
             [&request](const std::string& text, OptionArguments&) {
                 // Only the form of the number is judged here; its limits are checked after all
                 // options are read.
                 request.length = parseNumber(text);
                 return request.length ? std::string() : "--length takes a number, not " + text;
             }},
            textOption("--out", request.out),
            textOption("--title", request.title),
            textOption("--dest-mask", request.destMask),
            flagOption({"--multi-inst"}, request.multiInstance),
            flagOption({"--force"}, request.force),
            {{"--comment"}, true, "", {},
             [&request](const std::string& text, OptionArguments&) {
                 request.comments.push_back(text);
                 return std::string();
             }},
            textOption("--ini-name", request.iniName),
            textOption("--mask-name", request.maskName),
            {{"--template-names"}, true, "", {},
             [&request, &templateNamesGiven](const std::string& text, OptionArguments&) {
                 request.templateNames = splitCommas(text);
                 templateNamesGiven = true;
                 return std::string();
             }},
            {{"--names"}, true, "", {},
             [&request, &namesGiven](const std::string& text, OptionArguments&) {
                 request.pairNames = splitCommas(text);
                 namesGiven = true;
                 return std::string();
             }},
            {{"--variable"}, true, "", {},
             [&request](const std::string& text, OptionArguments&) {
                 std::string fault;
                 PositionRange range;
                 // The range cannot be held against the block's length yet, because --length may
                 // come later on the command line.
                 if (parseRange(text, range, fault)) request.variable.push_back(range);
                 return fault;
             }},
            {{"--from-pair"}, true, "", {},
             [&request](const std::string& original, OptionArguments& arguments) {
                 // ORIGINAL arrives as the option's value, but CHANGED is a second argument that
                 // this action takes itself, so it must first see whether one is left.
                 if (!arguments.more()) return std::string("--from-pair needs a value");
                 request.fromPair = true;
                 request.original = original;
                 request.changed = std::string(arguments.take());
                 return std::string();
             }},
            {{"--variant"}, true, "", {},
             [&request](const std::string& name, OptionArguments& arguments) {
                 return variantOption(name, arguments, request);
             }},
        },
        {[](std::string_view option, const OptionRow&) { return std::string(option) + " needs a value"; },
         [](std::string_view option) { return std::string(option) + " takes no value"; }, true});
}

}  // namespace

ParsedCommandLine parseCommandLine(int count, const char* const* values) {
    ParsedCommandLine parsed;
    MakeRequest& request = parsed.request;
    std::string& fault = parsed.fault;
    // These tell an option that was given from a list that merely holds its default, which the
    // lists themselves cannot show.
    bool templateNamesGiven = false, namesGiven = false;
    const OptionTable table = makeOptions(parsed, templateNamesGiven, namesGiven);
    OptionArguments arguments(count, values);
    while (arguments.more() && fault.empty()) {
        const std::string_view argument = arguments.take();
        // --opt=value is --opt value.
        const OptionTable::Split split =
            isOption(argument) ? OptionTable::split(argument) : OptionTable::Split{argument, std::nullopt};
        // The table is asked before the dashes are judged, so "-h" is found too. A sample does not
        // normally get here, as --variant takes its own; what is left over is an unknown option or
        // an argument without an owner.
        if (const OptionRow* row = table.find(split.name))
            fault = table.take(*row, split.name, split.value, arguments);
        else if (isOption(split.name))
            fault = "unknown option " + std::string(split.name);
        else
            fault = "the argument " + std::string(split.name) + " belongs to no --variant";
    }
    if (parsed.help || parsed.version || !fault.empty()) return parsed;

    // The first condition that holds gives the fault, so later branches can rely on the earlier
    // ones: a length missing beyond this chain means that --from-pair was given.
    if (request.out.empty()) {
        fault = "--out DIR is missing";
    } else if (!request.fromPair && request.variants.empty()) {
        fault = "no --variant given (or --from-pair)";
    } else if (!request.fromPair && !request.length) {
        fault = "--length L is missing";
    } else if (request.length && (*request.length < 1 || *request.length > maxBlockLength)) {
        fault = "--length " + std::to_string(*request.length) + " is outside 1 to " + std::to_string(maxBlockLength);
    } else if (request.variants.size() > static_cast<std::size_t>(maxVariantCount)) {
        fault = std::to_string(request.variants.size()) + " variants: a patch holds at most " +
                std::to_string(maxVariantCount);
    } else if (namesGiven && !request.fromPair) {
        fault = "--names names the variants of --from-pair; --variant names its own";
    } else if (request.fromPair && request.pairNames.size() != 2) {
        // The joining below reads pairNames[0] and pairNames[1], so any other count has to stop
        // here.
        fault = "--names takes two designations, A,B";
    }
    if (fault.empty() && request.fromPair) {
        // A --variant beside the pair gives further samples of one of its two.
        std::vector<VariantRequest> further = std::move(request.variants);
        // A vector that was moved from has no specified content, so it is emptied before the
        // pair's two variants go in.
        request.variants.clear();
        for (const std::string& name : request.pairNames) request.variants.push_back({name, {}});
        for (VariantRequest& variant : further) {
            // Points into request.variants, which is not added to while the pointer is in use;
            // growing it could leave the pointer dangling.
            VariantRequest* own = nullptr;
            for (VariantRequest& pairVariant : request.variants)
                if (pairVariant.name == variant.name) own = &pairVariant;
            if (!own) {
                fault = "--variant " + variant.name + " beside --from-pair names neither of its variants (" +
                        request.pairNames[0] + ", " + request.pairNames[1] + ")";
                break;
            }
            // Samples are appended in the order given, so several --variant options of one name
            // add up.
            for (SampleRequest& sample : variant.samples) own->samples.push_back(std::move(sample));
        }
    }
    // Counted after the joining: with --from-pair two template names are wanted, however many
    // --variant options stand beside it.
    if (fault.empty() && templateNamesGiven && request.templateNames.size() != request.variants.size())
        fault = "--template-names gives " + std::to_string(request.templateNames.size()) + " names for " +
                std::to_string(request.variants.size()) + " variants";
    // Positions count from 0, so with a length of 16 the range 12-15 fits and 12-16 does not.
    // Without --length the block's size is not known yet, and no range is checked here.
    if (fault.empty() && request.length) {
        for (const PositionRange& range : request.variable)
            if (range.to >= *request.length) {
                fault = "--variable " + std::to_string(range.from) + "-" + std::to_string(range.to) +
                        " reaches beyond the block: its positions are 0 to " + std::to_string(*request.length - 1);
                break;
            }
    }
    return parsed;
}

}  // namespace vpatcher
