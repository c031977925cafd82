// The uninstaller: its copy in the installation folder, the complete
// journal beside it, and last its entry in the system's list of installed
// programs.
#include "KS.Engine.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "KS.Sys.Errors.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Shell.h"
#include "KS.Sys.Text.h"
#include "System.Remainder.Os.h"

namespace KS {

namespace {

constexpr int64_t CopyPiece = 1048576;
constexpr char16_t CreateFailed[] = u"não consegui criar o desinstalador: ";
constexpr char16_t CopyFailed[] = u"não consegui copiar o desinstalador: ";

// Writes the new uninstaller to the staged name: empty when it is whole
// there, else the start of the failure's message (its code in LastOsError).
std::u16string StageUninstaller(const TSetupEngine& engine, const std::u16string& staged) {
    if (engine.EmbeddedScript) {
        if (DiskWriteSeams().Copy(GetOwnExePath(), staged)) return {};
        SetLastOsError(GetLastError());
        return CreateFailed;
    }
    // Without a script of its own the uninstaller is the executable part in
    // front of the package.
    TOutFile output;
    if (!output.Open(staged)) return CreateFailed;
    // A package file that was never opened has no code of its own to report.
    if (engine.PackageFile->Handle == -1) SetLastOsError(ERROR_INVALID_HANDLE);
    std::vector<uint8_t> buffer;
    for (int64_t copied = 0; copied < engine.StubSize;) {
        const int64_t piece = std::min(CopyPiece, engine.StubSize - copied);
        buffer.resize(static_cast<size_t>(piece));
        if (!engine.PackageFile->ReadAt(static_cast<uint64_t>(copied), buffer.data(), piece) ||
            !output.Write(buffer.data(), piece))
            return CopyFailed;
        copied += piece;
    }
    return {};
}

} // namespace

// The uninstaller of an earlier installation in the folder is replaced only
// by a whole new one: a copy cut short (a full disk) must not leave that
// installation listed with an uninstaller that cannot start.
bool TSetupEngine::WriteUninstaller() {
    const std::u16string& target = Context->UninstallExe;
    const std::u16string staged = StagedPath(target);
    std::u16string failure = StageUninstaller(*this, staged);
    if (failure.empty()) {
        if (MoveFileExW(System::WStr(staged), System::WStr(target), MOVEFILE_REPLACE_EXISTING)) return true;
        SetLastOsError(GetLastError());
        failure = CreateFailed;
    }
    DiscardStagedFile(staged);
    Error(failure + OsErrorText(LastOsError()));
    return false;
}

namespace {

// The values that list the installation among the installed programs.
void WriteListing(TSetupEngine& engine, int32_t root, const std::u16string& key, bool view32) {
    const TSetupContext& context = *engine.Context;
    const auto setup = [&context](const char16_t* name) { return context.SetupValue(name, u""); };
    std::u16string displayName = setup(u"UninstallDisplayName");
    if (displayName.empty()) displayName = setup(u"AppName") + u" versão " + setup(u"AppVersion");
    std::u16string displayIcon = context.ExpandConstants(setup(u"UninstallDisplayIcon"));
    if (displayIcon.empty()) displayIcon = context.UninstallExe;
    const std::u16string quotedExe = u"\"" + context.UninstallExe + u"\"";
    const std::pair<const char16_t*, std::u16string> texts[] = {
        {u"DisplayName", displayName},
        {u"DisplayVersion", setup(u"AppVersion")},
        {u"Publisher", setup(u"AppPublisher")},
        {u"InstallLocation", AddTrailingBackslash(context.AppDir)},
        {u"UninstallString", quotedExe},
        {u"QuietUninstallString", quotedExe + u" /SILENT"},
        {u"DisplayIcon", displayIcon},
        {u"InstallDate", ReplaceAll(LocalDateStamp(), u"-", u"")},
    };
    for (const auto& [name, value] : texts) {
        WriteRegString(root, key, name, value, false, view32);
        CutPoint(u"listing");
    }
    // The links are written only when the script has them.
    const std::pair<const char16_t*, const char16_t*> links[] = {
        {u"URLInfoAbout", u"AppPublisherURL"},
        {u"HelpLink", u"AppSupportURL"},
        {u"URLUpdateInfo", u"AppUpdatesURL"},
        {u"Comments", u"AppComments"},
    };
    for (const auto& [name, source] : links) {
        const std::u16string value = setup(source);
        if (!value.empty()) WriteRegString(root, key, name, value, false, view32);
    }
    WriteRegDword(root, key, u"EstimatedSize", static_cast<uint32_t>(engine.FilesTotalSize() / 1024), view32);
    WriteRegDword(root, key, u"NoModify", 1, view32);
    WriteRegDword(root, key, u"NoRepair", 1, view32);
}

} // namespace

bool TSetupEngine::RegisterUninstaller() {
    if (!Context->SetupBool(u"Uninstallable", true)) return true;
    Observer->Status(u"Registrando o desinstalador...");
    // A copy cut short leaves its staged file: the uninstall removes it.
    Journal->AddFile(StagedPath(Context->UninstallExe));
    if (!SaveJournal(false) || !WriteUninstaller()) return false;
    CutPoint(u"uninstaller");

    const std::u16string key = UninstallKeyName(*Context);
    const int32_t root = Context->AllUsers ? 2 : 1;
    const bool view32 = !Context->Is64Bit;
    const bool listed = Context->SetupBool(u"CreateUninstallRegKey", true);
    if (listed) Journal->AddRegKey(static_cast<uint32_t>(root), view32, key, RegKeyExists(root, key, view32));
    // The listing comes last: a program that is listed has its uninstaller
    // and its whole journal.
    if (!SaveJournal(true)) return false;
    if (listed) WriteListing(*this, root, key, view32);
    return true;
}

} // namespace KS
