// Installs and uninstalls cut short: the cut probe (ksetup_cut_probe) runs
// one and ends itself at a named point, as a kill would, and the test then
// checks what is left against the journal on disk, and that both ways on
// (the uninstall of that state, or a rerun and then the uninstall) leave
// nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "KS.Engine.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Shell.h"
#include "KS.Sys.Text.h"
#include "KS.Test.Engine.h"
#include "KS.Test.Inspect.h"
#include "KS.Test.Provider.h"
#include "KS.Test.Sandbox.h"
#include "KS.Uninstall.h"
#include "System.Remainder.Os.h"
#include "TestSupport.h"

using namespace KS;
using namespace KS::TestSupport;
using System::MakeRef;
using System::TRef;
using KsTest::Narrow;

namespace {

constexpr int32_t HKCU = 1;
constexpr uint32_t CutCode = 77;

// A per-user install inside the test's own folder and keys: @F@ is the
// folder, @K@ the key, @N@ the test's name. The registry goes to the 32-bit
// view (no 64-bit mode).
const std::u16string FirstVersion = uR"([Setup]
AppId=KSetupCut_@N@
AppName=Ostrel Dax Corte
AppVersion=1.0
DefaultDirName=@F@\app
DefaultGroupName=KSetupTests @N@
PrivilegesRequired=lowest
UsePreviousAppDir=no

[Dirs]
Name: "{app}\dados"

[Icons]
Name: "{group}\Dax"; Filename: "{app}\bin\dax.exe"

[Registry]
Root: HKCU; Subkey: "@K@\Dax"; ValueType: string; ValueName: "InstallDir"; ValueData: "{app}"; Flags: uninsdeletekey
Root: HKCU; Subkey: "@K@\Env"; ValueType: expandsz; ValueName: "Path"; ValueData: "{app}\bin"; Flags: pathappend
)";

// What the second version adds at each step, beyond the first's.
const std::u16string SecondVersion = uR"([Setup]
AppVersion=2.0

[Dirs]
Name: "{app}\novo"

[Icons]
Name: "{group}\Novo"; Filename: "{app}\lib\novo.bin"

[Registry]
Root: HKCU; Subkey: "@K@\Novo"; ValueType: string; ValueName: "Versao"; ValueData: "2"; Flags: uninsdeletekey
)";

const std::vector<std::u16string> FirstFiles = {u"bin\\dax.exe=dax 1", u"lib\\rtl.bin=rtl"};
const std::vector<std::u16string> SecondFiles = {u"bin\\dax.exe=dax 2", u"lib\\rtl.bin=rtl", u"lib\\novo.bin=novo"};

bool WaitUntilGone(const std::u16string& path) {
    for (int i = 0; i < 150; ++i) {
        if (GetFileAttributesW(System::WStr(path)) == INVALID_FILE_ATTRIBUTES) return true;
        Sleep(100);
    }
    return false;
}

class CutShortBase : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // Nothing of the product, and a PATH list of the user's own.
    void Reset() {
        DeleteFolderTree(App());
        DeleteFolderTree(GroupFolder());
        DeleteRegKeyTree(HKCU, UninstallKey(), true);
        DeleteRegKeyTree(HKCU, key.Path(), true);
        ASSERT_TRUE(WriteRegString(HKCU, key / u"Env", u"Path", u"C:\\keep", true, true));
    }

    std::u16string Script(bool second) const {
        std::u16string script = FirstVersion + (second ? SecondVersion : u"");
        for (const auto& [mark, value] : {std::pair{u"@F@", folder.Path()}, std::pair{u"@K@", key.Path()},
                                          std::pair{u"@N@", SafeKeyName(KsTest::TestName())}})
            script = ReplaceAll(script, mark, value);
        return script;
    }
    std::u16string App(const std::u16string& name = u"") const {
        return name.empty() ? folder / u"app" : folder / (u"app\\" + name);
    }
    std::u16string GroupFolder() const {
        return LoadedEngine(Script(false))->Context->ExpandConstants(u"{group}");
    }
    std::u16string UninstallKey() const { return UninstallKeyName(*LoadedEngine(Script(false))->Context); }

    // The version's whole install, in this process.
    void Install(bool second) {
        TRef<TSetupEngine> engine = LoadedEngine(Script(second));
        auto provider = MakeRef<TFakeFileProvider>();
        for (const std::u16string& file : second ? SecondFiles : FirstFiles) {
            const size_t equals = file.find(u'=');
            provider->Files.push_back({file.substr(0, equals), Narrow(file.substr(equals + 1))});
        }
        engine->Provider = provider;
        engine->SilentLevel = 2;
        ASSERT_TRUE(engine->InstallUnderLock(MakeRef<TSetupObserver>())) << Narrow(engine->LastError);
    }

    // The probe's exit code, or -1 when it did not start.
    static int64_t RunProbe(const std::u16string& arguments) {
        uint32_t code = 0;
        const std::u16string probe = DirOfPath(GetOwnExePath()) + u"\\ksetup_cut_probe.exe";
        return RunProcess(u"\"" + probe + u"\" " + arguments, u"", SW_HIDE, true, code) ? int64_t(code) : -1;
    }
    static std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

    // The version's install, ended at the point.
    void CutInstall(bool second, const std::u16string& point) {
        const std::u16string scriptFile = folder / u"script.txt";
        ASSERT_TRUE(WriteBytes(scriptFile, Narrow(Script(second))));
        std::u16string arguments = u"install " + Quoted(scriptFile) + u" " + point;
        for (const std::u16string& file : second ? SecondFiles : FirstFiles) arguments += u" " + Quoted(file);
        ASSERT_EQ(RunProbe(arguments), CutCode) << Narrow(point);
    }

    // The running copy of the uninstaller's second phase, which its
    // clean-up deletes.
    std::u16string RunningCopy() const {
        EXPECT_TRUE(CreateDirPath(folder / u"copy"));
        EXPECT_TRUE(WriteBytes(folder / u"copy\\unins.exe", "MZ"));
        return folder / u"copy\\unins.exe";
    }

    // The uninstaller's second phase on what is there, very silent, and
    // its clean-up's end.
    int32_t Uninstall() {
        const int32_t code = UninstallMainAt({u"/KSETUPPHASE2=" + App(u"unins000.exe"), u"/VERYSILENT"}, RunningCopy());
        EXPECT_TRUE(WaitUntilGone(App())) << Narrow(Join(FolderNames(App())));
        return code;
    }

    // What of the product is there, besides the uninstaller's pair and the
    // installation folder itself, each as the journal record that names it.
    std::vector<std::u16string> Leftovers() const {
        std::vector<std::u16string> found;
        std::vector<std::u16string> folders = {App()};
        while (!folders.empty()) {
            const std::u16string at = folders.back();
            folders.pop_back();
            std::vector<FolderEntry> entries;
            ListFolder(at, u"*", true, entries);
            for (const FolderEntry& entry : entries) {
                const std::u16string name = NameOfPath(entry.Path);
                if (at == App() && (name == u"unins000.exe" || name == u"unins000.dat")) continue;
                found.push_back((entry.IsFolder ? u"D|" : u"F|") + entry.Path);
                if (entry.IsFolder) folders.push_back(entry.Path);
            }
        }
        if (IsExistingFolder(GroupFolder())) {
            found.push_back(u"D|" + GroupFolder());
            for (const std::u16string& name : FolderNames(GroupFolder())) found.push_back(u"F|" + GroupFolder() + u"\\" + name);
        }
        for (const std::u16string& owned : {key / u"Dax", key / u"Novo", UninstallKey()})
            if (RegKeyPresent(HKCU, owned, true)) found.push_back(u"RK|1|32|" + owned);
        std::u16string path;
        ReadRegString(HKCU, key / u"Env", u"Path", true, path);
        if (ListContainsItem(path, App(u"bin"))) found.push_back(u"PA|1|32|" + (key / u"Env") + u"|Path|" + App(u"bin"));
        std::sort(found.begin(), found.end());
        return found;
    }

    // What is there that the journal on disk does not name.
    std::vector<std::u16string> Unnamed() const {
        auto journal = MakeRef<TJournal>();
        journal->LoadFromFile(App(u"unins000.dat"));
        std::vector<std::u16string> made = Leftovers();
        if (IsExistingFolder(App())) made.push_back(u"D|" + App());
        std::vector<std::u16string> unnamed;
        for (const std::u16string& record : made)
            if (!journal->Contains(record)) unnamed.push_back(record);
        return unnamed;
    }

    void ExpectNothingLeft() const {
        EXPECT_FALSE(IsExistingFolder(App()));
        EXPECT_EQ(Leftovers(), std::vector<std::u16string>{});
        std::u16string path;
        EXPECT_TRUE(ReadRegString(HKCU, key / u"Env", u"Path", true, path));
        EXPECT_EQ(Narrow(path), "C:\\keep");
    }

    static std::u16string Join(const std::vector<std::u16string>& texts) {
        std::u16string joined;
        for (const std::u16string& text : texts) joined += text + u" ";
        return joined;
    }

    TTestFolder folder;
    TTestKey key;
};

struct TCutCase {
    const char* Point;
    bool Upgrade;
    friend void PrintTo(const TCutCase& c, std::ostream* out) {
        *out << (c.Upgrade ? "upgrade cut at " : "fresh install cut at ") << c.Point;
    }
};

class CutShort : public CutShortBase, public ::testing::WithParamInterface<TCutCase> {
protected:
    // The state the cut leaves: the first version's install cut short, or
    // the second's over the whole first one.
    void Cut() {
        Reset();
        if (GetParam().Upgrade) Install(false);
        CutInstall(GetParam().Upgrade, std::u16string(GetParam().Point, GetParam().Point + strlen(GetParam().Point)));
    }
};

} // namespace

TEST_P(CutShort, TheJournalNamesWhatIsMadeAndBothWaysOnLeaveNothing) {
    Cut();
    EXPECT_EQ(Unnamed(), std::vector<std::u16string>{});
    if (RegKeyPresent(HKCU, UninstallKey(), true)) {
        EXPECT_TRUE(FileExists(App(u"unins000.exe")));
        EXPECT_TRUE(MakeRef<TJournal>()->LoadFromFile(App(u"unins000.dat")));
    }
    // The uninstall of that state.
    EXPECT_EQ(Uninstall(), 0);
    ExpectNothingLeft();

    // A rerun, then the uninstall.
    Cut();
    Install(GetParam().Upgrade);
    EXPECT_EQ(Uninstall(), 0);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Points, CutShort,
                         ::testing::Values(TCutCase{"files", false}, TCutCase{"shortcut", false},
                                           TCutCase{"registry", false}, TCutCase{"registry-written", false},
                                           TCutCase{"uninstaller", false}, TCutCase{"listing", false},
                                           TCutCase{"files", true}, TCutCase{"shortcut", true},
                                           TCutCase{"registry", true}, TCutCase{"registry-written", true},
                                           TCutCase{"uninstaller", true}, TCutCase{"listing", true}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.Upgrade ? "Upgrade_" : "Fresh_") + info.param.Point;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The listing goes last: cut just before it goes, the program is still
// listed and its uninstaller finishes the job; just after, only the
// uninstaller's pair is left, in its folder, for the clean-up to remove.
TEST_F(CutShortBase, AnUninstallCutShortStaysListedUntilOnlyItsPairIsLeft) {
    for (const char16_t* point : {u"before-unlisting", u"after-unlisting"}) {
        SCOPED_TRACE(Narrow(point));
        Reset();
        Install(false);
        ASSERT_EQ(RunProbe(u"uninstall " + Quoted(App(u"unins000.exe")) + u" " + Quoted(RunningCopy()) + u" " + point),
                  CutCode);
        if (std::u16string(point) == u"before-unlisting") {
            EXPECT_TRUE(RegKeyPresent(HKCU, UninstallKey(), true));
            EXPECT_EQ(Uninstall(), 0);
            ExpectNothingLeft();
        } else {
            EXPECT_EQ(Leftovers(), std::vector<std::u16string>{});
            EXPECT_EQ(FolderNames(App()), (std::vector<std::u16string>{u"unins000.dat", u"unins000.exe"}));
        }
    }
}
