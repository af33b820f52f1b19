#include "patch/file_source.h"

SourceRead FileSource::readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) {
    if (offset != position_) {
        // A new position starts afresh, also after the end or a failure.
        file_.clearState();
        if (!file_.seek(offset)) {
            position_ = -1;
            return {0, true};
        }
        position_ = offset;
    }
    const std::size_t got = file_.read(buffer, count);
    if (file_.failed()) {
        position_ = -1;
        return {got, true};
    }
    position_ += static_cast<std::int64_t>(got);
    return {got, false};
}
