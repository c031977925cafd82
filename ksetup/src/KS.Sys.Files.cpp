/*
 * Wraps Win32 file, folder, version and system-path calls for the installer, turning each failure
 * into false, -1, 0 or an empty text, with the system's code stored through SetLastOsError.
 * TOwnedHandle keeps a handle as an int64_t, with -1 meaning closed, and TInFile and TOutFile
 * build on it. The whole-file helpers open one of these on the stack, so its destructor closes it
 * on every return. TOutFile::Write puts bytes on disk through DiskWriteSeams, so a test can swap
 * the call. The version.dll functions load on first use, and the system-folder queries share one
 * buffer helper that rejects empty or oversized results.
 */
#include "KS.Sys.Files.h"

#include <windows.h>
#include <winver.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "KS.Sys.Errors.h"
#include "KS.Sys.Text.h"
#include "System.Remainder.Encoding.h"
#include "System.Remainder.Os.h"

using System::FromWStr;
using System::TLazyProc;
using System::WStr;

namespace KS {

namespace {

// No single ReadFile or WriteFile moves more than this.
constexpr int64_t kIoPiece = 0x1000000;

// Going through intptr_t keeps the pointer's bits in 32- and 64-bit builds; INVALID_HANDLE_VALUE
// converts to -1, the same value the objects use for closed.
HANDLE AsHandle(int64_t value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }
int64_t HandleValue(HANDLE handle) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(handle)); }

void StoreLastError() { SetLastOsError(GetLastError()); }

// The default Write seam: a failed WriteFile leaves its code for the caller's GetLastError, and
// written reports the bytes done even on failure.
bool WriteToHandle(int64_t handle, const void* data, uint32_t count, uint32_t& written) {
    DWORD done = 0;
    const BOOL result = WriteFile(AsHandle(handle), data, count, &done, nullptr);
    written = done;
    return result;
}

// The default Copy seam; FALSE lets CopyFileW overwrite an existing target.
bool CopyOver(const std::u16string& source, const std::u16string& target) {
    return CopyFileW(WStr(source), WStr(target), FALSE);
}

bool IsGoneError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Clears a read-only attribute and deletes the file. 0 when the file is
// deleted or already gone, else the system's code.
DWORD DeleteFileNow(const std::u16string& path) {
    // A missing file or path counts as deleted; any other attribute failure still tries the
    // delete, so that the delete's own code is returned.
    const DWORD attributes = GetFileAttributesW(WStr(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (IsGoneError(GetLastError())) return 0;
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        // DeleteFileW refuses a read-only file, so the attribute is cleared first; if this fails,
        // the delete's error reports it.
        SetFileAttributesW(WStr(path), FILE_ATTRIBUTE_NORMAL);
    }
    if (DeleteFileW(WStr(path))) return 0;
    const DWORD error = GetLastError();
    return IsGoneError(error) ? 0 : error;
}

// The text a system call leaves in a buffer of `size` characters; empty when
// the call's result is not between 1 and that size.
template <class Call>
std::u16string CallForText(DWORD size, Call call) {
    // One extra character keeps the text terminated even when the call fills all size characters.
    std::vector<wchar_t> buffer(size_t(size) + 1, L'\0');
    const DWORD result = call(buffer.data(), size);
    // These calls return 0 on failure and the needed length when the buffer is too small, so with
    // size 1024 a result of 0 or 1300 both give an empty text.
    if (result < 1 || result > size) return {};
    return FromWStr(buffer.data());
}

} // namespace

// ---- File objects -------------------------------------------------------------

TOwnedHandle::~TOwnedHandle() { Close(); }

void TOwnedHandle::Close() {
    // Once closed, the handle is -1, so a second Close or the destructor after Close does nothing.
    if (Handle == -1) return;
    CloseHandle(AsHandle(Handle));
    Handle = -1;
}

bool TInFile::Open(const std::u16string& path) {
    Close();
    // Sharing read and write lets the file be read while another process holds it open for
    // writing.
    const HANDLE file = CreateFileW(WStr(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        StoreLastError();
        return false;
    }
    // Handle is set before the size query, so the Close below can release the handle and leave the
    // object closed, with Handle -1, whenever Open returns false.
    Handle = HandleValue(file);
    Size = 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        StoreLastError();
        Close();
        return false;
    }
    Size = size.QuadPart;
    return true;
}

bool TInFile::ReadAt(uint64_t offset, void* buffer, int64_t count) {
    if (Handle == -1) return false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    // Each read starts from an absolute seek, so ReadAt calls in any order need no shared
    // position.
    if (!SetFilePointerEx(AsHandle(Handle), at, nullptr, FILE_BEGIN)) {
        StoreLastError();
        return false;
    }
    auto* next = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        DWORD got = 0;
        // Pieces of at most kIoPiece keep each count within a DWORD; a 40 MiB read becomes reads
        // of 16, 16 and 8 MiB.
        if (!ReadFile(AsHandle(Handle), next, DWORD(std::min(count, kIoPiece)), &got, nullptr)) {
            StoreLastError();
            return false;
        }
        // At end of file ReadFile succeeds with 0 bytes, so without this check the loop would
        // never end on a file shorter than count.
        if (got == 0) {
            SetLastOsError(ERROR_HANDLE_EOF);
            return false;
        }
        next += got;
        count -= got;
    }
    return true;
}

bool TOutFile::Open(const std::u16string& path, TOpenDisposition disposition) {
    Close();
    // Position restarts at 0 even with OpenAlways, so it counts the bytes this object wrote, not
    // the file's length.
    Position = 0;
    // The disposition's values are the CreateFileW constants themselves; others may read the file
    // but not write it while it is open.
    const HANDLE file = CreateFileW(WStr(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    DWORD(disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        StoreLastError();
        return false;
    }
    Handle = HandleValue(file);
    return true;
}

bool TOutFile::Write(const void* data, int64_t count) {
    // An empty or negative count succeeds without touching the handle, even a closed one.
    if (count <= 0) return true;
    if (Handle == -1) return false;
    auto* next = static_cast<const uint8_t*>(data);
    for (int64_t left = count; left > 0;) {
        const DWORD piece = DWORD(std::min(left, kIoPiece));
        uint32_t written = 0;
        // Each piece goes through the seam, so a test can make a write stop short.
        if (!DiskWriteSeams().Write(Handle, next, piece, written)) {
            StoreLastError();
            return false;
        }
        // A short write succeeds without a code of its own: name it, or the
        // caller would report a failure with code 0.
        if (written < piece) {
            SetLastOsError(ERROR_HANDLE_DISK_FULL);
            return false;
        }
        next += written;
        left -= written;
    }
    // Position moves only after the whole loop, so a failure part-way leaves it unchanged although
    // some bytes are already on disk.
    Position += count;
    return true;
}

bool TOutFile::WriteText(const std::u16string& text) {
    const TBytes bytes = StringToUtf8Bytes(text);
    return Write(bytes.data(), int64_t(bytes.size()));
}

// ---- Whole files --------------------------------------------------------------

int64_t GetFileSizeByPath(const std::u16string& path) {
    // -1 covers every open failure, such as a folder path or a sharing conflict, and the code
    // stays in LastOsError.
    TInFile file;
    return file.Open(path) ? file.Size : -1;
}

bool ReadFileBytes(const std::u16string& path, TBytes& bytes) {
    bytes.clear();
    TInFile file;
    if (!file.Open(path)) return false;
    // The vector is sized from the size read at Open; a file that shrinks before the read gives
    // false with ERROR_HANDLE_EOF.
    bytes.resize(size_t(file.Size));
    return file.ReadAt(0, bytes.data(), file.Size);
}

bool WriteFileBytes(const std::u16string& path, const void* data, int64_t count) {
    TOutFile file;
    // Open defaults to CreateAlways, so an existing file is truncated before any byte is written.
    return file.Open(path) && file.Write(data, count);
}

bool WriteEmptyFile(const std::u16string& path) { return WriteFileBytes(path, nullptr, 0); }

TDiskWriteSeams& DiskWriteSeams() {
    // Built on the first call; every call returns the same object, so a test that replaces a
    // member changes every later write.
    static TDiskWriteSeams seams{WriteToHandle, CopyOver};
    return seams;
}

std::u16string DecodeTextBytes(const TBytes& bytes) {
    const size_t n = bytes.size();
    // Each pair is low byte then high byte, and an odd last byte is dropped: bytes 41 00 42 00
    // after the mark give "AB".
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::u16string text((n - 2) / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char16_t(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
        return text;
    }
    // The three mark bytes are skipped, so no U+FEFF reaches the text.
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return DecodeUtf8(bytes.data() + 3, ptrdiff_t(n - 3));
    // With no mark, the bytes are decoded as UTF-8, an empty buffer included.
    return DecodeUtf8(bytes.data(), ptrdiff_t(n));
}

bool ReadTextFile(const std::u16string& path, std::u16string& text) {
    text.clear();
    TBytes bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    text = DecodeTextBytes(bytes);
    return true;
}

uint64_t GetFileWriteTime(const std::u16string& path) {
    TOwnedHandle file;
    // Access 0 reads only metadata, and FILE_FLAG_BACKUP_SEMANTICS lets the same call open a
    // folder.
    const HANDLE handle = CreateFileW(WStr(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    // Once the owner holds the handle, the early return below still closes it.
    file.Handle = HandleValue(handle);
    FILETIME written;
    if (!GetFileTime(handle, nullptr, nullptr, &written)) return 0;
    // The halves form FILETIME's count of 100-ns intervals as one number, so a later write
    // compares greater.
    return (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

// ---- Versions -----------------------------------------------------------------

uint64_t GetFileVersion(const std::u16string& path) {
    // The statics are shared by every call and resolve their functions on first use.
    static TLazyProc<decltype(&::GetFileVersionInfoSizeW)> pGetFileVersionInfoSizeW(u"version.dll", "GetFileVersionInfoSizeW");
    static TLazyProc<decltype(&::GetFileVersionInfoW)> pGetFileVersionInfoW(u"version.dll", "GetFileVersionInfoW");
    static TLazyProc<decltype(&::VerQueryValueW)> pVerQueryValueW(u"version.dll", "VerQueryValueW");

    DWORD ignored = 0;
    const DWORD size = pGetFileVersionInfoSizeW()(WStr(path), &ignored);
    // Size 0 means either no version resource or a failed call; both give version 0.
    if (size == 0) return 0;
    TBytes info(size);
    if (!pGetFileVersionInfoW()(WStr(path), 0, size, info.data())) return 0;
    void* block = nullptr;
    UINT length = 0;
    // The root query "\\" yields the VS_FIXEDFILEINFO block; a block shorter than that struct is
    // rejected before the copy.
    if (!pVerQueryValueW()(info.data(), L"\\", &block, &length) || !block || length < sizeof(VS_FIXEDFILEINFO))
        return 0;
    VS_FIXEDFILEINFO fixed;
    // Copying it out means the block's alignment inside the buffer does not matter.
    std::memcpy(&fixed, block, sizeof fixed);
    // 0xFEEF04BD is the signature the platform defines for this structure.
    if (fixed.dwSignature != 0xFEEF04BD) return 0;
    return (uint64_t(fixed.dwProductVersionMS) << 32) | fixed.dwProductVersionLS;
}

uint64_t ParseVersion(const std::u16string& text) {
    // Parts beyond the fourth are ignored.
    const TStringArray parts = SplitByChar(TrimText(text), u'.');
    uint64_t version = 0;
    for (size_t i = 0; i < 4; ++i) {
        int64_t part = 0;
        // "1.2" gives the parts 1, 2, 0 and 0, so 0x0001000200000000.
        if (i >= parts.size() || !TryParseInt64(parts[i], part)) part = 0;
        // Each part keeps only its low 16 bits, so 65537 counts as 1.
        version = (version << 16) | (uint64_t(part) & 0xFFFF);
    }
    return version;
}

// ---- Folders ------------------------------------------------------------------

bool IsExistingFolder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(WStr(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFile(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(WStr(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string StagedPath(const std::u16string& target) {
    return target + u".ksetup.tmp";
}

void DiscardStagedFile(const std::u16string& staged) {
    // The failure that led here is saved first, because a failed delete would overwrite
    // LastOsError.
    const uint32_t reason = LastOsError();
    DeleteFileEvenReadOnly(staged);
    SetLastOsError(reason);
}

bool ReplaceFileWhole(const std::u16string& path, const void* data, int64_t count) {
    const std::u16string staged = StagedPath(path);
    bool whole = false;
    {
        TOutFile file;
        whole = file.Open(staged) && file.Write(data, count);
        // The bytes are flushed before the rename, so the name never points at content that is not
        // yet on disk.
        if (whole && !FlushFileBuffers(AsHandle(file.Handle))) {
            StoreLastError();
            whole = false;
        }
    }
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move itself is on disk.
    if (whole && MoveFileExW(WStr(staged), WStr(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // Only the move's failure needs storing here: a failed open, write or flush has already stored
    // its own code.
    if (whole) StoreLastError();
    DiscardStagedFile(staged);
    return false;
}

bool DeleteFileEvenReadOnly(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(WStr(path));
    // Unlike DeleteFileNow, a file that is already missing counts as a failure here, and its code
    // is stored.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        StoreLastError();
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(WStr(path), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(WStr(path))) return true;
    StoreLastError();
    return false;
}

bool CreateDirPath(const std::u16string& path) {
    // The path is normalized before any test, and its trailing backslashes are stripped, so a path
    // with or without the final backslash names the same folder.
    const std::u16string folder = StripTrailingBackslashes(NormalizeSlashes(path));
    if (folder.empty()) return false;
    if (IsExistingFolder(folder)) return true;
    const std::u16string parent = DirOfPath(folder);
    if (!parent.empty() && parent != folder && !IsExistingFolder(parent) && !CreateDirPath(parent)) return false;
    if (!CreateDirectoryW(WStr(folder), nullptr)) {
        StoreLastError();
        // Made meanwhile by someone else counts; a file of that name does not.
        return IsExistingFolder(folder);
    }
    return true;
}

void DeleteFolderTree(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(WStr(path));
    // Anything that is not an existing folder is left alone, and no code is set.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // A junction or directory link is removed as a link: entering it would
    // let an elevated uninstall delete whatever it points to.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<FolderEntry> entries;
        // Folders are listed too so the recursion reaches them; the "*" mask takes every name.
        ListFolder(path, u"*", true, entries);
        for (const FolderEntry& entry : entries) {
            if (entry.IsFolder) {
                // A sub-folder's failure is not returned; LastOsError keeps only the latest code.
                DeleteFolderTree(entry.Path);
            } else if (const DWORD error = DeleteFileNow(entry.Path)) {
                // A file that will not go is skipped and its code kept, so the rest of the tree is
                // still tried.
                SetLastOsError(error);
            }
        }
    }
    // Fails while anything is left inside; a link is removed here without its target being
    // touched.
    if (!RemoveDirectoryW(WStr(path))) StoreLastError();
}

void ListFolder(const std::u16string& folder, const std::u16string& mask, bool includeFolders,
                std::vector<FolderEntry>& entries) {
    // Each entry gets the prefix with exactly one backslash, whatever the folder's own ending.
    const std::u16string prefix = AddTrailingBackslash(folder);
    WIN32_FIND_DATAW found;
    // The system lists every name and WildcardMatch applies the mask, so the mask follows that
    // function's rules.
    const HANDLE search = FindFirstFileW(WStr(prefix + u"*"), &found);
    // A missing or unreadable folder adds nothing and sets no code.
    if (search == INVALID_HANDLE_VALUE) return;
    // FindClose runs on every way out of the function, including the end of the loop.
    const std::unique_ptr<void, decltype(&FindClose)> closer(search, &FindClose);
    do {
        const std::u16string name = FromWStr(found.cFileName);
        // A continue inside a do-while jumps to its condition, so skipped names still move the
        // search on.
        if (name == u"." || name == u"..") continue;
        const bool isFolder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if ((isFolder && !includeFolders) || !WildcardMatch(name, mask)) continue;
        // A file's size joins the two 32-bit halves; a folder records 0.
        const uint64_t size = isFolder ? 0 : (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entries.push_back(FolderEntry{prefix + name, isFolder, size});
    } while (FindNextFileW(search, &found));
}

bool DeleteFileWithRetry(const std::u16string& path, bool& restartNeeded) {
    // Three attempts with 300 ms pauses between them and none after the last: at most 600 ms of
    // waiting before the fallback.
    for (int attempt = 1;; ++attempt) {
        const DWORD error = DeleteFileNow(path);
        if (error == 0) return true;
        SetLastOsError(error);
        if (attempt == 3) break;
        Sleep(300);
    }
    // A null target schedules the deletion for the next restart; if that fails, its code replaces
    // the delete's.
    if (!MoveFileExW(WStr(path), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        StoreLastError();
        return false;
    }
    // restartNeeded is only ever set, never cleared, so one flag can gather many deletions.
    restartNeeded = true;
    return true;
}

int64_t GetFreeDiskSpace(const std::u16string& path) {
    std::u16string folder = path;
    while (folder.size() >= 4 && !IsExistingFolder(folder)) folder = DirOfPath(folder);
    ULARGE_INTEGER freeBytes;
    // The first output is the space free to this caller, which quotas can make less than the
    // volume's total free space.
    if (!GetDiskFreeSpaceExW(WStr(folder), &freeBytes, nullptr, nullptr)) return -1;
    return int64_t(freeBytes.QuadPart);
}

// ---- System folders and environment -------------------------------------------

std::u16string GetTempFolder() {
    // GetTempPathW ends its path with a backslash, which is stripped; an empty or too-long result
    // falls back to the fixed folder.
    const std::u16string folder = CallForText(1024, [](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
    return folder.empty() ? u"C:\\Windows\\Temp" : StripTrailingBackslashes(folder);
}

std::u16string GetSystemFolder() {
    const std::u16string folder = CallForText(1024, [](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); });
    return folder.empty() ? u"C:\\Windows\\System32" : folder;
}

std::u16string GetWindowsFolder() {
    const std::u16string folder = CallForText(1024, [](wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); });
    return folder.empty() ? u"C:\\Windows" : folder;
}

std::u16string GetLocalAppDataDir() {
    // 32768 characters holds the largest environment value the system allows.
    return CallForText(32768, [](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(L"LOCALAPPDATA", b, n); });
}

std::u16string ExpandEnvText(const std::u16string& text) {
    const std::u16string expanded =
        CallForText(32768, [&](wchar_t* b, DWORD n) { return ExpandEnvironmentStringsW(WStr(text), b, n); });
    // An empty expansion, from a failure or from empty input, gives the input back unchanged.
    return expanded.empty() ? text : expanded;
}

std::u16string GetOwnExePath() {
    // A null module asks for the running executable's own path.
    return CallForText(32768, [](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); });
}

std::u16string CurrentFolder() {
    return CallForText(32768, [](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); });
}

} // namespace KS
