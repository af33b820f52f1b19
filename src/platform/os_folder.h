// The system's side of names in folders, under the rules of file_system.h:
// one implementation for each platform.
#pragma once

#include "platform/file_system.h"
#include "platform/os_file.h"

#include <cstddef>
#include <string>

namespace vpatcher {

namespace os {

PathKind pathKind(const std::string& path);
bool isDirectory(const std::string& path);
bool mayCreateIn(const std::string& folder);

// Each false on failure, with the system's error left standing.
// A folder of the tools' own state is this user's alone; other folders get
// the usual permissions.
bool makeFolder(const std::string& path, bool userOnly);
bool removeFile(const std::string& path);
bool removeFolder(const std::string& path);
// Whether the error says that the name exists already.
bool existsAlready(ErrorCode error);
// Where the first separator of an absolute path begins a folder that can
// be made, past the root ("/") or a drive ("C:\").
std::size_t firstMakeableSeparator();

bool syncFolder(const std::string& path);
// Failed leaves the system's error standing.
MoveResult moveFile(const std::string& from, const std::string& to, bool replace);

}  // namespace os

}  // namespace vpatcher
