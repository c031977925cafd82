/*
 * Exercises registering and writing the uninstaller on an engine loaded through the fixture's
 * Engine helper. That helper builds a script with a per-test AppId and points DefaultDirName into
 * a temporary folder. It also attaches a fake file provider and a recording observer.
 * RegisterUninstaller is checked for the values it writes under the uninstall key, the journal
 * record it adds and the journal file it saves. WriteUninstaller is checked for copying either the
 * running program or the package's stub, and for leaving an earlier uninstaller whole when the
 * copy fails. Cases that loop call TearDown between cases, so each one starts without a key.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "KS.Engine.h"
#include "KS.Sys.Errors.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Text.h"
#include "KS.Test.Engine.h"
#include "KS.Test.Inspect.h"
#include "KS.Test.Observer.h"
#include "KS.Test.Provider.h"
#include "KS.Test.Sandbox.h"
#include "TestSupport.h"

using namespace KS;
using namespace KS::TestSupport;
using System::MakeRef;
using System::TRef;
using KsTest::Narrow;

namespace {

// The fixture owns one temporary folder, one fake provider and one observer, all shared by every
// engine a test loads, so provider files set before Engine() reach the loaded engine.
class Uninstaller : public ::testing::Test {
protected:
    // Root and view depend on the case's script, so the key is deleted in roots 1 and 2 and in
    // both the 32-bit and the other view. When no engine was loaded, there is no key name to
    // derive and nothing is deleted.
    void TearDown() override {
        if (engine)
            for (int32_t root : {1, 2})
                for (bool view32 : {true, false}) DeleteRegKeyTree(root, UninstallKeyName(*engine->Context), view32);
    }

    // Each call replaces the engine, so a loop can load one per case. UsePreviousAppDir=no keeps
    // the application folder inside the temporary folder even if an earlier install is found, and
    // the extra setup text goes after the defaults.
    TSetupEngine& Engine(const std::u16string& setup = u"") {
        engine = LoadedEngine(u"[Setup]\nAppId=KSetupTests_" + SafeKeyName(KsTest::TestName()) +
                              u"\nAppName=Dax\nAppVersion=3.0\nUsePreviousAppDir=no\nDefaultDirName=" + folder.Path() +
                              u"\\app\n" + setup);
        // The observer and provider are attached after loading, so every engine from this fixture
        // reports to the same observer and installs the same provider's Files.
        engine->Observer = observer;
        engine->Provider = provider;
        EXPECT_TRUE(CreateDirPath(folder / u"app"));
        return *engine;
    }
    // Derived from the engine's context, so it is only valid after Engine() has been called.
    std::u16string Key() const { return UninstallKeyName(*engine->Context); }

    TTestFolder folder;
    TRef<TFakeFileProvider> provider = MakeRef<TFakeFileProvider>();
    TRef<TRecordingObserver> observer = MakeRef<TRecordingObserver>();
    TRef<TSetupEngine> engine;
};

} // namespace

// EstimatedSize counts whole kibibytes, rounded down: 1023 bytes give 0, 1024 give 1, and 5000
// give 4, since 5000 / 1024 is about 4.88. Root 2 with the 32-bit view is the default. x64 mode
// moves the key to the other view, and PrivilegesRequired=lowest moves it to root 1.
TEST_F(Uninstaller, EstimatedSizeInWholeKibibytesAndTheRootAndViewOfTheInstall) {
    const struct {
        const char16_t* Setup;
        size_t Bytes;
        int32_t Root;
        bool View32;
        int64_t Estimated;
    } cases[] = {{u"", 1023, 2, true, 0},
                 {u"ArchitecturesInstallIn64BitMode=x64\n", 1024, 2, false, 1},
                 {u"PrivilegesRequired=lowest\n", 5000, 1, true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.Setup));
        // The provider's files set the install's size, so a case's byte count is what gets
        // estimated.
        provider->Files = {{u"a.bin", std::string(c.Bytes, 'a')}};
        TSetupEngine& setup = Engine(c.Setup);
        ASSERT_TRUE(setup.RegisterUninstaller());
        EXPECT_EQ(RegDwordValue(c.Root, Key(), u"EstimatedSize", c.View32), c.Estimated);
        // 3 - Root is the other root (1 for 2, 2 for 1), which must stay free of the key.
        EXPECT_FALSE(RegKeyPresent(3 - c.Root, Key(), c.View32));
        // The journal record is "RK|root|view|key", so an uninstall can remove the same key from
        // the same place.
        EXPECT_TRUE(setup.Journal->Contains(u"RK|" + System::Int64ToStr(c.Root) + u"|" + RegViewText(c.View32) + u"|" +
                                            Key()));
        // Called by hand because the next case reloads the engine and writes its own key.
        TearDown();
    }
}

// Only the texts the script gives get a value. Publisher is still written, with an empty string.
// {app} in the icon path expands to the application folder.
TEST_F(Uninstaller, OptionalTextsAreWrittenOnlyWhenGiven) {
    TSetupEngine& setup = Engine(u"AppSupportURL=https://localhost/ajuda\nUninstallDisplayName=Dax Completo\n"
                                 u"UninstallDisplayIcon={app}\\dax.ico\n");
    ASSERT_TRUE(setup.RegisterUninstaller());
    std::u16string text;
    const std::pair<const char16_t*, std::u16string> expected[] = {{u"DisplayName", u"Dax Completo"},
                                                                   {u"DisplayIcon", folder / u"app\\dax.ico"},
                                                                   {u"HelpLink", u"https://localhost/ajuda"},
                                                                   {u"Publisher", u""}};
    for (const auto& [name, value] : expected) {
        EXPECT_TRUE(ReadRegString(2, Key(), name, true, text)) << Narrow(name);
        EXPECT_EQ(text, value);
    }
    // A value kind of -1 marks a value that is absent rather than empty.
    for (const char16_t* absent : {u"URLInfoAbout", u"URLUpdateInfo", u"Comments"})
        EXPECT_EQ(RegValueKind(2, Key(), absent, true), -1) << Narrow(absent);
    // Registering reports exactly one status line.
    EXPECT_EQ(observer->StatusTexts(), std::vector<std::u16string>{u"Registrando o desinstalador..."});
}

// The earlier installation's records go into the journal saved, after this
// run's, not into the run's own journal, whose rollback leaves them alone.
TEST_F(Uninstaller, WithoutTheKeyTheCopyAndMetadataStillComeAndAnEarlierJournalMerges) {
    // CreateUninstallRegKey=no only skips the key: the uninstaller copy and the journal file are
    // still written.
    TSetupEngine& setup = Engine(u"CreateUninstallRegKey=no\n");
    const std::u16string earlier = folder / u"app\\old.dll";
    // The earlier journal also names this run's file, in other letter case.
    const std::string newFile = Narrow(AsciiUpperCase(folder / u"app\\new.dll"));
    // The journal file is a "KSETUP-JOURNAL 1" header followed by CRLF-ended records, "M|" for
    // metadata and "F|" for files.
    ASSERT_TRUE(WriteBytes(folder / u"app\\unins000.dat",
                           "KSETUP-JOURNAL 1\r\nM|AppVersion|1.0\r\nF|" + Narrow(earlier) + "\r\nF|" + newFile + "\r\n"));
    // Loaded into EarlierJournal, not Journal, so this run's own records stay separate from the
    // earlier ones.
    ASSERT_TRUE(setup.EarlierJournal->LoadFromFile(folder / u"app\\unins000.dat"));
    setup.Journal->AddFile(folder / u"app\\new.dll");
    ASSERT_TRUE(setup.RegisterUninstaller());
    EXPECT_TRUE(FileExists(setup.Context->UninstallExe));
    EXPECT_FALSE(RegKeyPresent(2, Key(), true));
    // The run's journal holds only its own file and the ".ksetup.tmp" staging path of the
    // uninstaller copy, so rolling back this run never touches the earlier files.
    EXPECT_EQ(setup.Journal->Records(), (std::vector<std::u16string>{u"F|" + folder / u"app\\new.dll",
                                                                      u"F|" + setup.Context->UninstallExe + u".ksetup.tmp"}));
    auto saved = MakeRef<TJournal>();
    ASSERT_TRUE(saved->LoadFromFile(folder / u"app\\unins000.dat"));
    const std::vector<std::u16string>& records = saved->Records();
    // In the saved file, this run's record comes first and the earlier file third. The next record
    // is already AppId metadata, so the upper-case repeat of new.dll is not added as another
    // record between them.
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0], u"F|" + folder / u"app\\new.dll");
    EXPECT_EQ(records[2], u"F|" + earlier);
    // The saved metadata is this run's, so AppVersion is 3.0, not the earlier 1.0.
    EXPECT_EQ(saved->GetMeta(u"AppVersion", u""), u"3.0");
    EXPECT_TRUE(HasPrefix(records[3], u"M|AppId|"));
}

// Without an embedded script, the uninstaller is the first StubSize bytes of the package file, so
// the trailing "pacote" is left out.
TEST_F(Uninstaller, CopiedFromThePackagesStubWithoutAnEmbeddedScript) {
    TSetupEngine& setup = Engine();
    setup.EmbeddedScript = false;
    const std::string stub = std::string(1048576 + 17, 'M') + "pacote";
    ASSERT_TRUE(WriteBytes(folder / u"setup.exe", stub));
    ASSERT_TRUE(setup.PackageFile->Open(folder / u"setup.exe"));
    setup.StubSize = 1048576 + 17;
    ASSERT_TRUE(setup.WriteUninstaller());
    EXPECT_EQ(ReadBytes(setup.Context->UninstallExe), stub.substr(0, 1048576 + 17));

    // A StubSize one byte past the end of the file cannot be copied whole, and the failure carries
    // the copy prefix.
    setup.StubSize = static_cast<int64_t>(stub.size()) + 1;
    EXPECT_FALSE(setup.WriteUninstaller());
    EXPECT_TRUE(HasPrefix(setup.LastError, u"não consegui copiar o desinstalador: ")) << Narrow(setup.LastError);

    // With the package closed, the copy fails on the file handle and the OS error text is appended
    // to the same prefix.
    setup.PackageFile->Close();
    EXPECT_FALSE(setup.WriteUninstaller());
    EXPECT_EQ(Narrow(setup.LastError), Narrow(u"não consegui copiar o desinstalador: " + OsErrorText(6)));
}

// Run once for each copy source: the running program (embedded script) and the package's stub. On
// a full disk, each keeps the existing unins000.exe byte for byte and leaves no other file behind.
TEST_F(Uninstaller, ACopyCutShortKeepsTheEarlierUninstallerWhole) {
    const std::string stub = std::string(1048576 + 17, 'M');
    const struct {
        const char* Name;
        bool EmbeddedScript;
        std::u16string Error;
    } cases[] = {
        {"the running program", true, u"não consegui criar o desinstalador: " + OsErrorText(ERROR_DISK_FULL)},
        {"the package's stub", false, u"não consegui copiar o desinstalador: " + OsErrorText(ERROR_DISK_FULL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSetupEngine& setup = Engine();
        setup.EmbeddedScript = c.EmbeddedScript;
        ASSERT_TRUE(WriteBytes(folder / u"setup.exe", stub + "pacote"));
        ASSERT_TRUE(setup.PackageFile->Open(folder / u"setup.exe"));
        // The stub is the whole file minus the "pacote" trailer.
        setup.StubSize = static_cast<int64_t>(stub.size());
        const std::u16string& exe = setup.Context->UninstallExe;
        ASSERT_TRUE(WriteBytes(exe, "desinstalador da versão 1"));
        {
            // The full disk lasts only for this block, so the retry below has room.
            const TFullDisk full;
            EXPECT_FALSE(setup.WriteUninstaller());
        }
        // The verb differs by source: "criar" when copying the running program and "copiar" when
        // copying the stub.
        EXPECT_EQ(Narrow(setup.LastError), Narrow(c.Error));
        EXPECT_TRUE(ReadBytes(exe) == "desinstalador da versão 1");
        // No staging file is left next to the uninstaller after the failed copy.
        EXPECT_EQ(FolderNames(folder / u"app"), std::vector<std::u16string>{u"unins000.exe"});

        // With room, the new one takes its place whole.
        ASSERT_TRUE(setup.WriteUninstaller());
        // A successful write replaces the old content with the full source: the running executable
        // when embedded, otherwise the stub bytes.
        EXPECT_TRUE(ReadBytes(exe) == (c.EmbeddedScript ? ReadBytes(GetOwnExePath()) : stub));
        EXPECT_EQ(FolderNames(folder / u"app"), std::vector<std::u16string>{u"unins000.exe"});
        setup.PackageFile->Close();
        TearDown();
    }
}
