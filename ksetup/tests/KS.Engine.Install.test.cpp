/*
 * Tests the setup engine's whole install against a sandbox folder and registry key. SetUp fills a
 * fixture script with the test's folder, key, child program and name, and that script has folders,
 * deletions, shortcuts, registry entries and run entries. Each test then installs it silently
 * through a fake file provider and a recording observer. It checks what the install placed and
 * what it wrote to the uninstall journal, or that a failure rolled everything back to what SetUp
 * left. TearDown removes the shortcut group and the uninstall key, which lie outside the sandbox;
 * the failure loops call it themselves between cases. ExpectNothingInstalled is the shared check
 * that a rollback or an uninstall restored SetUp's state.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

#include "KS.Engine.h"
#include "KS.Sys.Errors.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Shell.h"
#include "KS.Sys.Text.h"
#include "KS.Test.Engine.h"
#include "KS.Test.Inspect.h"
#include "KS.Test.Lock.h"
#include "KS.Test.Observer.h"
#include "KS.Test.Provider.h"
#include "KS.Test.Sandbox.h"
#include "System.Remainder.Exceptions.h"
#include "System.Remainder.Os.h"
#include "TestSupport.h"

using namespace KS;
using namespace KS::TestSupport;
using System::MakeRef;
using System::TRef;
using KsTest::Narrow;

namespace {

// Root numbers as the registry helpers take them; the same numbers are the second field of
// registry journal records, so HKLM appears as RK|2|32|... in the expected journal.
constexpr int32_t HKCU = 1;
constexpr int32_t HKLM = 2;

// Every section the install reads, all kept inside the test's own folder
// and keys: @F@ is the folder, @K@ the key, @C@ the child program, @N@ the
// test's name. The registry goes to the 32-bit view (no 64-bit mode).
const std::u16string FixtureScript = uR"([Setup]
AppId=KSetupTests_@N@
AppName=Ostrel Dax Teste
AppVersion=2.1
AppPublisher=Ostrel
AppPublisherURL=https://localhost/dax
DefaultDirName=@F@\app
DefaultGroupName=KSetupTests @N@
UsePreviousAppDir=no

[Dirs]
Name: "{app}\dados\cache"

[InstallDelete]
Type: files; Name: "{app}\velho\*.tmp"

[UninstallDelete]
Type: filesandordirs; Name: "{app}\dados\cache"

[UninstallRun]
Filename: "@C@"; Parameters: "report @F@\uninstall-ran.txt 0"; Flags: runhidden

[Icons]
Name: "{group}\Dax"; Filename: "{app}\bin\dax.exe"; Parameters: "--novo"; Comment: "Editor {app}"
Name: "{group}\Ausente"; Filename: "{app}\bin\ausente.exe"; Flags: createonlyiffileexists

[Registry]
Root: HKA; Subkey: "@K@\Dax"; ValueType: string; ValueName: "InstallDir"; ValueData: "{app}"; Flags: uninsdeletekey
Root: HKA; Subkey: "@K@\Dax"; ValueType: dword; ValueName: "Build"; ValueData: "0x10"
Root: HKCU; Subkey: "@K@\Shared"; ValueType: expandsz; ValueName: "Home"; ValueData: "%USERPROFILE%\dax"; Flags: uninsdeletevalue uninsdeletekeyifempty
Root: HKCU; Subkey: "@K@\Env"; ValueType: expandsz; ValueName: "Path"; ValueData: "{app}\bin"; Flags: pathappend

[Run]
Filename: "@C@"; Parameters: "report @F@\run.txt 0"; Flags: runhidden
Filename: "@C@"; Parameters: "report @F@\post.txt 0"; Flags: runhidden postinstall waituntilterminated
Filename: "@C@"; Parameters: "report @F@\skipped.txt 0"; Flags: runhidden postinstall skipifsilent
)";

// Fixture that owns the sandbox folder and key, the script made from FixtureScript, the provider
// and observer shared by every engine a test loads, and the engine loaded last.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        script = FixtureScript;
        // Every placeholder is replaced across the whole script, including inside the run entries'
        // parameters, so run.txt and the other report files land in the sandbox folder.
        for (const auto& [mark, value] : {std::pair{u"@F@", folder.Path()}, std::pair{u"@K@", key.Path()},
                                          std::pair{u"@C@", KsTest::ChildExePath()},
                                          std::pair{u"@N@", SafeKeyName(KsTest::TestName())}})
            script = ReplaceAll(script, mark, value);
        // Two files of 3000 and 2000 bytes, 5000 in all, which the EstimatedSize check later
        // expects as 4.
        provider->Files = {{u"bin\\dax.exe", std::string(3000, 'x')}, {u"lib\\rtl.bin", std::string(2000, 'r')}};
        // A list value that was there before the install.
        ASSERT_TRUE(WriteRegString(HKCU, key / u"Env", u"Path", u"C:\\keep", true, false));
        // A file in the sandbox but outside the app folder that no install or undo may touch.
        ASSERT_TRUE(WriteBytes(folder / u"keep.txt", "antes"));
    }

    void TearDown() override {
        // GroupFolder and UninstallKeyName both need a loaded engine's context, so nothing is
        // cleaned when no test loaded one.
        if (engine) {
            DeleteFolderTree(GroupFolder());
            DeleteRegKeyTree(HKLM, UninstallKeyName(*engine->Context), true);
        }
    }

    // A loaded engine with the fake provider, silent.
    TSetupEngine& Engine(const std::u16string& extra = u"") {
        // Each call replaces the previous engine, so TearDown and GroupFolder only see the last
        // one loaded; extra text is appended after the fixture sections.
        engine = LoadedEngine(script + extra, folder / u"setup.log");
        engine->Provider = provider;
        // The silent level is what makes the skipifsilent run entry be skipped while the other
        // postinstall entry still runs.
        engine->SilentLevel = 1;
        return *engine;
    }

    std::u16string App(const std::u16string& name = u"") const {
        // With no name this is the install folder itself, folder\app, which the fixture script's
        // DefaultDirName points to.
        return name.empty() ? folder / u"app" : CombinePath(folder / u"app", name);
    }
    std::u16string GroupFolder() const { return engine->Context->ExpandConstants(u"{group}"); }
    std::u16string UninstallKey() const { return UninstallKeyName(*engine->Context); }

    // Reads the journal that the install saved to disk rather than the engine's in-memory one; an
    // unreadable file gives an empty list, so an equality check fails instead of throwing.
    std::vector<std::u16string> JournalFile() const {
        auto journal = MakeRef<TJournal>();
        if (!journal->LoadFromFile(App(u"unins000.dat"))) return {};
        return journal->Records();
    }

    // Nothing of an install is left: files, folders, shortcuts, keys.
    void ExpectNothingInstalled() const {
        // Checks against the state SetUp made: no app folder, no shortcut group, no Dax or Shared
        // key, no uninstall key, Path back to C:\keep and keep.txt unchanged.
        EXPECT_FALSE(IsExistingFolder(App()));
        EXPECT_FALSE(IsExistingFolder(GroupFolder()));
        EXPECT_FALSE(RegKeyPresent(HKLM, key / u"Dax", true));
        EXPECT_FALSE(RegKeyPresent(HKCU, key / u"Shared", true));
        EXPECT_FALSE(RegKeyPresent(HKLM, UninstallKey(), true));
        std::u16string path;
        EXPECT_TRUE(ReadRegString(HKCU, key / u"Env", u"Path", false, path));
        EXPECT_EQ(Narrow(path), "C:\\keep");
        EXPECT_EQ(ReadBytes(folder / u"keep.txt"), "antes");
    }

    TTestFolder folder;
    TTestKey key;
    std::u16string script;
    // Shared by every engine that Engine() loads, so settings such as FailAtFile carry over
    // between cases until reset.
    TRef<TFakeFileProvider> provider = MakeRef<TFakeFileProvider>();
    // Replaced per case in the loops, since a case may set CancelAtPoll on it and StatusTexts
    // accumulates.
    TRef<TRecordingObserver> observer = MakeRef<TRecordingObserver>();
    TRef<TSetupEngine> engine;
};

} // namespace

TEST_F(Install, PlacesEverythingAndTheUninstallTakesItBack) {
    TSetupEngine& setup = Engine();
    ASSERT_TRUE(setup.Install(observer)) << Narrow(setup.LastError);
    EXPECT_FALSE(setup.RebootNeeded);

    EXPECT_EQ(ReadBytes(App(u"bin\\dax.exe")), std::string(3000, 'x'));
    EXPECT_TRUE(IsExistingFolder(App(u"dados\\cache")));
    // The uninstaller is a copy of the running executable, so the two sizes match.
    EXPECT_EQ(GetFileSizeByPath(App(u"unins000.exe")), GetFileSizeByPath(GetOwnExePath()));

    TLinkContents link;
    ASSERT_TRUE(LoadLink(GroupFolder() + u"\\Dax.lnk", link));
    EXPECT_TRUE(EqualsIgnoreCase(link.Target, App(u"bin\\dax.exe"))) << Narrow(link.Target);
    EXPECT_EQ(link.Arguments, u"--novo");
    EXPECT_EQ(link.Folder, App());
    // The shortcut comment is stored as written, with {app} unexpanded.
    EXPECT_EQ(link.Description, u"Editor {app}");
    // ausente.exe is not among the provider's files, so createonlyiffileexists skips this
    // shortcut.
    EXPECT_FALSE(FileExists(GroupFolder() + u"\\Ausente.lnk"));

    // 32-bit view only; HKA is the machine for an all-users install.
    std::u16string text;
    EXPECT_TRUE(ReadRegString(HKLM, key / u"Dax", u"InstallDir", true, text));
    EXPECT_EQ(text, App());
    // The dword data 0x10 is read as hexadecimal and gives 16.
    EXPECT_EQ(RegDwordValue(HKLM, key / u"Dax", u"Build", true), 16);
    // An all-users install without 64-bit mode writes nothing to the 64-bit view.
    EXPECT_FALSE(RegKeyPresent(HKLM, key / u"Dax", false));
    EXPECT_EQ(RegValueKind(HKCU, key / u"Shared", u"Home", true), REG_EXPAND_SZ);
    EXPECT_TRUE(ReadRegString(HKCU, key / u"Env", u"Path", true, text));
    // pathappend joins the new item to the existing value with a semicolon: C:\keep becomes
    // C:\keep;<app>\bin.
    EXPECT_EQ(text, u"C:\\keep;" + App(u"bin"));

    const std::u16string uninstall = UninstallKey();
    // Wine's registry lists values sorted by name, so only the set shows.
    std::vector<std::u16string> names = RegValueNames(HKLM, uninstall, true);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"DisplayIcon", u"DisplayName", u"DisplayVersion",
                                                  u"EstimatedSize", u"InstallDate", u"InstallLocation", u"NoModify",
                                                  u"NoRepair", u"Publisher", u"QuietUninstallString",
                                                  u"URLInfoAbout", u"UninstallString"}));
    const std::u16string quoted = u"\"" + App(u"unins000.exe") + u"\"";
    // InstallDate is the local date stamp with its hyphens removed; QuietUninstallString is the
    // quoted uninstaller path followed by /SILENT.
    const std::pair<const char16_t*, std::u16string> values[] = {
        {u"DisplayName", u"Ostrel Dax Teste versão 2.1"}, {u"InstallLocation", App() + u"\\"},
        {u"UninstallString", quoted}, {u"QuietUninstallString", quoted + u" /SILENT"},
        {u"DisplayIcon", App(u"unins000.exe")}, {u"InstallDate", ReplaceAll(LocalDateStamp(), u"-", u"")}};
    for (const auto& [name, expected] : values) {
        EXPECT_TRUE(ReadRegString(HKLM, uninstall, name, true, text));
        EXPECT_EQ(Narrow(text), Narrow(expected)) << Narrow(name);
    }
    // Derived from the provider's 3000 + 2000 bytes.
    EXPECT_EQ(RegDwordValue(HKLM, uninstall, u"EstimatedSize", true), 4);  // 5000 bytes
    EXPECT_EQ(RegDwordValue(HKLM, uninstall, u"NoRepair", true), 1);

    const std::u16string k = key.Path();
    // The expected order follows the install's steps: parent-first folder records for each folder
    // made, the uninstall delete and run entries, the files, the shortcuts, registry records, the
    // uninstaller's temporary copy and key, then the M| metadata. Entries without uninstall flags,
    // such as Build, and the skipped shortcut leave no record.
    EXPECT_EQ(JournalFile(),
              (std::vector<std::u16string>{
                  u"D|" + App(), u"D|" + App(u"dados"), u"D|" + App(u"dados\\cache"),
                  u"X|filesandordirs|" + App(u"dados\\cache"),
                  u"R|" + KsTest::ChildExePath() + u"|report " + folder.Path() + u"\\uninstall-ran.txt 0|" + App() +
                      u"|runhidden",
                  u"D|" + App(u"bin"), u"F|" + App(u"bin\\dax.exe"), u"D|" + App(u"lib"), u"F|" + App(u"lib\\rtl.bin"),
                  u"D|" + GroupFolder(), u"F|" + GroupFolder() + u"\\Dax.lnk", u"RK|2|32|" + k + u"\\Dax",
                  u"RE|1|32|" + k + u"\\Shared", u"RV|1|32|" + k + u"\\Shared|Home",
                  u"PA|1|32|" + k + u"\\Env|Path|" + App(u"bin"), u"F|" + App(u"unins000.exe.ksetup.tmp"),
                  u"RK|2|32|" + uninstall,
                  u"M|AppId|KSetupTests_" + SafeKeyName(KsTest::TestName()), u"M|AppName|Ostrel Dax Teste",
                  u"M|AppVersion|2.1", u"M|AppDir|" + App(), u"M|Admin|1", u"M|X64|0"}));

    // A silent run: the plain entry and the post-install one, not the one
    // skipped when silent.
    EXPECT_TRUE(FileExists(folder / u"run.txt"));
    EXPECT_TRUE(FileExists(folder / u"post.txt"));
    EXPECT_FALSE(FileExists(folder / u"skipped.txt"));
    // The first status text is the preparing one, and the log starts and ends with the install's
    // banner lines.
    EXPECT_EQ(observer->StatusTexts().front(), u"Preparando...");
    const std::vector<std::u16string> log = LogLines(folder / u"setup.log");
    EXPECT_EQ(Narrow(log.front()), Narrow(u"--- instalando Ostrel Dax Teste 2.1 em " + App()));
    EXPECT_EQ(Narrow(log.back()), Narrow(u"--- instalação concluída"));

    // The uninstall: everything but the uninstaller's own two files.
    auto journal = MakeRef<TJournal>();
    // Undoes from the journal file on disk, as the real uninstaller would, with a plain observer.
    ASSERT_TRUE(journal->LoadFromFile(App(u"unins000.dat")));
    auto plain = MakeRef<TSetupObserver>();
    EXPECT_TRUE(journal->Undo(*plain, true));
    // The UninstallRun entry ran during the undo.
    EXPECT_TRUE(FileExists(folder / u"uninstall-ran.txt"));
    // Removing these two files and then the emptied app folder by hand is what lets
    // ExpectNothingInstalled require the app folder to be gone.
    DeleteFileW(System::WStr(App(u"unins000.exe")));
    DeleteFileW(System::WStr(App(u"unins000.dat")));
    RemoveDirectoryW(System::WStr(App()));
    ExpectNothingInstalled();
}

TEST_F(Install, EveryFailureLeavesNothingBehind) {
    // A file where the script wants a folder: folders that cannot be made.
    ASSERT_TRUE(WriteBytes(folder / u"arquivo", "x"));
    // Longer than the 255 characters a registry key name may have, so creating such a key fails.
    const std::u16string longName(300, u'k');
    struct TCase {
        const char* Name;
        std::u16string Extra;                 // appended to the script
        std::function<void(TSetupEngine&)> Arrange;
        // When Prefix is true only the start is compared, because the rest carries system error
        // text.
        std::u16string Error;                 // the whole text, or its start with ...
        bool Prefix;
    };
    // The registration and journal cases make a folder with the name of the uninstaller or the
    // journal file, so writing that file fails late in the install.
    const TCase cases[] = {
        {"empty installation folder", u"", [](TSetupEngine& e) { e.Context->SetAppDir(u""); },
         u"a pasta de instalação está vazia", false},
        {"a folder that cannot be made", u"[Dirs]\nName: \"" + folder.Path() + u"\\arquivo\\sub\"\n", nullptr,
         u"não consegui criar a pasta \"" + folder.Path() + u"\\arquivo\"", true},
        {"provider failure", u"", [this](TSetupEngine&) { provider->FailAtFile = 1; },
         u"falha simulada do provedor", false},
        {"cancel during the files", u"", [this](TSetupEngine&) { observer->CancelAtPoll = 2; },
         u"Instalação cancelada.", false},
        {"registry failure", u"[Registry]\nRoot: HKCU; Subkey: \"" + key.Path() + u"\\" + longName +
                                 u"\"; ValueType: string; ValueName: \"x\"; ValueData: \"y\"\n",
         nullptr, u"não consegui gravar no registro (", true},
        {"registration failure", u"[Dirs]\nName: \"{app}\\unins000.exe\"\n", nullptr,
         u"não consegui criar o desinstalador: ", true},
        {"journal that cannot be saved", u"[Dirs]\nName: \"{app}\\unins000.dat\"\n", nullptr,
         u"não consegui gravar o diário de desinstalação: ", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reset before each case because the provider is shared and the provider-failure case sets
        // it to 1.
        provider->FailAtFile = -1;
        observer = MakeRef<TRecordingObserver>();
        TSetupEngine& setup = Engine(c.Extra);
        // Arrange runs after loading, so it can override what the load set, such as emptying the
        // app folder.
        if (c.Arrange) c.Arrange(setup);
        EXPECT_FALSE(setup.Install(observer));
        if (c.Prefix)
            EXPECT_TRUE(HasPrefix(setup.LastError, c.Error)) << Narrow(setup.LastError);
        else
            EXPECT_EQ(Narrow(setup.LastError), Narrow(c.Error));
        ExpectNothingInstalled();
        // No run entry ran, since a failed install never reaches the run step.
        EXPECT_FALSE(FileExists(folder / u"run.txt"));
        // Cleans the group and uninstall key of this case's engine before the next case loads
        // another.
        TearDown();
    }
}

TEST_F(Install, AnExceptionOutOfTheProviderFailsAndRollsBackLikeAnyFailure) {
    // The provider raises in the middle of its files, after the first one
    // is in place, or while it prepares.
    class TRaisingProvider : public TFakeFileProvider {
    public:
        std::function<void()> Raise;
        bool RaiseInPrepare = false;
        // Raising in Prepare lets the same provider also check the error text of PrepareProvider.
        bool Prepare(TSetupEngine& engine, TSetupObserver& observer) override {
            if (RaiseInPrepare) Raise();
            return TFakeFileProvider::Prepare(engine, observer);
        }
        bool InstallFiles(TSetupEngine& engine, TSetupObserver& observer) override {
            // Failing at index 1 leaves exactly one file installed before Raise throws, which the
            // size check below relies on.
            FailAtFile = 1;
            TFakeFileProvider::InstallFiles(engine, observer);
            Raise();
            return true;
        }
    };
    // Each kind of exception maps to its own text: bad_alloc to the memory message,
    // System::Exception to the unexpected-error prefix plus its message, and anything else to the
    // bare prefix.
    const struct {
        const char* Name;
        std::function<void()> Raise;
        std::u16string Error;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, u"memória insuficiente"},
        {"a library exception", [] { throw System::Exception(u"função ausente"); },
         u"erro inesperado: função ausente"},
        {"anything else", [] { throw 42; }, u"erro inesperado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto raising = MakeRef<TRaisingProvider>();
        raising->Files = provider->Files;
        raising->Raise = c.Raise;
        // Removed so that the log read below holds only this case's lines.
        DeleteFileW(System::WStr(folder / u"setup.log"));
        TSetupEngine& setup = Engine();
        setup.Provider = raising;
        EXPECT_FALSE(setup.Install(observer));
        EXPECT_EQ(Narrow(setup.LastError), Narrow(c.Error));
        // Asserted so that the rollback checks below run only when one file really had been
        // placed.
        ASSERT_EQ(raising->Installed.size(), 1u);
        ExpectNothingInstalled();
        // The last status is the undo one, showing that the rollback ran after the exception.
        EXPECT_EQ(observer->LastStatus(), u"Desfazendo...");
        const std::vector<std::u16string> log = LogLines(folder / u"setup.log");
        EXPECT_NE(std::find(log.begin(), log.end(), u"ERRO: " + c.Error), log.end());

        // Same engine, now raising before any file: PrepareProvider must turn the exception into
        // the same error text.
        raising->RaiseInPrepare = true;
        EXPECT_FALSE(setup.PrepareProvider(observer));
        EXPECT_EQ(Narrow(setup.LastError), Narrow(c.Error));
        TearDown();
    }
}

TEST_F(Install, NotEnoughSpaceFailsBeforeAnythingAndEqualSpacePasses) {
    // A folder on a volume whose free space nothing changes while the test
    // runs (Wine's Z: is the host's root; /dev is a memory file system), and
    // which cannot be made: past the space check the folder step fails.
    const std::u16string appDir = u"Z:\\dev\\null\\app";
    const int64_t free = GetFreeDiskSpace(appDir);
    ASSERT_GT(free, 0);
    class TSizedProvider : public TFakeFileProvider {
    public:
        int64_t Total = 0;
        int64_t TotalSize() override { return Total; }
    };
    for (int64_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        observer = MakeRef<TRecordingObserver>();
        auto sized = MakeRef<TSizedProvider>();
        TSetupEngine& setup = Engine();
        setup.Provider = sized;
        setup.Context->SetAppDir(appDir);
        // RequiredSpace adds the own executable's size and 1 MiB to the provider total, so this
        // makes it free + extra. Example: free 10000000, executable 200000 gives a total of
        // 8751424 for extra 0, and RequiredSpace is then 10000000.
        sized->Total = free - GetFileSizeByPath(GetOwnExePath()) - 1048576 + extra;
        ASSERT_EQ(setup.RequiredSpace(), free + extra);
        EXPECT_FALSE(setup.Install(observer));
        // Equal space passes the check and fails at the folder, while one byte more fails at the
        // space check before any observer event.
        if (extra == 0) {
            EXPECT_TRUE(HasPrefix(setup.LastError, u"não consegui criar a pasta")) << Narrow(setup.LastError);
        } else {
            EXPECT_EQ(Narrow(setup.LastError),
                      Narrow(u"não há espaço em disco suficiente em \"" + appDir + u"\" (precisa de " +
                             FormatByteSize(free + 1) + u")"));
            EXPECT_TRUE(observer->Events.empty());
        }
        // Neither case reaches the provider's file install.
        EXPECT_EQ(sized->InstallCalls, 0);
    }
}

TEST_F(Install, FailedUpdateLeavesTheEarlierInstallation) {
    ASSERT_TRUE(Engine().Install(observer)) << Narrow(engine->LastError);
    // Kept byte for byte to show that the failed update leaves the earlier journal file unchanged.
    const std::string earlierJournal = ReadBytes(App(u"unins000.dat"));
    // A user file inside a folder named by UninstallDelete, which the update's rollback must not
    // delete.
    ASSERT_TRUE(WriteBytes(App(u"dados\\cache\\user.dat"), "do usuario"));
    std::u16string displayVersion;

    // The update adds a file, then its registry step fails.
    provider->Files.push_back({u"lib\\novo.bin", "novo"});
    observer = MakeRef<TRecordingObserver>();
    // A 300-character key makes the update's registry step fail after its files are in place.
    TSetupEngine& update = Engine(u"[Registry]\nRoot: HKCU; Subkey: \"" + key.Path() + u"\\" +
                                  std::u16string(300, u'k') + u"\"; ValueType: string; ValueName: \"x\"\n");
    EXPECT_FALSE(update.Install(observer));
    EXPECT_EQ(observer->LastStatus(), u"Desfazendo...");

    // The rollback removes only what the update added: the new file goes, while the earlier files,
    // shortcut, uninstaller, journal and registry stay.
    EXPECT_FALSE(FileExists(App(u"lib\\novo.bin")));
    EXPECT_TRUE(FileExists(App(u"bin\\dax.exe")));
    EXPECT_TRUE(FileExists(GroupFolder() + u"\\Dax.lnk"));
    EXPECT_EQ(ReadBytes(App(u"dados\\cache\\user.dat")), "do usuario");
    EXPECT_TRUE(FileExists(App(u"unins000.exe")));
    EXPECT_EQ(ReadBytes(App(u"unins000.dat")), earlierJournal);
    EXPECT_TRUE(ReadRegString(HKLM, UninstallKey(), u"DisplayVersion", true, displayVersion));
    EXPECT_TRUE(RegKeyPresent(HKLM, key / u"Dax", true));
    EXPECT_EQ(RegValueKind(HKCU, key / u"Shared", u"Home", true), REG_EXPAND_SZ);
}

TEST_F(Install, NotUninstallableSavesNoJournalAndRegistersNothing) {
    // A second [Setup] section turns off the uninstaller for this run only.
    TSetupEngine& setup = Engine(u"[Setup]\nUninstallable=no\n");
    ASSERT_TRUE(setup.Install(observer)) << Narrow(setup.LastError);
    EXPECT_FALSE(FileExists(App(u"unins000.exe")));
    EXPECT_FALSE(FileExists(App(u"unins000.dat")));
    EXPECT_FALSE(RegKeyPresent(HKLM, UninstallKey(), true));
    // The in-memory journal still exists but holds no M| metadata records, since nothing is
    // registered.
    for (const std::u16string& record : setup.Journal->Records()) EXPECT_FALSE(HasPrefix(record, u"M|"));
}

TEST_F(Install, RollbackKeepsTheRestartThatADeferredDeletionNeeds) {
    // The first file is in use by then, as a program that was started.
    class TLockingProvider : public TFakeFileProvider {
    public:
        std::unique_ptr<THeldFile> Held;
        bool InstallFiles(TSetupEngine& engine, TSetupObserver& observer) override {
            const bool installed = TFakeFileProvider::InstallFiles(engine, observer);
            // Made after the base install returns, even on failure, so the first installed file is
            // open when the rollback tries to delete it.
            Held = std::make_unique<THeldFile>(Installed.front());
            return installed;
        }
    };
    auto locking = MakeRef<TLockingProvider>();
    locking->Files = provider->Files;
    // Fails after the first file, so the rollback has exactly that one held file to delete.
    locking->FailAtFile = 1;
    TSetupEngine& setup = Engine();
    setup.Provider = locking;
    EXPECT_FALSE(setup.Install(observer));
    ASSERT_TRUE(locking->Held->Held());
    EXPECT_EQ(Narrow(setup.LastError), "falha simulada do provedor");
    // The held file's deletion is deferred, and the rollback keeps the restart that this needs.
    EXPECT_TRUE(setup.RebootNeeded);
}

TEST_F(Install, RollbackLeavesWhatUninstallDeleteNamesOutsideTheNewFolder) {
    // The user's settings from an earlier use of the product, outside the
    // installation folder that this run makes anew.
    ASSERT_TRUE(CreateDirPath(folder / u"config"));
    ASSERT_TRUE(WriteBytes(folder / u"config\\dax.ini", "do usuario"));
    ASSERT_TRUE(WriteBytes(folder / u"notas.txt", "do usuario"));
    provider->FailAtFile = 1;
    // Both entries name paths outside the app folder; rollback must not apply UninstallDelete,
    // only remove what this run made.
    TSetupEngine& setup = Engine(u"[UninstallDelete]\nType: filesandordirs; Name: \"" + folder.Path() +
                                 u"\\config\"\nType: files; Name: \"" + folder.Path() + u"\\*.txt\"\n");
    EXPECT_FALSE(setup.Install(observer));
    ExpectNothingInstalled();
    EXPECT_EQ(ReadBytes(folder / u"config\\dax.ini"), "do usuario");
    EXPECT_EQ(ReadBytes(folder / u"notas.txt"), "do usuario");
}

TEST_F(Install, RollbackRemovesTheStaleTemporariesOfAJournalSaveAndAnUninstallerCopy) {
    // A run that was killed while it saved its journal and copied its
    // uninstaller left only their temporary files in the installation folder.
    ASSERT_TRUE(CreateDirPath(App()));
    // Stale temporary files as a killed run would leave them, in an app folder that already exists
    // before this run.
    ASSERT_TRUE(WriteBytes(App(u"unins000.dat.ksetup.tmp"), "KSETUP-JOURNAL 1\r\nF|"));
    ASSERT_TRUE(WriteBytes(App(u"unins000.exe.ksetup.tmp"), "MZ"));
    provider->FailAtFile = 1;
    EXPECT_FALSE(Engine().Install(observer));
    EXPECT_EQ(observer->LastStatus(), u"Desfazendo...");
    // The rollback deletes both temporaries and leaves nothing inside the folder.
    EXPECT_TRUE(FolderNames(App()).empty());
}

// Another run of the product at work, or one that ended without letting the
// lock go: the first refuses this run before it changes anything, the
// second does not.
TEST_F(Install, ARunThatFindsTheProductLockedChangesNothingAndOnceItIsFreeInstalls) {
    // The whole error text expected whenever the product lock is held by another run.
    const std::u16string busy = u"outra instalação ou desinstalação de Ostrel Dax Teste está em andamento";
    const struct {
        const char* Name;
        THeldProductLock::TKind Kind;
    } holders[] = {{"a run at work", THeldProductLock::Open}, {"an elevated run", THeldProductLock::Shut}};
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.Name);
        DeleteFileW(System::WStr(folder / u"setup.log"));
        // A fresh provider per holder, so its call counters start at zero.
        provider = MakeRef<TFakeFileProvider>();
        provider->Files = {{u"bin\\dax.exe", "dax"}};
        TSetupEngine& setup = Engine();
        {
            // Held in an inner scope so that the lock is released before the second
            // InstallUnderLock call.
            THeldProductLock held(setup.Context->AppIdText(), holder.Kind);
            ASSERT_TRUE(held.Held());
            EXPECT_FALSE(setup.InstallUnderLock(observer));
            EXPECT_EQ(Narrow(setup.LastError), Narrow(busy));
            // The only line in the log is the error, showing that nothing else ran.
            EXPECT_EQ(LogLines(folder / u"setup.log"), std::vector<std::u16string>{u"ERRO: " + busy});
            EXPECT_EQ(provider->PrepareCalls, 0);
            EXPECT_EQ(provider->InstallCalls, 0);
            ExpectNothingInstalled();
        }
        ASSERT_TRUE(setup.InstallUnderLock(observer)) << Narrow(setup.LastError);
        EXPECT_EQ(ReadBytes(App(u"bin\\dax.exe")), "dax");
        auto journal = MakeRef<TJournal>();
        ASSERT_TRUE(journal->LoadFromFile(App(u"unins000.dat")));
        // Undone and deleted so that the next holder starts without an installation.
        EXPECT_TRUE(journal->Undo(*MakeRef<TSetupObserver>(), false));
        DeleteFolderTree(App());
    }

    // A lock whose holder is then killed, standing for a run that ended without releasing it; it
    // does not block this install.
    THeldProductLock killed(engine->Context->AppIdText());
    ASSERT_TRUE(killed.Held());
    killed.Kill();
    EXPECT_TRUE(engine->InstallUnderLock(observer)) << Narrow(engine->LastError);
}
