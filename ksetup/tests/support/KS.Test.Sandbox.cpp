/*
 * Gives each test its own scratch folder and registry key, named from the test's name through
 * SafeKeyName, and deletes both when they are made and when they are destroyed. TFullDisk swaps
 * the process's disk write seams for two that write half their bytes and fail with
 * ERROR_DISK_FULL, and restores the saved seams on destruction. The remaining functions read,
 * write and list files for checks.
 */
#include "KS.Test.Sandbox.h"

#include <windows.h>

#include "KS.Sys.Files.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Text.h"
#include "System.Remainder.Os.h"
#include "TestSupport.h"

namespace KS::TestSupport {

TTestFolder::TTestFolder() : path_(GetTempFolder() + u"\\ksetup-tests\\" + SafeKeyName(KsTest::TestName())) {
    // Clearing first removes whatever an earlier run of the same test left behind.
    DeleteFolderTree(path_);
    CreateDirPath(path_);
}

TTestFolder::~TTestFolder() {
    DeleteFolderTree(path_);
}

std::u16string TTestFolder::operator/(const std::u16string& name) const {
    return CombinePath(path_, name);
}

TTestKey::TTestKey() : path_(u"Software\\KSetupTests\\" + SafeKeyName(KsTest::TestName())) {
    DeleteEverywhere();
}

TTestKey::~TTestKey() {
    DeleteEverywhere();
}

std::u16string TTestKey::operator/(const std::u16string& name) const {
    return path_ + u"\\" + name;
}

void TTestKey::DeleteEverywhere() const {
    // Two roots by two registry views: four deletions, each made whether or not the key exists
    // there.
    for (int32_t root : {1, 2})
        for (bool view32 : {false, true}) DeleteRegKeyTree(root, path_, view32);
}

namespace {

// Writes only count / 2 bytes (9 gives 4), reports what WriteFile actually wrote, and always
// returns false. The error code is set after the write so that the caller's LastOsError reads
// ERROR_DISK_FULL.
bool WriteHalf(int64_t handle, const void* data, uint32_t count, uint32_t& written) {
    DWORD done = 0;
    WriteFile(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)), data, count / 2, &done, nullptr);
    written = done;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

// The copy goes through the file services' own write, which stops half-way.
bool CopyHalf(const std::u16string& source, const std::u16string& target) {
    System::TBytes bytes;
    if (ReadFileBytes(source, bytes)) WriteFileBytes(target, bytes.data(), static_cast<int64_t>(bytes.size()));
    // The code is set again after the read and the write, which may change it, and the copy fails
    // even when the source could not be read.
    SetLastError(ERROR_DISK_FULL);
    return false;
}

} // namespace

// The current seams are saved before being replaced, so nested guards restore in reverse order.
TFullDisk::TFullDisk() : saved_(DiskWriteSeams()) {
    DiskWriteSeams() = TDiskWriteSeams{WriteHalf, CopyHalf};
}

TFullDisk::~TFullDisk() {
    DiskWriteSeams() = saved_;
}

std::vector<std::u16string> FolderNames(const std::u16string& folder) {
    std::vector<FolderEntry> entries;
    ListFolder(folder, u"*", true, entries);
    std::vector<std::u16string> names;
    // Only the last path component is kept.
    for (const FolderEntry& entry : entries) names.push_back(NameOfPath(entry.Path));
    return names;
}

std::string ReadBytes(const std::u16string& path) {
    System::TBytes bytes;
    // An unreadable file gives an empty string, the same as an empty file.
    if (!ReadFileBytes(path, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

bool WriteBytes(const std::u16string& path, const std::string& bytes) {
    return WriteFileBytes(path, bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool FileExists(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(System::WStr(path));
    // False for a folder as well as for a missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace KS::TestSupport
