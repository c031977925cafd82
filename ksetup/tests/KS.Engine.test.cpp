/*
 * Exercises the setup engine's own parts. These cover the log and error text, what Init builds,
 * script loading with its setup and task defaults, and preparing the provider. They also cover
 * download progress, the journal's metadata, the search for a previous installation, and the fake
 * provider that install tests rely on. Engines come from NewEngine, which only calls Init, or from
 * LoadedEngine, which also loads a script. The PreviousInstall fixture clears its fixed registry
 * keys before and after each test, so a case sees only the keys it writes.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "KS.Engine.h"
#include "KS.Sys.Errors.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Shell.h"
#include "KS.Sys.Text.h"
#include "KS.Test.Engine.h"
#include "KS.Test.Observer.h"
#include "KS.Test.Provider.h"
#include "KS.Test.Sandbox.h"
#include "System.Remainder.Os.h"
#include "TestSupport.h"

using namespace KS;
using namespace KS::TestSupport;
using System::MakeRef;
using System::TRef;

namespace {

// No script is loaded, so Context, Script, Journal and PackageFile exist but are empty, as the
// Init test checks.
TRef<TSetupEngine> NewEngine() {
    auto engine = MakeRef<TSetupEngine>();
    engine->Init();
    return engine;
}

} // namespace

// Each line is "date text" ended by CRLF, in UTF-8, appended to whatever the file already holds.
// Error writes the same line with an "ERRO: " prefix and also keeps the text in LastError. A
// second engine on the same path appends after the first.
TEST(EngineLog, LinesAreDateBlankTextCrLfInUtf8AppendedAcrossRuns) {
    TTestFolder folder;
    const std::u16string log = folder / u"setup.log";
    ASSERT_TRUE(WriteBytes(log, "linha anterior\r\n"));
    auto first = NewEngine();
    first->LogPath = log;
    first->Log(u"--- instalando Ostrel Dax 2.1 em C:\\Ostrel");
    first->Error(u"não consegui criar a pasta");
    auto second = NewEngine();
    second->LogPath = log;
    second->Log(u"--- instalação concluída");
    const std::string date = KsTest::Narrow(LocalDateStamp());
    // The escaped bytes are the UTF-8 form of the accented letters. The string is split after one
    // escape because a hex escape directly followed by "d" would take the d into the escape.
    EXPECT_EQ(ReadBytes(log), "linha anterior\r\n" + date + " --- instalando Ostrel Dax 2.1 em C:\\Ostrel\r\n" + date +
                                  " ERRO: n\xC3\xA3o consegui criar a pasta\r\n" + date +
                                  " --- instala\xC3\xA7\xC3\xA3o conclu\xC3\xAD" "da\r\n");
    EXPECT_EQ(first->LastError, u"não consegui criar a pasta");
    // The date is ten characters with dashes at positions 4 and 7.
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[7], '-');
}

TEST(EngineLog, WithoutAWritableLogErrorsStillKeepTheirText) {
    TTestFolder folder;
    // Three unusable log paths: empty, inside a missing folder, and an existing folder. In each,
    // Log and Error must not fail, and Error still sets LastError.
    for (const std::u16string& path : {std::u16string(), folder / u"no such folder\\setup.log", folder.Path()}) {
        auto engine = NewEngine();
        engine->LogPath = path;
        engine->Log(u"linha");
        engine->Error(u"falhou");
        EXPECT_EQ(engine->LastError, u"falhou");
        // An empty error clears LastError instead of keeping the previous text.
        engine->Error(u"");
        EXPECT_EQ(engine->LastError, u"");
    }
    // The missing folder is not created just to hold the log.
    EXPECT_FALSE(FileExists(folder / u"no such folder\\setup.log"));
}

TEST(Engine, InitMakesEmptyPartsAndAClosedPackage) {
    auto engine = NewEngine();
    ASSERT_TRUE(engine->Context);
    ASSERT_TRUE(engine->Script);
    ASSERT_TRUE(engine->Journal);
    ASSERT_TRUE(engine->PackageFile);
    // A Handle of -1 marks a package file that is not open.
    EXPECT_EQ(engine->PackageFile->Handle, -1);
    // The defaults before any script: installing for all users, with SetupExe set to the running
    // executable.
    EXPECT_TRUE(engine->Context->AllUsers);
    EXPECT_EQ(engine->Context->SetupExe, GetOwnExePath());
    EXPECT_TRUE(engine->Script->Sections.empty());
    EXPECT_TRUE(engine->Journal->Records().empty());
    EXPECT_EQ(engine->SilentLevel, 0);
    EXPECT_FALSE(engine->PreviousInstall.Found);
    EXPECT_FALSE(engine->Observer);
    EXPECT_FALSE(engine->Provider);
}

// The package is kept alive through its own reference after the engine goes. Its handle is still
// -1, so the engine's destruction closes it. Deleting the file afterwards only succeeds if no
// handle remains.
TEST(Engine, DestroyClosesThePackageFile) {
    TTestFolder folder;
    ASSERT_TRUE(WriteBytes(folder / u"package.bin", "dados"));
    TRef<TInFile> package;
    {
        auto engine = NewEngine();
        ASSERT_TRUE(engine->PackageFile->Open(folder / u"package.bin"));
        package = engine->PackageFile;
    }
    EXPECT_EQ(package->Handle, -1);
    EXPECT_TRUE(DeleteFileW(System::WStr(folder / u"package.bin")));
}

// PrivilegesRequired=lowest turns off AllUsers, and GroupName defaults to AppName. Tasks are
// selected unless flagged unchecked, so only desktopicon is in SelectedTasks.
TEST(Engine, LoadScriptAppliesSetupAndDefaultTasks) {
    auto engine = LoadedEngine(
        u"[Setup]\nAppName=Ostrel Dax\nPrivilegesRequired=lowest\nDefaultDirName=C:\\KSetupTests\\nunca\n"
        u"[Tasks]\nName: desktopicon\nName: addtopath; Flags: unchecked\n");
    EXPECT_TRUE(engine->EmbeddedScript);
    EXPECT_EQ(engine->Context->Script, engine->Script);
    EXPECT_FALSE(engine->Context->AllUsers);
    EXPECT_EQ(engine->Context->AppDir, u"C:\\KSetupTests\\nunca");
    EXPECT_EQ(engine->Context->GroupName, u"Ostrel Dax");
    EXPECT_EQ(engine->SelectedTasks, (std::vector<std::u16string>{u"desktopicon"}));
    EXPECT_FALSE(engine->PreviousInstall.Found);
}

TEST(Engine, InvalidScriptIsAnEngineError) {
    TTestFolder folder;
    auto engine = NewEngine();
    engine->LogPath = folder / u"setup.log";
    // A key before any section header makes the script invalid.
    EXPECT_FALSE(engine->LoadScript(u"; comentário\nAppName=x\n"));
    // The engine's message is the parser's ErrorText behind the "roteiro inválido: " prefix, and
    // it is logged once as an error line.
    const std::u16string expected = u"roteiro inválido: " + engine->Script->ErrorText;
    EXPECT_FALSE(engine->Script->ErrorText.empty());
    EXPECT_EQ(engine->LastError, expected);
    EXPECT_EQ(LogLines(folder / u"setup.log"), (std::vector<std::u16string>{u"ERRO: " + expected}));
}

// With no provider, preparing succeeds without storing the observer or sending it any event.
TEST(EngineProvider, WithoutProviderPrepareSucceedsAndKeepsTheObserver) {
    auto engine = NewEngine();
    auto observer = MakeRef<TRecordingObserver>();
    EXPECT_TRUE(engine->PrepareProvider(observer));
    EXPECT_FALSE(engine->Observer);
    EXPECT_EQ(engine->ProviderSummary(), u"");
    EXPECT_TRUE(observer->Events.empty());
}

// A provider's Prepare runs once per PrepareProvider call, and its summary text is passed through
// unchanged.
TEST(EngineProvider, PrepareStoresTheObserverAndReportsTheProvidersFailure) {
    TTestFolder folder;
    auto engine = NewEngine();
    engine->LogPath = folder / u"setup.log";
    auto provider = MakeRef<TFakeFileProvider>();
    provider->SummaryText = u"Baixar: 3 arquivos\r\nTamanho: 1,0 MB";
    engine->Provider = provider;
    auto observer = MakeRef<TRecordingObserver>();
    EXPECT_TRUE(engine->PrepareProvider(observer));
    EXPECT_EQ(engine->Observer, TRef<TSetupObserver>(observer));
    EXPECT_EQ(provider->PrepareCalls, 1);
    EXPECT_EQ(engine->ProviderSummary(), u"Baixar: 3 arquivos\r\nTamanho: 1,0 MB");

    // On failure, LastError takes the provider's FailureText even when empty, and every failure is
    // logged, the empty one as a bare "ERRO: ".
    provider->PrepareResult = false;
    provider->FailureText = u"catálogo inválido";
    EXPECT_FALSE(engine->PrepareProvider(observer));
    EXPECT_EQ(engine->LastError, u"catálogo inválido");
    provider->FailureText = u"";
    EXPECT_FALSE(engine->PrepareProvider(observer));
    EXPECT_EQ(engine->LastError, u"");
    EXPECT_EQ(LogLines(folder / u"setup.log"), (std::vector<std::u16string>{u"ERRO: catálogo inválido", u"ERRO: "}));
}

TEST(EngineProvider, DownloadProgressCountsReportsAndPassesTheCancelOn) {
    auto engine = NewEngine();
    auto observer = MakeRef<TRecordingObserver>();
    observer->CancelAtPoll = 3;
    engine->Observer = observer;
    // DownloadDone starts at 10 and each call adds its bytes: 10 + 0 + 5 + 7 + 1 = 23.
    engine->DownloadDone = 10;
    engine->DownloadTotal = 0;
    // The engine is reached through a plain function and a context pointer, as a package reader
    // would call it.
    const PackageProgress progress{&TSetupEngine::DownloadProgress, engine.Get()};
    uint8_t cancel = 0;
    progress.Code(progress.Context, 0, cancel);
    EXPECT_EQ(cancel, 0);
    progress.Code(progress.Context, 5, cancel);
    EXPECT_EQ(cancel, 0);
    // The observer answers cancel on its third poll, which sets the flag.
    progress.Code(progress.Context, 7, cancel);
    EXPECT_EQ(cancel, 1);
    observer->CancelAtPoll = 0;
    // The observer no longer cancels, but the flag stays 1: the callback only ever raises it.
    progress.Code(progress.Context, 1, cancel);
    EXPECT_EQ(cancel, 1);  // never set back
    EXPECT_EQ(engine->DownloadDone, 23);
    const auto reports = observer->Of(TRecordingObserver::TKind::Progress);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].Done, 10);
    EXPECT_EQ(reports[0].Total, 0);
    // With a total of 0, the first report counts as 100 percent, so there is no division by zero.
    EXPECT_EQ(reports[0].Percent, 100);
    EXPECT_EQ(reports[3].Done, 23);
    // Each of the four calls polls for cancel once and reports progress once.
    EXPECT_EQ(observer->CancelPolls(), 4);
}

TEST(Engine, JournalMetaRecordsInOrder) {
    auto engine = LoadedEngine(
        u"[Setup]\nAppId={{A1B2}\nAppName=Ostrel Dax\nAppVersion=2.1\nDefaultDirName=C:\\KSetupTests\\meta\n"
        u"ArchitecturesInstallIn64BitMode=x64\nPrivilegesRequired=lowest\n");
    engine->Journal->AddFile(u"C:\\KSetupTests\\meta\\a");
    // Metadata goes after the records already in the journal, in the fixed order AppId, AppName,
    // AppVersion, AppDir, Admin, X64. The doubled brace in the script's AppId is written as a
    // single one.
    engine->WriteJournalMeta(*engine->Journal);
    EXPECT_EQ(engine->Journal->Records(),
              (std::vector<std::u16string>{u"F|C:\\KSetupTests\\meta\\a", u"M|AppId|{A1B2}", u"M|AppName|Ostrel Dax",
                                           u"M|AppVersion|2.1", u"M|AppDir|C:\\KSetupTests\\meta", u"M|Admin|0",
                                           u"M|X64|1"}));
    // ChangesAssociations is added last, and only when the script sets it. Without
    // PrivilegesRequired and x64 mode, Admin is 1 and X64 is 0.
    auto associations = LoadedEngine(u"[Setup]\nAppName=x\nChangesAssociations=yes\n");
    associations->WriteJournalMeta(*associations->Journal);
    EXPECT_EQ(associations->Journal->Records().back(), u"M|ChangesAssociations|1");
    EXPECT_EQ(associations->Journal->GetMeta(u"Admin", u""), u"1");
    EXPECT_EQ(associations->Journal->GetMeta(u"X64", u""), u"0");
}

// The search for a previous installation, one step of its chain at a time.
// Each case uses its own AppId; the product's fixed keys are written in the
// 32-bit view of HKLM, which no other test uses, and removed again.
class PreviousInstall : public testing::Test {
protected:
    // Written only in root 2's 32-bit view, the same view Clean removes.
    static constexpr char16_t ProductKey[] = u"Software\\Ostrel\\Dax";
    static constexpr char16_t AppPathsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Dax.exe";

    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // Removes the uninstall key in root 2 (32-bit view) and root 1, plus both product keys.
    void Clean() {
        DeleteRegKeyTree(2, UninstallKey(), true);
        DeleteRegKeyTree(1, UninstallKey(), false);
        DeleteRegKeyTree(2, ProductKey, true);
        DeleteRegKeyTree(2, AppPathsKey, true);
    }
    // Built from the test's name, so each test's uninstall key is its own.
    std::u16string AppId() const { return u"KSetupTests." + SafeKeyName(KsTest::TestName()); }
    std::u16string UninstallKey() const {
        return u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + AppId();
    }
    TRef<TSetupEngine> Load(const std::u16string& dir, const std::u16string& extra = u"") {
        return LoadedEngine(u"[Setup]\nAppId=" + AppId() + u"\nAppName=Dax\nDefaultDirName=" + dir + u"\n" + extra);
    }
    TTestFolder folder_;
};

TEST_F(PreviousInstall, NothingFoundKeepsTheDefaultFolder) {
    auto engine = Load(folder_ / u"Dax");
    EXPECT_FALSE(engine->PreviousInstall.Found);
    EXPECT_EQ(engine->Context->AppDir, folder_ / u"Dax");
}

TEST_F(PreviousInstall, UninstallKeyGivesFolderAndVersionInTheInstallsOwnRootAndView) {
    // InstallLocation ends in two backslashes, and the found folder has none. The uninstall key
    // wins over ProductKey's D:\Outro.
    ASSERT_TRUE(WriteRegString(2, UninstallKey(), u"InstallLocation", u"D:\\Antigo\\Dax\\\\", false, true));
    ASSERT_TRUE(WriteRegString(2, UninstallKey(), u"DisplayVersion", u"1.5", true, true));
    ASSERT_TRUE(WriteRegString(2, ProductKey, u"InstallDir", u"D:\\Outro", false, true));
    auto engine = Load(folder_ / u"Dax");
    EXPECT_TRUE(engine->PreviousInstall.Found);
    EXPECT_EQ(engine->PreviousInstall.Dir, u"D:\\Antigo\\Dax");
    EXPECT_EQ(engine->PreviousInstall.Version, u"1.5");
    EXPECT_EQ(engine->Context->AppDir, u"D:\\Antigo\\Dax");
    // Adopting the folder also moves UninstallExe into it. With PrivilegesRequired=lowest the
    // search looks only in root 1, so this root-2 key is not found.
    EXPECT_EQ(engine->Context->UninstallExe, u"D:\\Antigo\\Dax\\unins000.exe");

    // A per-user install looks in HKCU only.
    EXPECT_FALSE(Load(folder_ / u"Dax", u"PrivilegesRequired=lowest")->PreviousInstall.Found);
}

TEST_F(PreviousInstall, ProductKeyComesNextAndAStringMustBeAString) {
    // A DWORD where a string is due is skipped, so the search goes on to ProductKey. No version is
    // read from there.
    ASSERT_TRUE(WriteRegDword(2, UninstallKey(), u"InstallLocation", 1, true));
    ASSERT_TRUE(WriteRegString(2, ProductKey, u"InstallDir", u"D:\\Dax\\", false, true));
    auto engine = Load(folder_ / u"Dax");
    EXPECT_TRUE(engine->PreviousInstall.Found);
    EXPECT_EQ(engine->PreviousInstall.Dir, u"D:\\Dax");
    EXPECT_EQ(engine->PreviousInstall.Version, u"");
}

TEST_F(PreviousInstall, AppPathsEntryGivesTheFolderAboveBin) {
    struct Case {
        const char16_t* Program;
        const char16_t* Dir;
    };
    const Case cases[] = {
        {u"D:\\Ferramentas\\Dax\\Bin\\Dax.exe", u"D:\\Ferramentas\\Dax"},
        {u"D:\\Ferramentas\\Dax\\bIN\\DAX.EXE", u"D:\\Ferramentas\\Dax"},
        {u"D:\\Ferramentas\\Dax\\Programa\\Dax.exe", u"D:\\Ferramentas\\Dax\\Programa"},
    };
    for (const Case& c : cases) {
        // The program path comes from the App Paths key's default value. Its folder is the install
        // unless that folder is named Bin in any case; then it is the folder above.
        ASSERT_TRUE(WriteRegString(2, AppPathsKey, u"", c.Program, false, true));
        auto engine = Load(folder_ / u"Dax");
        EXPECT_TRUE(engine->PreviousInstall.Found);
        EXPECT_EQ(engine->PreviousInstall.Dir, c.Dir);
    }
}

TEST_F(PreviousInstall, DefaultFolderHoldingTheProgramIsAPreviousInstall) {
    const std::u16string dir = folder_ / u"Dax";
    // Creates a folder named Dax.exe, which does not count as the program.
    ASSERT_TRUE(CreateDirPath(dir + u"\\Bin\\Dax.exe"));  // a folder of that name does not count
    EXPECT_FALSE(Load(dir)->PreviousInstall.Found);
    ASSERT_TRUE(WriteBytes(dir + u"\\Dax.exe", "MZ"));
    // With the program present as a file, the install is found. A trailing backslash on the
    // default folder is trimmed from the result.
    auto engine = Load(dir + u"\\");
    EXPECT_TRUE(engine->PreviousInstall.Found);
    EXPECT_EQ(engine->PreviousInstall.Dir, dir);
}

TEST_F(PreviousInstall, FolderIsAdoptedOnlyWhenAllowedAndNotGivenOnTheCommandLine) {
    ASSERT_TRUE(WriteRegString(2, ProductKey, u"InstallDir", u"D:\\Dax", false, true));
    // With UsePreviousAppDir=no, the earlier install is still reported but its folder is not
    // adopted.
    auto keep = Load(folder_ / u"Dax", u"UsePreviousAppDir=no");
    EXPECT_TRUE(keep->PreviousInstall.Found);
    EXPECT_EQ(keep->Context->AppDir, folder_ / u"Dax");

    auto engine = Load(folder_ / u"Dax");
    engine->Context->SetAppDir(u"E:\\Escolhida");
    engine->CommandLineDir = true;
    // Run again after the command line chose a folder, and that choice is kept.
    engine->FindPreviousInstall();
    EXPECT_TRUE(engine->PreviousInstall.Found);
    EXPECT_EQ(engine->Context->AppDir, u"E:\\Escolhida");
}

// The fake provider is what the install-run tests rely on: it must do what
// it is told, in the installation folder, and journal what it wrote.
TEST(FakeFileProvider, InstallsJournalsReportsAndFailsWhereTold) {
    TTestFolder folder;
    auto engine = NewEngine();
    engine->Context->SetAppDir(folder / u"app");
    auto provider = MakeRef<TFakeFileProvider>();
    provider->Files = {{u"Bin\\dax.exe", "MZ.."}, {u"leia-me.txt", "ol\xC3\xA1"}};
    auto observer = MakeRef<TRecordingObserver>();
    // TotalSize sums content bytes: 4 for "MZ.." and 4 for the second file, whose last two bytes
    // form one accented letter.
    EXPECT_EQ(provider->TotalSize(), 8);
    EXPECT_TRUE(provider->InstallFiles(*engine, *observer));
    EXPECT_EQ(ReadBytes(folder / u"app\\Bin\\dax.exe"), "MZ..");
    EXPECT_EQ(ReadBytes(folder / u"app\\leia-me.txt"), "ol\xC3\xA1");
    // Its folders come through the engine's folder creator, journaled.
    EXPECT_EQ(engine->Journal->Records(),
              (std::vector<std::u16string>{u"D|" + folder.Path() + u"\\app", u"D|" + folder.Path() + u"\\app\\Bin",
                                           u"F|" + folder.Path() + u"\\app\\Bin\\dax.exe",
                                           u"F|" + folder.Path() + u"\\app\\leia-me.txt"}));
    // One report per file; the last is 8 of 8.
    const auto reports = observer->Of(TRecordingObserver::TKind::Progress);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].Done, 8);
    EXPECT_EQ(reports[1].Total, 8);

    // File index 1 fails, so only the first file of this run is installed.
    provider->FailAtFile = 1;
    EXPECT_FALSE(provider->InstallFiles(*engine, *observer));
    EXPECT_EQ(provider->LastError(), u"falha simulada do provedor");
    // Installed keeps counting across runs: two from the first run plus one before the failure.
    EXPECT_EQ(provider->Installed.size(), 3u);

    provider->FailAtFile = -1;
    // CancelAtPoll is an absolute poll count, so one past the polls made so far cancels at the
    // very next poll.
    observer->CancelAtPoll = observer->CancelPolls() + 1;
    EXPECT_FALSE(provider->InstallFiles(*engine, *observer));
    EXPECT_EQ(provider->LastError(), u"Instalação cancelada.");
    EXPECT_EQ(provider->InstallCalls, 3);
}
