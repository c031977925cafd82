/*
 * Tests the engine's registry step alone. Each test loads a short script whose [Registry] entries
 * have @K@ replaced by the test's own key, then calls WriteRegistry or JournalRegistry. It checks
 * the values written, the journal records with their Existed marks, and the log lines and observer
 * status. The tests cover value types and flags, the root and view chosen by the install mode,
 * failure handling with and without noerror, and the journal-only pass that runs before writing.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "KS.Engine.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Text.h"
#include "KS.Test.Engine.h"
#include "KS.Test.Inspect.h"
#include "KS.Test.Observer.h"
#include "KS.Test.Sandbox.h"
#include "TestSupport.h"

using namespace KS;
using namespace KS::TestSupport;
using System::MakeRef;
using System::TRef;
using KsTest::Narrow;

namespace {

// Root numbers as the helpers take them and as the second field of journal records.
constexpr int32_t HKCU = 1;
constexpr int32_t HKLM = 2;

// Entries write below the test's key: @K@ stands for it.
class Registry : public ::testing::Test {
protected:
    // DefaultDirName makes {app} expand to C:\Dax, and UsePreviousAppDir=no keeps an earlier
    // install from changing it; the setup text joins the [Setup] section before [Registry].
    TSetupEngine& Engine(const std::u16string& entries, const std::u16string& setup = u"") {
        engine = LoadedEngine(u"[Setup]\nAppName=Dax\nUsePreviousAppDir=no\nDefaultDirName=C:\\Dax\n" + setup +
                                  u"[Registry]\n" + ReplaceAll(entries, u"@K@", key.Path()),
                              folder / u"setup.log");
        // Set on the engine itself, since these tests call the registry step directly instead of
        // Install.
        engine->Observer = observer;
        return *engine;
    }

    std::u16string Text(int32_t root, const std::u16string& name, const std::u16string& value, bool view32 = true) {
        std::u16string text;
        return ReadRegString(root, key / name, value, view32, text) ? text : u"<none>";
    }

    TTestFolder folder;
    TTestKey key;
    TRef<TRecordingObserver> observer = MakeRef<TRecordingObserver>();
    TRef<TSetupEngine> engine;
};

} // namespace

TEST_F(Registry, TypesFlagsAndTheirRecords) {
    // Old and Gone exist before the run, so the dontcreatekey, createvalueifdoesntexist,
    // deletevalue and deletekey entries have something to act on.
    ASSERT_TRUE(WriteRegString(HKCU, key / u"Old", u"s", u"antes", false, true));
    ASSERT_TRUE(WriteRegDword(HKCU, key / u"Old", u"d", 7, true));
    ASSERT_TRUE(WriteRegString(HKCU, key / u"Gone", u"x", u"1", false, true));
    ASSERT_TRUE(WriteRegString(HKCU, key / u"Old", u"dropped", u"1", false, true));
    TSetupEngine& setup = Engine(uR"(Root: HKCU; Subkey: "@K@\T"; ValueType: dword; ValueName: "hex"; ValueData: "0x10"
Root: HKCU; Subkey: "@K@\T"; ValueType: dword; ValueName: "nan"; ValueData: "abc"
Root: HKCU; Subkey: "@K@\T"; ValueType: String; ValueName: "s"; ValueData: "{app}"; Flags: uninsdeletekey uninsdeletevalue
Root: HKCU; Subkey: "@K@\T"; ValueType: ExpandSZ; ValueName: ""; ValueData: "%TEMP%"; Flags: uninsdeletevalue
Root: HKCU; Subkey: "@K@\T"; ValueType: binary; ValueName: "b"; ValueData: "00"
Root: HKXX; Subkey: "@K@\T"; ValueType: string; ValueName: "r"; ValueData: "1"
Root: HKCU; Subkey: "@K@\Missing"; ValueType: string; ValueName: "m"; ValueData: "1"; Flags: dontcreatekey
Root: HKCU; Subkey: "@K@\Old"; ValueType: string; ValueName: "n"; ValueData: "1"; Flags: dontcreatekey uninsdeletekeyifempty
Root: HKCU; Subkey: "@K@\Old"; ValueType: string; ValueName: "s"; ValueData: "novo"; Flags: createvalueifdoesntexist
Root: HKCU; Subkey: "@K@\Old"; ValueType: dword; ValueName: "d"; ValueData: "9"; Flags: createvalueifdoesntexist
Root: HKCU; Subkey: "@K@\Old"; ValueName: "dropped"; Flags: deletevalue
Root: HKCU; Subkey: "@K@\Gone"; Flags: deletekey
Root: HKCU; Subkey: "@K@\Empty"; Flags: uninsdeletekeyifempty
)");
    ASSERT_TRUE(setup.WriteRegistry()) << Narrow(setup.LastError);
    EXPECT_EQ(RegDwordValue(HKCU, key / u"T", u"hex", true), 16);
    // A dword that is not a number is written as 0.
    EXPECT_EQ(RegDwordValue(HKCU, key / u"T", u"nan", true), 0);
    EXPECT_EQ(RegValueKind(HKCU, key / u"T", u"s", true), REG_SZ);
    EXPECT_EQ(Text(HKCU, u"T", u"s"), u"C:\\Dax");
    EXPECT_EQ(RegValueKind(HKCU, key / u"T", u"", true), REG_EXPAND_SZ);
    // The unsupported binary type and the unknown HKXX root are skipped and only logged, and the
    // step still succeeds.
    EXPECT_EQ(RegValueKind(HKCU, key / u"T", u"b", true), -1);
    EXPECT_EQ(RegValueKind(HKCU, key / u"T", u"r", true), -1);
    // dontcreatekey writes nothing where the key is missing, but does write into Old, which
    // exists.
    EXPECT_FALSE(RegKeyPresent(HKCU, key / u"Missing", true));
    EXPECT_EQ(Text(HKCU, u"Old", u"n"), u"1");
    // createvalueifdoesntexist keeps the string that was already there.
    EXPECT_EQ(Text(HKCU, u"Old", u"s"), u"antes");
    EXPECT_EQ(RegDwordValue(HKCU, key / u"Old", u"d", true), 9);
    EXPECT_EQ(RegValueKind(HKCU, key / u"Old", u"dropped", true), -1);
    EXPECT_FALSE(RegKeyPresent(HKCU, key / u"Gone", true));
    EXPECT_TRUE(RegKeyPresent(HKCU, key / u"Empty", true));

    // Record fields are the root number, the view and the key path; HKCU in the 32-bit view gives
    // |1|32|.
    const std::u16string k = u"|1|32|" + key.Path();
    // Only entries with uninstall flags leave records: uninsdeletekey and uninsdeletevalue on T,
    // and uninsdeletekeyifempty on Old and Empty.
    EXPECT_EQ(setup.Journal->Records(),
              (std::vector<std::u16string>{u"RK" + k + u"\\T", u"RV" + k + u"\\T|s", u"RE" + k + u"\\Old",
                                           u"RE" + k + u"\\Empty"}));
    // A rollback leaves the key that was there before the run, but not one
    // that an earlier entry of the run made.
    EXPECT_TRUE(setup.Journal->Existed(u"RE" + k + u"\\Old"));
    EXPECT_FALSE(setup.Journal->Existed(u"RK" + k + u"\\T"));
    // Each skipped entry leaves one log line naming the type or the root.
    EXPECT_EQ(LogLines(folder / u"setup.log"),
              (std::vector<std::u16string>{u"[Registry] tipo não suportado: binary", u"[Registry] raiz inválida: HKXX"}));
    // The step reports a single status text for all its entries.
    EXPECT_EQ(observer->StatusTexts(), std::vector<std::u16string>{u"Gravando no registro..."});
}

TEST_F(Registry, ViewAndHkaFollowTheInstallMode) {
    const std::u16string entry = u"Root: HKA; Subkey: \"@K@\\V\"; ValueType: string; ValueName: \"v\"; "
                                 u"ValueData: \"1\"; Flags: uninsdeletekey\n";
    // In 64-bit mode HKA goes to the machine root in the 64-bit view, and the record carries 64.
    TSetupEngine& machine64 = Engine(entry, u"ArchitecturesInstallIn64BitMode=x64\n");
    ASSERT_TRUE(machine64.WriteRegistry());
    EXPECT_EQ(Text(HKLM, u"V", u"v", false), u"1");
    EXPECT_FALSE(RegKeyPresent(HKLM, key / u"V", true));
    EXPECT_EQ(machine64.Journal->Records(), std::vector<std::u16string>{u"RK|2|64|" + key / u"V"});

    // A lowest-privilege install sends HKA to the current user in the 32-bit view.
    TSetupEngine& user = Engine(entry, u"PrivilegesRequired=lowest\n");
    ASSERT_TRUE(user.WriteRegistry());
    EXPECT_EQ(Text(HKCU, u"V", u"v"), u"1");
    EXPECT_EQ(user.Journal->Records(), std::vector<std::u16string>{u"RK|1|32|" + key / u"V"});
}

TEST_F(Registry, FailuresStopTheStepUnlessNoError) {
    // A key name longer than the registry allows cannot be created.
    const std::u16string bad = u"@K@\\" + std::u16string(300, u'k');
    TSetupEngine& tolerant =
        Engine(u"Root: HKCU; Subkey: \"" + bad + u"\"; ValueType: string; ValueName: \"v\"; Flags: noerror\n"
               u"Root: HKCU; Subkey: \"" + bad + u"\"; ValueName: \"Path\"; ValueData: \"C:\\x\"; "
               u"Flags: pathappend noerror\n"
               u"Root: HKCU; Subkey: \"@K@\\After\"; ValueType: string; ValueName: \"v\"; ValueData: \"1\"\n");
    // With noerror both failing entries are passed over, and the step goes on to write After.
    EXPECT_TRUE(tolerant.WriteRegistry());
    EXPECT_EQ(Text(HKCU, u"After", u"v"), u"1");
    // The failed pathappend entry leaves no PA record.
    EXPECT_TRUE(tolerant.Journal->Records().empty());

    // The expanded key path, as it appears inside the error text.
    const std::u16string longKey = ReplaceAll(bad, u"@K@", key.Path());
    const struct {
        const char16_t* Flags;
        std::u16string Error;
    } cases[] = {{u"", u"não consegui gravar no registro (" + longKey + u"): "},
                 {u"pathappend", u"não consegui alterar a lista do registro (" + longKey + u"): "}};
    for (const auto& c : cases) {
        TSetupEngine& strict = Engine(u"Root: HKCU; Subkey: \"" + bad + u"\"; ValueType: string; ValueName: \"v\"; Flags: " +
                                      c.Flags + u"\nRoot: HKCU; Subkey: \"@K@\\Later\"; ValueType: string; ValueName: \"v\"\n");
        EXPECT_FALSE(strict.WriteRegistry());
        EXPECT_TRUE(HasPrefix(strict.LastError, c.Error)) << Narrow(strict.LastError);
        // Without noerror the step stops at the first failure, so the Later entry is never
        // written.
        EXPECT_FALSE(RegKeyPresent(HKCU, key / u"Later", true));
    }
}

// The pass that only journals, run before the step so that the journal on
// disk names its work: it writes and deletes nothing, records what the
// writing pass then records (with the same marks of what was there), and a
// list item only when it is not in its list yet.
TEST_F(Registry, TheJournalPassRecordsWhatTheWritePassWillWithoutWriting) {
    ASSERT_TRUE(WriteRegString(HKCU, key / u"Old", u"s", u"antes", false, true));
    ASSERT_TRUE(WriteRegString(HKCU, key / u"Gone", u"x", u"1", false, true));
    // C:\ja is already in the Path list before the run.
    ASSERT_TRUE(WriteRegString(HKCU, key / u"Env", u"Path", u"C:\\ja", true, true));
    TSetupEngine& setup = Engine(uR"(Root: HKCU; Subkey: "@K@\T"; ValueType: string; ValueName: "s"; Flags: uninsdeletekey
Root: HKCU; Subkey: "@K@\T"; ValueType: string; ValueName: "s"; Flags: uninsdeletevalue
Root: HKCU; Subkey: "@K@\Old"; ValueType: string; ValueName: "s"; Flags: uninsdeletekeyifempty uninsdeletevalue
Root: HKCU; Subkey: "@K@\Gone"; Flags: deletekey
Root: HKCU; Subkey: "@K@\Env"; ValueType: expandsz; ValueName: "Path"; ValueData: "C:\ja\"; Flags: pathappend
Root: HKCU; Subkey: "@K@\Env"; ValueType: expandsz; ValueName: "Path"; ValueData: "C:\novo"; Flags: pathappend
)");
    // The journal-only pass, which must leave the registry and observer untouched.
    setup.JournalRegistry();
    EXPECT_FALSE(RegKeyPresent(HKCU, key / u"T", true));
    EXPECT_EQ(Text(HKCU, u"Old", u"s"), u"antes");
    EXPECT_TRUE(RegKeyPresent(HKCU, key / u"Gone", true));
    EXPECT_EQ(Text(HKCU, u"Env", u"Path"), u"C:\\ja");
    EXPECT_TRUE(observer->Events.empty());
    const std::u16string k = u"|1|32|" + key.Path();
    // The first T entry gives RK and the second gives RV; Old gives RE and RV; deletekey on Gone
    // gives no record; only C:\novo gets a PA record.
    const std::vector<std::u16string> planned = {u"RK" + k + u"\\T", u"RV" + k + u"\\T|s", u"RE" + k + u"\\Old",
                                                 u"RV" + k + u"\\Old|s", u"PA" + k + u"\\Env|Path|C:\\novo"};
    EXPECT_EQ(setup.Journal->Records(), planned);
    EXPECT_FALSE(setup.Journal->Existed(u"RK" + k + u"\\T"));
    EXPECT_TRUE(setup.Journal->Existed(u"RE" + k + u"\\Old"));
    // The value s existed in Old before the run, so its record is marked as existing.
    EXPECT_TRUE(setup.Journal->Existed(u"RV" + k + u"\\Old|s"));

    ASSERT_TRUE(setup.WriteRegistry()) << Narrow(setup.LastError);
    // The write pass after the journal pass adds no duplicate records.
    EXPECT_EQ(setup.Journal->Records(), planned);
    // Only C:\novo is appended to the list.
    EXPECT_EQ(Text(HKCU, u"Env", u"Path"), u"C:\\ja;C:\\novo");
    EXPECT_FALSE(RegKeyPresent(HKCU, key / u"Gone", true));
}
