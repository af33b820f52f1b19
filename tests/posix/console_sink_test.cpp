// When the console sink's lines reach standard output that is not a
// terminal: the output is held a little, and must still be out before a
// long search and whenever the run asks whether to go on.
#include "driver/console_sink.h"
#include "patch/target_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace vpatcher;

namespace {

// Standard output led into a pipe for as long as it lives.
class CapturedOutput {
public:
    CapturedOutput() {
        EXPECT_EQ(::pipe(ends_), 0);
        ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        saved_ = ::dup(1);
        ::dup2(ends_[1], 1);
    }
    ~CapturedOutput() {
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    // What reached the pipe since the last call.
    std::string written() {
        std::string text;
        char buffer[256];
        for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        return text;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

TEST(ConsoleSink, AnalysingGoesOutBeforeALongSearchAndWithTheMarksOfAShortOne) {
    CapturedOutput output;
    ConsoleSink sink;
    struct Search {
        const char* name;
        std::int64_t bytes;
        bool outBeforeTheSearch;
    };
    const Search searches[] = {
        {"short.bin", 64 << 10, false},
        {"empty.bin", 0, false},
        {"just.bin", 1 << 20, false},
        {"long.bin", (1 << 20) + 1, true},
        {"unknown.bin", -1, true},
    };
    for (const Search& search : searches) {
        const std::string line = std::string("\nAnalysing ") + search.name + "\n";
        sink.analysing(givenTargetPath(search.name), 0);
        sink.scanning(search.bytes);
        EXPECT_EQ(output.written(), search.outBeforeTheSearch ? line : "") << search.name;
        sink.progress(3);
        EXPECT_FALSE(sink.interruption().has_value());
        EXPECT_EQ(output.written(), search.outBeforeTheSearch ? "..." : line + "...") << search.name;
    }
}

}  // namespace
