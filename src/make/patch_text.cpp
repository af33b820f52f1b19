/*
 * Checks that a request can be expressed as a patch INI file and then produces its text. The
 * template names are settled first and handed to both the check and the writer; the destination
 * mask is worked out anew from the request by each of them, so both see the same value. The writer
 * checks nothing itself, so patchTextFault must have returned an empty string for the same request
 * and names before patchIniText is called.
 */
#include "make/patch_text.h"

#include "ini/ini_reader.h"
#include "make/command_line.h"
#include "words/ascii.h"

namespace vpatcher {

namespace {

// What the reader would take for something else inside a value or a comment.
std::string heldSign(std::string_view text, bool comment) {
    // Returns a description of the first sign found, for use in a message. "]" is refused in
    // values only, where it would close the entry early; "[" is refused in comments too, where it
    // would open one.
    for (char c : text) {
        switch (c) {
        case '[':
            return "\"[\"";
        case ']':
            if (!comment) return "\"]\"";
            break;
        case '\n':
        case '\r':
            return "a line break";
        case '\x1a':
            return "Ctrl-Z, which ends the file";
        default:
            break;
        }
    }
    return "";
}

std::string valueFault(const std::string& key, const std::string& value) {
    if (std::string sign = heldSign(value, false); !sign.empty())
        return "the " + key + " value \"" + value + "\" holds " + sign + ", which no entry can hold";
    // The 3 stands for "[", "=" and "]". TITLE with a value of 20 characters counts as 5 + 20 + 3
    // = 28.
    if (key.size() + value.size() + 3 > entryLimit)
        return "the " + key + " value is " + std::to_string(value.size()) + " characters long; an entry holds at most " +
               std::to_string(entryLimit);
    return "";
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string nameFault(const std::string& key, const std::string& name) {
    // Comes first because front() and back() below need at least one character.
    if (name.empty()) return "an empty file name for " + key;
    const bool drive = name.size() >= 2 && name[1] == ':';
    if (isSeparator(name.front()) || drive)
        return "the file name " + name + " for " + key + " is not relative: files go into DIR";
    if (isSeparator(name.back())) return "the file name " + name + " for " + key + " names a folder";
    std::size_t start = 0;
    // Checks each part between separators. "a/b.tpl" passes with the parts "a" and "b.tpl"; "a//b"
    // fails on its empty part and "a/../b" on "..". After the last part start is one past the
    // size, which ends the loop.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::string_view part = std::string_view(name).substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return "the file name " + name + " for " + key + " is not a plain name inside DIR";
        start = end + 1;
    }
    return valueFault(key, name);
}

// Names that one file system may take for the same file: letters in either
// case, either separator.
std::string folded(const std::string& name) {
    // Used for comparing only, while the names are written as given: "Sub\A.tpl" and "sub/a.TPL"
    // both become "sub/a.tpl".
    std::string result = name;
    for (char& c : result) {
        c = asciiLower(c);
        if (c == '\\') c = '/';
    }
    return result;
}

// Numbers count from 0, so the first variant gets DESIG0 and FILE0.
std::string keyOf(const char* stem, std::size_t n) { return stem + std::to_string(n); }

// "[KEY=VALUE]" and the line end, appended piece by piece: a literal joined
// to a temporary string draws a false -Wrestrict warning from MinGW's g++ 12.
std::string entryLine(const std::string& key, const std::string& value) {
    std::string line(1, '[');
    line += key;
    line += '=';
    line += value;
    line += "]\n";
    return line;
}

}  // namespace

std::vector<std::string> templateNamesOf(const MakeRequest& request) {
    // Names given by the user are returned whatever their number; patchIniText needs one for each
    // variant.
    if (!request.templateNames.empty()) return request.templateNames;
    std::vector<std::string> names;
    for (std::size_t n = 0; n < request.variants.size(); ++n)
        names.push_back(derivedTemplateName(request.variants[n].name, n));
    return names;
}

std::optional<std::string> destMaskOf(const MakeRequest& request) {
    if (request.destMask) return *request.destMask;
    // A request without a pair must have at least one variant with one sample by now.
    const std::string& file = request.fromPair ? request.original : request.variants.front().samples.front().file;
    // A leading separator or a drive letter makes the name independent of the folder the run
    // starts in, so it can stand as it is.
    const bool absolute = !file.empty() && (isSeparator(file.front()) || (file.size() >= 2 && file[1] == ':'));
    if (absolute) return file;
    // The run starts in DIR: climb out of each of its folders. A ".." or a
    // root in DIR would need the names of the folders above it.
    const std::string& dir = request.out;
    if (!dir.empty() && (isSeparator(dir.front()) || (dir.size() >= 2 && dir[1] == ':'))) return std::nullopt;
    std::string climb;
    for (std::size_t start = 0; start < dir.size();) {
        std::size_t end = start;
        while (end < dir.size() && !isSeparator(dir[end])) ++end;
        const std::string_view part = std::string_view(dir).substr(start, end - start);
        if (part == "..") return std::nullopt;
        // Empty parts and "." lead nowhere and add no step. With DIR "./out//new" and the file
        // "game.exe", the parts "out" and "new" each add "../", giving "../../game.exe".
        if (!part.empty() && part != ".") climb += "../";
        start = end + 1;
    }
    std::string_view name = file;
    while (name.size() > 2 && name[0] == '.' && isSeparator(name[1])) name.remove_prefix(2);
    return climb + std::string(name);
}

// Returns the first fault met: comments, title, destination mask, designations, then file names.
std::string patchTextFault(const MakeRequest& request, const std::vector<std::string>& templateNames) {
    for (const std::string& comment : request.comments)
        if (std::string sign = heldSign(comment, true); !sign.empty())
            return "the comment \"" + comment + "\" holds " + sign + ": a comment line cannot";
    if (request.title)
        if (std::string fault = valueFault("TITLE", *request.title); !fault.empty()) return fault;
    const std::optional<std::string> destMask = destMaskOf(request);
    if (!destMask)
        return "--dest-mask is needed: the patch runs from " + request.out + ", and from there the name of " +
               (request.fromPair ? request.original : request.variants.front().samples.front().file) +
               " is not known";
    if (std::string fault = valueFault("DEST_MASK", *destMask); !fault.empty()) return fault;
    for (std::size_t n = 0; n < request.variants.size(); ++n) {
        const std::string& name = request.variants[n].name;
        if (std::string fault = valueFault(keyOf("DESIG", n), name); !fault.empty()) return fault;
        // Designations are compared exactly, so names that differ only in case are accepted,
        // unlike the file names below.
        for (std::size_t m = 0; m < n; ++m)
            if (request.variants[m].name == name) return "two variants are named \"" + name + "\"";
    }
    std::vector<std::pair<std::string, std::string>> files;  // key, name
    // The INI file's own name joins the list although no entry holds it, so that a template or the
    // mask cannot take its place.
    files.emplace_back("the patch INI file", request.iniName);
    for (std::size_t n = 0; n < templateNames.size(); ++n) files.emplace_back(keyOf("FILE", n), templateNames[n]);
    files.emplace_back("RFILE", request.maskName);
    for (std::size_t n = 0; n < files.size(); ++n) {
        if (std::string fault = nameFault(files[n].first, files[n].second); !fault.empty()) return fault;
        for (std::size_t m = 0; m < n; ++m)
            if (folded(files[m].second) == folded(files[n].second))
                return files[m].first + " and " + files[n].first + " would both be " + files[n].second +
                       (request.templateNames.empty() ? " (--template-names gives other names)" : "");
    }
    return "";
}

// Expects templateNames to hold at least one name per variant, in the order of the variants.
std::string patchIniText(const MakeRequest& request, std::int16_t length, const std::vector<std::string>& templateNames) {
    std::string text;
    for (const std::string& comment : request.comments) text += comment + "\n";
    if (!request.comments.empty()) text += "\n";
    if (request.title) text += entryLine("TITLE", *request.title);
    text += entryLine("NR_FILES", std::to_string(request.variants.size()));
    text += entryLine("LENGTH", std::to_string(length));
    // The empty fallback is not reached after patchTextFault has passed, as it refuses a request
    // without a known mask.
    text += entryLine("DEST_MASK", destMaskOf(request).value_or(""));
    text += entryLine("MULTI_INST", request.multiInstance ? "yes" : "no") + "\n";
    for (std::size_t n = 0; n < request.variants.size(); ++n) {
        text += entryLine(keyOf("DESIG", n), request.variants[n].name);
        text += entryLine(keyOf("FILE", n), templateNames[n]);
    }
    text += entryLine("RFILE", request.maskName);
    return text;
}

}  // namespace vpatcher
