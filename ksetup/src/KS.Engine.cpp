/*
 * Implements the engine's setup-time steps and its error path. Init creates the context, script,
 * package file and both journals, and LoadScript must follow it: LoadScript parses the script,
 * applies [Setup], selects the default tasks and then calls FindPreviousInstall.
 * FindPreviousInstall fills PreviousInstall and may move Context->AppDir, which WriteJournalMeta
 * later records. Every failure goes through Error into LastError and the append-only log.
 * DownloadProgress dereferences Observer, which PrepareProvider stores only when there is a
 * provider.
 */
#include "KS.Engine.h"

#include <windows.h>

#include <new>
#include <string_view>

#include "KS.Sys.Errors.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Shell.h"
#include "KS.Sys.Text.h"
#include "System.Remainder.Exceptions.h"
#include "System.Remainder.Os.h"

namespace KS {

namespace {

constexpr char16_t ProductKey[] = u"Software\\Ostrel\\Dax";
constexpr char16_t AppPathsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Dax.exe";
constexpr char16_t BinExeSuffix[] = u"\\bin\\dax.exe";

// The installation folder that an App Paths entry for the program names: the
// folder above "Bin" when the program sits there, else the program's folder.
std::u16string FolderOfProgramPath(const std::u16string& program) {
    const std::u16string suffix = BinExeSuffix;
    const std::u16string lower = AsciiLowerCase(program);
    // The suffix is matched on the lower-cased copy but cut from the original, so the result keeps
    // its letter case. A program path ending in the suffix in any case yields the folder above
    // Bin; any other path yields its own folder through DirOfPath.
    if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
        return program.substr(0, program.size() - suffix.size());
    return DirOfPath(program);
}

} // namespace

TSetupEngine::~TSetupEngine() {
    // The check is needed because PackageFile stays null until Init runs.
    if (PackageFile) PackageFile->Close();
}

void TSetupEngine::Init() {
    Context = System::MakeRef<TSetupContext>();
    Context->Reset();
    Script = System::MakeRef<TScript>();
    PackageFile = System::MakeRef<TInFile>();
    Journal = System::MakeRef<TJournal>();
    EarlierJournal = System::MakeRef<TJournal>();
    SelectedTasks.clear();
    SilentLevel = 0;
    LastError.clear();
    PreviousInstall.Found = false;
}

bool TSetupEngine::LoadScript(const std::u16string& text) {
    // The one script this program loads is its own resource.
    EmbeddedScript = true;
    if (!Script->Parse(text)) {
        Error(u"roteiro inválido: " + Script->ErrorText);
        return false;
    }
    // ApplySetup comes first because FindPreviousInstall reads AllUsers, Is64Bit, AppDir and the
    // [Setup] values from the context.
    Context->ApplySetup(Script);
    SelectDefaultTasks();
    FindPreviousInstall();
    return true;
}

void TSetupEngine::FindPreviousInstall() {
    // Reset first, so a repeated search leaves nothing of an earlier result.
    PreviousInstall = {};
    // These are journal root indexes: 2 is HKLM for an all-users install, 1 is HKCU otherwise.
    const int32_t root = Context->AllUsers ? 2 : 1;
    const bool view32 = !Context->Is64Bit;
    const std::u16string uninstallKey = UninstallKeyName(*Context);
    std::u16string folder;
    std::u16string text;
    // The sources are tried in order, and the first non-empty folder wins. A value of only
    // backslashes strips to empty and counts as missing.
    if (ReadRegString(root, uninstallKey, u"InstallLocation", view32, text)) folder = StripTrailingBackslashes(text);
    if (folder.empty() && ReadRegString(root, ProductKey, u"InstallDir", view32, text))
        folder = StripTrailingBackslashes(text);
    // The empty name reads the key's default value, which holds the program's full path.
    if (folder.empty() && ReadRegString(root, AppPathsKey, u"", view32, text)) folder = FolderOfProgramPath(text);
    if (folder.empty()) {
        // An empty default folder is no folder: its "Bin\Dax.exe" would be
        // looked up in the current folder.
        const std::u16string candidate = StripTrailingBackslashes(Context->AppDir);
        if (!candidate.empty() && (IsExistingFile(CombinePath(candidate, u"Bin\\Dax.exe")) ||
                                   IsExistingFile(CombinePath(candidate, u"Dax.exe"))))
            folder = candidate;
    }
    if (folder.empty()) return;
    PreviousInstall.Found = true;
    PreviousInstall.Dir = folder;
    // The version comes only from the Uninstall key; a folder found any other way leaves Version
    // empty.
    if (ReadRegString(root, uninstallKey, u"DisplayVersion", view32, text)) PreviousInstall.Version = text;
    // The folder is adopted only while CommandLineDir is false. A script can turn adoption off
    // with UsePreviousAppDir, which defaults to true.
    if (Context->SetupBool(u"UsePreviousAppDir", true) && !CommandLineDir) Context->SetAppDir(folder);
}

void TSetupEngine::WriteJournalMeta(TJournal& journal) const {
    journal.SetMeta(u"AppId", Context->AppIdText());
    journal.SetMeta(u"AppName", Context->SetupValue(u"AppName", u""));
    journal.SetMeta(u"AppVersion", Context->SetupValue(u"AppVersion", u""));
    journal.SetMeta(u"AppDir", Context->AppDir);
    journal.SetMeta(u"Admin", Context->AllUsers ? u"1" : u"0");
    journal.SetMeta(u"X64", Context->Is64Bit ? u"1" : u"0");
    // The record is written only when the value is true. Undo reads it with the default "0", so a
    // missing record means no association notice.
    if (Context->SetupBool(u"ChangesAssociations", false)) journal.SetMeta(u"ChangesAssociations", u"1");
}

TCutHook& CutHook() {
    // Function-local static that starts null; tests install a hook by assigning through the
    // returned reference.
    static TCutHook hook = nullptr;
    return hook;
}

void CutPoint(const char16_t* point) {
    if (CutHook()) CutHook()(point);
}

void TSetupEngine::Log(const std::u16string& text) {
    // Each line opens, appends and closes the file on its own. Any failure drops the line silently
    // and only sets LastOsError.
    if (LogPath.empty()) return;
    TOutFile file;
    if (!file.Open(LogPath, TOpenDisposition::OpenAlways)) return;
    LARGE_INTEGER end{};
    // A zero move from FILE_END returns the current size, and that size becomes the write
    // position, so existing lines are kept.
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(file.Handle), LARGE_INTEGER{}, &end, FILE_END)) {
        SetLastOsError(GetLastError());
        return;
    }
    file.Position = end.QuadPart;
    file.WriteText(LocalDateStamp() + u" " + text + u"\r\n");
}

void TSetupEngine::Error(const std::u16string& text) {
    // Only the latest error is kept; each call overwrites the one before.
    LastError = text;
    Log(u"ERRO: " + text);
}

bool TSetupEngine::PrepareProvider(const System::TRef<TSetupObserver>& observer) {
    // Without a provider the observer is not stored, so Observer keeps whatever it held.
    if (!Provider) return true;
    Observer = observer;
    try {
        if (Provider->Prepare(*this, *observer)) return true;
        Error(Provider->LastError());
    } catch (...) {
        Error(CaughtExceptionText());
    }
    return false;
}

std::u16string TSetupEngine::ProviderSummary() {
    return Provider ? Provider->Summary() : std::u16string();
}

std::u16string CaughtExceptionText() {
    try {
        // Rethrows the exception being handled; called outside a handler, this ends the program
        // through std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return u"memória insuficiente";
    } catch (const System::Exception& e) {
        return u"erro inesperado: " + e.Message;
    } catch (const std::exception& e) {
        const std::string_view what = e.what();
        // The text from what() is taken as UTF-8 bytes.
        return u"erro inesperado: " + DecodeUtf8(reinterpret_cast<const uint8_t*>(what.data()), ptrdiff_t(what.size()));
    } catch (...) {
        return u"erro inesperado";
    }
}

void TSetupEngine::DownloadProgress(void* engine, int64_t bytes, uint8_t& cancel) {
    TSetupEngine& self = *static_cast<TSetupEngine*>(engine);
    // DownloadDone accumulates across calls. The cancel flag is only ever raised here, never
    // cleared.
    self.DownloadDone += bytes;
    self.Observer->Progress(self.DownloadDone, self.DownloadTotal);
    if (self.Observer->Cancelled()) cancel = 1;
}

} // namespace KS
