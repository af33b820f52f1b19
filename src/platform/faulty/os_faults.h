// The test build's platform layer: the system's primitives (os_*.h) with
// chosen operations made to fail, as fault_injection.h names them. The rules
// above call these through os_seam.h; every primitive not declared here is
// the system's own, unchanged.
#pragma once

#include "platform/os_dir.h"
#include "platform/os_file.h"
#include "platform/os_permissions.h"

namespace vpatcher {

namespace faulty {

using namespace os;

Handle openRegular(const std::string& path, Access access, FileFacts* facts = nullptr);
Handle openToChangeAttributes(const std::string& path);
Handle createNew(const std::string& path);
Handle openAppending(const std::string& path);
void closeQuietly(Handle handle);
bool close(Handle handle);

bool readSome(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& got);
bool readSomeAt(Handle handle, std::int64_t offset, unsigned char* buffer, std::size_t count, std::size_t& got);
bool writeSome(Handle handle, const unsigned char* buffer, std::size_t count, std::size_t& written);
bool writeAtEnd(Handle handle, std::int64_t end, const unsigned char* buffer, std::size_t count,
                std::size_t& written);
bool seek(Handle handle, std::int64_t offset);
FileIdentity identity(Handle handle);
Reservation reserve(Handle handle, std::int64_t offset, std::size_t count);
bool sync(Handle handle);

Handle openMapping(Handle file);
void closeMapping(Handle file, Handle mapping);
MappedWindow mapWindow(Handle mapping, std::int64_t offset, std::size_t size);

bool setPermissions(Handle file, const std::string& path, std::uint32_t stored);
WriteRight mayMakeWritable(Handle file, const std::string& path, const Permissions& now, std::string& why);

Listing openListing(const std::string& folder, NameForm form, ErrorCode& error);
ListStep nextEntry(Listing listing, DirEntry& entry, ErrorCode& error);
void closeListing(Listing listing);

}  // namespace faulty

}  // namespace vpatcher
