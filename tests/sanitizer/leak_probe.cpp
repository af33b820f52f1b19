// Loses a heap block on purpose. Run by the sanitize preset's tests, it shows
// that leak checking is really on there: the test passes only when
// LeakSanitizer reports this block.
#include <cstdlib>
#include <cstring>

namespace {

// Out of line, so that no register or live stack slot of main still holds
// the block's address when the leak check runs at exit.
[[gnu::noinline]] void loseBlock() {
    void* volatile block = std::malloc(4242);
    std::memset(block, 1, 4242);
    block = nullptr;
}

}  // namespace

int main() {
    loseBlock();
    return 0;
}
