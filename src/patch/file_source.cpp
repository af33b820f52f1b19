#include "patch/file_source.h"

namespace vpatcher {

SourceRead FileSource::readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) {
    mapping_.release();  // the reads take over where the views end
    // Every read starts afresh, also after the end or a failure.
    file_.clearState();
    const std::size_t got = file_.readAt(offset, buffer, count);
    return {got, file_.failed()};
}

SourceView FileSource::viewAt(std::int64_t offset, std::size_t minimum) {
    const InputMapping::View view = mapping_.view(offset, minimum, viewPadding);
    return {view.data, view.count};
}

}  // namespace vpatcher
