/*
 * Writes a set of files so that a failure on the way is rolled back instead of leaving half a
 * patch. Writing::run first checks all targets and the folders leading to them without changing
 * anything; then write makes folders, puts each content under a temporary name, moves files to be
 * replaced aside and moves the new ones into place. Each step is noted in made_ and targets_, and
 * undo works back from these notes. targets_ has the order of the files given, as write pairs the
 * two by index.
 */
#include "make/output_folder.h"

#include "platform/binary_file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "words/ascii.h"

#include <algorithm>
#include <optional>

namespace vpatcher {

namespace {

bool endsInSeparator(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

// The system's words in parentheses, begun in lower case to fit in a
// sentence unless they begin with a name such as "EIO".
std::string aside(std::string text) {
    if (text.empty()) return "";
    return " (" + lowerFirstUnlessName(std::move(text)) + ")";
}

// A free name beside path for a file of its own: ".NAME.SUFFIX", numbered
// when that is taken.
std::optional<std::string> freeNameBeside(const std::string& path, const std::string& suffix, int attempt) {
    const std::size_t split = directoryPartLength(path);
    // The name stays in the target's own folder, so the later move is a plain rename. For
    // "out/a.tpl" and "new" it is "out/.a.tpl.new", and "out/.a.tpl.new1" at attempt 1.
    std::string name = path.substr(0, split) + "." + path.substr(split) + "." + suffix;
    if (attempt > 0) name += std::to_string(attempt);
    // True only at this moment: another program may take the name before it is used, so the
    // callers deal with that case too.
    if (pathKind(name) != PathKind::Missing) return std::nullopt;
    return name;
}

// An empty temporary or old means that there is no such file to deal with. undo relies on this, so
// each is set when its file exists and cleared when it is gone.
struct Target {
    std::string shown;
    std::string path;  // on disk
    std::string temporary;
    bool replaces = false;  // with force: a file of that name is there
    std::string old;        // where that file waits meanwhile
    bool placed = false;
};

// Good for one run: the lists gathered by check are not emptied afterwards.
class Writing {
public:
    Writing(const std::string& dir, bool force) : dir_(dir), force_(force) {}

    std::string run(const std::vector<PatchFileData>& files) {
        // check only looks, so its fault needs no undo; one from write does.
        if (std::string fault = check(files); !fault.empty()) return fault;
        std::string fault = write(files);
        if (!fault.empty()) undo();
        return fault;
    }

private:
    std::string check(const std::vector<PatchFileData>& files) {
        if (!isDirectory(dir_)) {
            if (pathKind(dir_) != PathKind::Missing) return dir_ + " is in the way: it is not a folder";
            folders_.push_back(dir_);
            shownFolders_.push_back(dir_);
        }
        for (const PatchFileData& file : files) {
            // The folders on the way, from the outermost.
            for (std::size_t k = 0; k < file.name.size(); ++k) {
                // Each separator ends one folder on the way: "a/b/x.tpl" gives "a" at k = 1 and
                // "a/b" at k = 3.
                if (file.name[k] != '/' && file.name[k] != '\\') continue;
                const std::string folder = nativePathInFolder(dir_, file.name.substr(0, k));
                const std::string shown = pathInFolder(dir_, file.name.substr(0, k));
                // A folder noted for an earlier file is not on disk yet, so the list is searched
                // as well; otherwise two files in one new folder would have it made twice.
                if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end() || isDirectory(folder))
                    continue;
                if (pathKind(folder) != PathKind::Missing) return shown + " is in the way: it is not a folder";
                folders_.push_back(folder);
                shownFolders_.push_back(shown);
            }
            Target target;
            target.shown = pathInFolder(dir_, file.name);
            target.path = nativePathInFolder(dir_, file.name);
            switch (pathKind(target.path)) {
            case PathKind::Missing:
                break;
            case PathKind::Directory:
                return target.shown + " is a folder";
            case PathKind::File:
            case PathKind::Other:
                if (!force_) return target.shown + " exists already; --force replaces it";
                target.replaces = true;  // moved aside once the new file is written
                break;
            }
            targets_.push_back(target);
        }
        return "";
    }

    std::string write(const std::vector<PatchFileData>& files) {
        std::string reason;
        for (std::size_t n = 0; n < folders_.size(); ++n) {
            if (!makeDirectory(folders_[n], reason)) return "cannot make the folder " + shownFolders_[n] + aside(reason);
            // Noted only once made, so undo does not remove a folder that was there before.
            made_.push_back(folders_[n]);
        }
        // All new content is on disk before an existing file is moved, so a full disk is met while
        // the old files are still in place.
        for (std::size_t n = 0; n < files.size(); ++n) {
            Target& target = targets_[n];
            if (std::string fault = writeTemporary(target, files[n].bytes); !fault.empty()) return fault;
        }
        for (Target& target : targets_) {
            if (!target.replaces) continue;
            for (int attempt = 0; attempt < 100 && target.old.empty(); ++attempt) {
                std::optional<std::string> name = freeNameBeside(target.path, "old", attempt);
                if (!name) continue;
                // Nothing is overwritten here: if the name was taken meanwhile, old stays empty
                // and the next number is tried, up to 100 attempts.
                MoveResult moved = moveFile(target.path, *name, false, reason);
                if (moved == MoveResult::Failed) return "cannot replace " + target.shown + aside(reason);
                if (moved == MoveResult::Moved) target.old = *name;
            }
            if (target.old.empty()) return "cannot replace " + target.shown + ": no free name beside it";
        }
        for (Target& target : targets_) {
            // The path should be free by now, being either missing at the check or vacated by the
            // loop above. A file found there came in between and is left alone.
            switch (moveFile(target.temporary, target.path, false, reason)) {
            case MoveResult::Moved:
                target.placed = true;
                // The temporary name no longer exists; from here on placed tells undo to remove
                // the file at its final path.
                target.temporary.clear();
                break;
            case MoveResult::Taken:
                return target.shown + " has appeared meanwhile; nothing written";
            case MoveResult::Failed:
                return "cannot write " + target.shown + aside(reason);
            }
        }
        // Old files go last, when each new one is in place and no undo can follow. One that cannot
        // be removed does not count as a fault.
        for (Target& target : targets_)
            if (!target.old.empty() && removeFile(target.old, reason)) target.old.clear();
        return "";
    }

    std::string writeTemporary(Target& target, const std::string& bytes) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::optional<std::string> name = freeNameBeside(target.path, "new", attempt);
            if (!name) continue;
            NewFile file;
            if (!file.create(*name)) {
                // A name that exists now was lost to someone else, so the next is tried; if it is
                // still missing, the creation failed for a reason of its own.
                if (pathKind(*name) != PathKind::Missing) continue;  // taken meanwhile
                return "cannot write " + target.shown + aside(file.failureText());
            }
            // Noted before the first byte is written, so that undo also removes a file left half
            // written.
            target.temporary = *name;
            const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
            if (!file.write(data, bytes.size()) || !file.finish())
                return "cannot write " + target.shown + aside(file.failureText());
            return "";
        }
        return "cannot write " + target.shown + ": no free name beside it";
    }

    // Back to how the folder was: new files gone, replaced ones back in
    // place, made folders removed.
    void undo() {
        std::string reason;
        for (Target& target : targets_) {
            // The new file goes before the old one returns to the same path. Failures in here are
            // passed over, and the caller still gets the fault that led to the undo.
            if (target.placed) removeFile(target.path, reason);
            if (!target.temporary.empty()) removeFile(target.temporary, reason);
            if (!target.old.empty()) moveFile(target.old, target.path, true, reason);
        }
        // Innermost first, because a folder that still holds another cannot be removed as empty.
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) removeDirectory(*folder, reason);
    }

    // A reference to the caller's string, which must outlive this object; writeFiles uses it
    // within a single expression.
    const std::string& dir_;
    bool force_;
    std::vector<std::string> folders_;  // to make, outermost first
    std::vector<std::string> shownFolders_;
    std::vector<std::string> made_;
    std::vector<Target> targets_;
};

}  // namespace

// Keeps the name as given, for messages, while nativePathInFolder converts it for the disk. "out"
// and "out/" both lead to "out/a.tpl". An empty dir would give "/a.tpl", but parseCommandLine
// refuses an empty --out.
std::string pathInFolder(const std::string& dir, const std::string& name) {
    return dir + (endsInSeparator(dir) ? "" : "/") + name;
}

std::string nativePathInFolder(const std::string& dir, const std::string& name) {
    return dir + (endsInSeparator(dir) ? "" : "/") + nativePath(name);
}

std::string writeFiles(const std::string& dir, const std::vector<PatchFileData>& files, bool force) {
    return Writing(dir, force).run(files);
}

}  // namespace vpatcher
