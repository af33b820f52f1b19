// Names in folders, for a tool that makes files: what a name stands for,
// making folders, and moving a file that was written whole under a
// temporary name to its own, so that no name ever holds half a file.
#pragma once

#include <string>

namespace vpatcher {

// What stands at a name, the name itself looked at: a link is Other, not
// what it leads to. Missing also when the name cannot be looked at.
enum class PathKind { Missing, File, Directory, Other };
PathKind pathKind(const std::string& path);

// Whether the path leads to a folder, through links.
bool isDirectory(const std::string& path);

// Whether this user may make files in the folder, asked before any is made
// (Windows: whether it is a folder; its access rules are not read).
bool mayCreateIn(const std::string& folder);

// Each false on failure, with the system's words in reason.
bool makeDirectory(const std::string& path, std::string& reason);
// The folder and every missing one above it; true when it is there.
bool makeDirectories(const std::string& path, std::string& reason);
bool removeFile(const std::string& path, std::string& reason);
// An empty folder only.
bool removeDirectory(const std::string& path, std::string& reason);

// Forces the folder's entries (names made or removed in it) to stable
// storage; true where the system keeps them so by itself (Windows).
bool syncFolder(const std::string& path);

enum class MoveResult { Moved, Taken, Failed };
// Gives the file at from the name to, in one step. Without replace, a name
// that exists (a link included) is left alone: Taken. With replace, a file
// or link of that name is replaced, never written through.
MoveResult moveFile(const std::string& from, const std::string& to, bool replace, std::string& reason);

}  // namespace vpatcher
