#include "patch/file_source.h"

namespace vpatcher {

namespace {

// Views of the same open file through a mapping of their own, for another
// thread; it reads nothing, as the file's position and state are the first
// source's.
class FileViews final : public ByteSource {
public:
    explicit FileViews(InputFile& file) : mapping_(file) {}

    SourceRead readAt(std::int64_t, unsigned char*, std::size_t) override { return {0, true}; }
    SourceView viewAt(std::int64_t offset, std::size_t minimum) override {
        const InputMapping::View view = mapping_.view(offset, minimum, viewPadding);
        return {view.data, view.count};
    }
    bool viewFailed() override { return mapping_.failed(); }

private:
    InputMapping mapping_;
};

}  // namespace

std::unique_ptr<ByteSource> FileSource::concurrentViews() { return std::make_unique<FileViews>(file_); }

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
