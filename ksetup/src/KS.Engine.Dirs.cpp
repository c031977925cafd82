// Folders and deletions: the folder creator every step uses, the
// installation folder with [Dirs], and the deletions of [InstallDelete] and
// of the journal's "X|" records.
#include "KS.Engine.h"

#include <windows.h>

#include <vector>

#include "KS.Sys.Errors.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Text.h"
#include "System.Remainder.Os.h"

namespace KS {

namespace {

// The path as a folder: backslashes, no trailing one.
std::u16string FolderOfPath(const std::u16string& path) {
    return StripTrailingBackslashes(NormalizeSlashes(path));
}

// The folders that do not exist on the way to the folder, outermost first.
std::vector<std::u16string> MissingFolders(const std::u16string& folder) {
    std::vector<std::u16string> missing;
    for (std::u16string at = folder; !at.empty() && !IsExistingFolder(at);) {
        missing.insert(missing.begin(), at);
        const std::u16string parent = DirOfPath(at);
        if (parent == at) break;
        at = parent;
    }
    return missing;
}

} // namespace

bool TSetupEngine::CreateDirs(const std::u16string& path) {
    const std::u16string folder = FolderOfPath(path);
    if (folder.empty()) return true;
    const auto fail = [this](const std::u16string& failed) {
        Error(u"não consegui criar a pasta \"" + failed + u"\": " + OsErrorText(LastOsError()));
        return false;
    };
    // A folder that the current folder or drive would complete (a shell
    // folder that could not be resolved) is never made.
    if (!IsFullPath(folder)) {
        SetLastOsError(ERROR_BAD_PATHNAME);
        return fail(folder);
    }
    for (const std::u16string& missing : MissingFolders(folder)) {
        if (!CreateDirPath(missing)) return fail(missing);
        Journal->AddDir(missing);
    }
    return true;
}

void TSetupEngine::JournalDirs(const std::u16string& path) {
    const std::u16string folder = FolderOfPath(path);
    if (folder.empty() || !IsFullPath(folder)) return;
    for (const std::u16string& missing : MissingFolders(folder)) Journal->AddDir(missing);
}

bool TSetupEngine::CreateDirsSection() {
    if (!CreateDirs(Context->AppDir)) return false;
    for (const System::TRef<TParams>& entry : Script->EnsureSection(u"Dirs")->Entries) {
        if (!TaskFilter(*entry)) continue;
        const std::u16string path = Context->ExpandConstants(entry->GetValue(u"Name", u""));
        if (!path.empty() && !CreateDirs(path)) return false;
    }
    return true;
}

void TSetupEngine::InstallDeleteSection() {
    for (const System::TRef<TParams>& entry : Script->EnsureSection(u"InstallDelete")->Entries)
        if (TaskFilter(*entry))
            DeleteByType(AsciiLowerCase(entry->GetValue(u"Type", u"files")),
                         Context->ExpandConstants(entry->GetValue(u"Name", u"")), RebootNeeded);
}

void DeleteByType(const std::u16string& type, const std::u16string& path, bool& restartNeeded) {
    // A relative path would delete in whatever the current folder is.
    if (!IsFullPath(path)) {
        SetLastOsError(ERROR_BAD_PATHNAME);
        return;
    }
    if (type == u"dirifempty") {
        if (!RemoveDirectoryW(System::WStr(path))) SetLastOsError(GetLastError());
        return;
    }
    const bool withFolders = type == u"filesandordirs";
    if (path.find_first_of(u"*?") != std::u16string::npos) {
        std::vector<FolderEntry> entries;
        ListFolder(DirOfPath(path), NameOfPath(path), withFolders, entries);
        for (const FolderEntry& entry : entries) {
            if (entry.IsFolder)
                DeleteFolderTree(entry.Path);
            else
                DeleteFileWithRetry(entry.Path, restartNeeded);
        }
    } else if (withFolders && IsExistingFolder(path)) {
        DeleteFolderTree(path);
    } else {
        DeleteFileWithRetry(path, restartNeeded);
    }
}

} // namespace KS
