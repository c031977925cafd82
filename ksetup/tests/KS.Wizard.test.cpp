/*
 * Drives the installer wizard form through its pages with a scripted provider, checking the
 * navigation buttons, the close and cancel paths, exit codes, the question boxes and their
 * answers, and the rule that reports come from the UI thread. Each test calls Open, which loads an
 * engine from a generated script, optionally attaches the provider, runs a hook on the engine,
 * then builds and shows the form. The tests then act through Next, Back, HandleKey or simulated
 * keys and clicks. The provider's OnPrepare and OnInstall run while the form waits on them, so
 * they can read the buttons or close the window mid-run. TearDown releases the form and clears the
 * shared application's main form so the next test starts fresh.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "KS.Engine.h"
#include "KS.Startup.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Text.h"
#include "KS.Test.Engine.h"
#include "KS.Test.Entry.h"
#include "KS.Test.Lock.h"
#include "KS.Test.Packages.h"
#include "KS.Test.Sandbox.h"
#include "KS.Test.Windows.h"
#include "KS.Test.Wizard.h"
#include "KS.Wizard.h"
#include "System.Remainder.Exceptions.h"
#include "System.Remainder.Os.h"
#include "TestSupport.h"
#include "Zyl.Forms.Harness.h"

using namespace KS;
using namespace KS::TestSupport;
using System::MakeRef;
using System::TRef;
using Zyl::Application;
using Zyl::Testing::Shell;
namespace Packages = KS::TestPackages;

namespace {

// A snapshot of the three navigation buttons, compared as a whole; the defaulted == compares all
// five fields memberwise, so one test line checks the page's full button row.
struct TButtonState {
    bool BackVisible, BackEnabled;
    std::u16string Next;
    bool NextEnabled, CancelVisible;
    friend bool operator==(const TButtonState&, const TButtonState&) = default;
    // Lets gtest print a mismatch readably; the bools print as digits back to back, so First
    // prints as "back 10 next Avançar 1 cancel 1".
    friend std::ostream& operator<<(std::ostream& out, const TButtonState& s) {
        return out << "back " << s.BackVisible << s.BackEnabled << " next " << KsTest::Narrow(s.Next) << ' '
                   << s.NextEnabled << " cancel " << s.CancelVisible;
    }
};

// The key code Key() is given for F4 in the harness's key events, combined with the Alt modifier
// for the Alt+F4 close.
constexpr int32_t KeyF4 = 0xFFC1;

// On the welcome page Back is shown but disabled; Middle below differs only in an enabled Back, as
// on the licence, destination and tasks pages.
const TButtonState First{true, false, u"Avançar", true, true};
const TButtonState Middle{true, true, u"Avançar", true, true};

class Wizard : public TWindowTest {
protected:
    // The form is released before MainForm is cleared; the Application object is shared by all
    // tests, so leaving either set would carry this wizard into the next test.
    void TearDown() override {
        if (form) form->ReleaseForm();
        form = nullptr;
        Application->MainForm = nullptr;
        TWindowTest::TearDown();
    }

    // A wizard for the script (with the extra [Setup] lines and sections),
    // shown; the scripted provider unless withProvider is false.
    TWizardForm& Open(const std::u16string& setup = u"", const std::u16string& sections = u"",
                      bool withProvider = true, const std::function<void(TSetupEngine&)>& before = nullptr) {
        // The engine's log goes to setup.log in the test's own folder, so tests never share a log.
        engine = LoadedEngine(WizardScript(folder.Path(), KsTest::TestName(), setup, sections), folder / u"setup.log");
        // Without a provider the ready page offers Install at once and prepares nothing.
        if (withProvider) engine->Provider = provider;
        // The hook runs before Build, so an opened package or a PreviousInstall it sets is seen
        // when the pages are made: the licence and information-after pages, and the Uninstall
        // button, exist only then.
        if (before) before(*engine);
        form = Application->CreateForm<TWizardForm>();
        form->Build(*engine);
        form->Show();
        return *form;
    }

    // Licence and information-after texts from the generated package.
    std::u16string PackedTexts() {
        // The package sits after a 64-byte stub; that length must match the PackageBase of 64 set
        // in OpenPackage, or the [Texts] entries would be read from the wrong offset.
        const std::string stub(64, 'S');
        EXPECT_TRUE(WriteBytes(folder / u"setup.pkg", stub + Packages::Stored.Package));
        // Both texts point at the same stored entry, with its data size, packed size and CRC taken
        // from the generated package.
        const std::u16string where = u"Size: " + System::Int64ToStr(int64_t(Packages::Stored.Data.size())) +
                                     u"; Blob: 0; Packed: " +
                                     System::Int64ToStr(int64_t(Packages::Stored.Package.size())) + u"; Crc: " +
                                     System::Int64ToStr(int64_t(Packages::Stored.Crc));
        return u"\n[Texts]\nName: \"License\"; " + where + u"\nName: \"InfoAfter\"; " + where + u"\n";
    }
    // An ASSERT in a void helper returns only from the helper, so a package that fails to open
    // does not stop the calling test by itself.
    static void OpenPackage(TSetupEngine& engine, const std::u16string& path) {
        ASSERT_TRUE(engine.PackageFile->Open(path));
        engine.PackageBase = 64;
    }

    // Reads the live controls each call, so a value captured inside a provider callback shows the
    // buttons as they are mid-run.
    TButtonState Buttons() const {
        return {form->BackButton->Visible(), form->BackButton->Enabled(), form->NextButton->Caption,
                form->NextButton->Enabled(), form->CancelButton->Visible()};
    }
    // CurrentPage indexes PageKinds, so it must lie within the page list.
    TWizardPageKind Kind() const { return form->PageKinds[size_t(form->CurrentPage)]; }
    // Next and Back call the click handlers directly, bypassing the shell's mouse path.
    void Next() { form->NextButton->OnButtonClick(form->NextButton); }
    void Back() { form->BackButton->OnButtonClick(form->BackButton); }
    // Clicks at most 10 times, so a page that refuses to advance fails the assert instead of
    // looping forever.
    void NextUntil(TWizardPageKind kind) {
        for (int i = 0; i < 10 && Kind() != kind; ++i) Next();
        ASSERT_EQ(Kind(), kind);
    }
    // Closed needs both the application terminated and the window hidden; either alone does not
    // count as closed.
    bool Closed() const { return Application->Terminated && !form->Visible(); }
    // Whether the window stays after the user closes it: with its close box,
    // whose answer the platform obeys, or with Alt+F4, which the shell hands
    // to the focused control.
    bool StaysAfterClosing(bool altF4) {
        // Alt+F4 goes to the focused control through the shell, and whether the window stays is
        // read from its visibility.
        if (altF4) {
            Key(form.Get(), KeyF4, Zyl::Testing::ModAlt);
            return form->Visible();
        }
        // The close box asks CloseRequested, whose answer the platform obeys: the check ties the
        // answer to the visibility, and a refused close means the window stays.
        const bool allowed = form->CloseRequested();
        EXPECT_EQ(allowed, !form->Visible());
        return !allowed;
    }

    TTestFolder folder;
    // A fresh scripted provider per test, so its call counts and handlers never leak between
    // tests.
    TRef<TScriptedProvider> provider = MakeRef<TScriptedProvider>();
    TRef<TSetupEngine> engine;
    TRef<TWizardForm> form;
};

} // namespace

// The default script has no licence or information texts, so the wizard has six pages; each page
// is 550 by 346 inside the 780 by 520 client area.
TEST_F(Wizard, FrameGivesAClientAreaOf780By520AndPagesOf550By346) {
    Open();
    EXPECT_EQ(form->GetClientRect().Right, 780);
    EXPECT_EQ(form->GetClientRect().Bottom, 520);
    const Zyl::TPanel& page = *form->Pages[0];
    EXPECT_EQ(page.Width(), 550);
    EXPECT_EQ(page.Height(), 346);
    EXPECT_EQ(form->NextButton->Left(), 398);
    EXPECT_EQ(form->GetText(), u"Instalação - Ostrel Dax Teste");
    EXPECT_EQ(form->PageKinds, (TWizardPageKinds{pkWelcome, pkDir, pkTasks, pkReady, pkInstalling, pkFinish}));
    EXPECT_EQ(form->StepsPanel->Steps,
              (std::vector<std::u16string>{u"Boas-vindas", u"Destino", u"Opções", u"Resumo", u"Instalação", u"Conclusão"}));
}

// The local TRef holds one reference and each Keep call adds one, so two calls give 3: Keep does
// not drop a repeated control.
TEST_F(Wizard, KeepHoldsOneReferencePerCall) {
    Open();
    TRef<Zyl::TLabel> label = MakeRef<Zyl::TLabel>(nullptr);
    form->Keep(label.Get());
    form->Keep(label.Get());
    EXPECT_EQ(label->RefCount(), 3);
}

// Every row of the button table, walked through one wizard with a licence,
// options, a provider and an information page after the install.
TEST_F(Wizard, ButtonsFollowThePageAndThePreparation) {
    // Button states captured from inside the provider's callbacks, i.e. while preparation and
    // install are under way.
    std::vector<TButtonState> duringPrepare, duringInstall;
    provider->OnPrepare = [&](TSetupObserver& observer) {
        observer.Status(u"Lendo catálogos");
        duringPrepare.push_back(Buttons());
        // The first preparation fails and the second succeeds, which walks the ready page through
        // its retry row before its install row.
        return provider->PrepareCalls > 1;
    };
    provider->OnInstall = [&](TSetupEngine&, TSetupObserver& observer) {
        observer.Progress(1, 2);
        duringInstall.push_back(Buttons());
        return true;
    };
    const std::u16string pkg = folder / u"setup.pkg";
    const std::u16string texts = PackedTexts();
    // The texts and the opened package add the licence page after welcome and the information page
    // after installing.
    Open(u"", texts, true, [&](TSetupEngine& e) { OpenPackage(e, pkg); });
    ASSERT_EQ(form->PageKinds, (TWizardPageKinds{pkWelcome, pkLicense, pkDir, pkTasks, pkReady, pkInstalling,
                                                 pkInfoAfter, pkFinish}));
    EXPECT_EQ(Buttons(), First);
    Next();
    // On the licence page Next stays disabled until the box is ticked; setting Checked alone fires
    // nothing, so Click() is needed to run the handler that enables Next.
    EXPECT_EQ(Buttons(), (TButtonState{true, true, u"Avançar", false, true}));
    form->AcceptCheck->Checked = true;
    form->AcceptCheck->Click();
    EXPECT_EQ(Buttons(), Middle);
    Next();
    EXPECT_EQ(Kind(), pkDir);
    EXPECT_EQ(Buttons(), Middle);
    Next();
    EXPECT_EQ(Kind(), pkTasks);
    EXPECT_EQ(Buttons(), Middle);
    Next();
    EXPECT_EQ(Kind(), pkReady);
    // While preparing, Back and Next are disabled and Next already reads Instalar; the provider's
    // status goes to the preparation label, not to the install status label.
    EXPECT_EQ(duringPrepare, (std::vector<TButtonState>{{true, false, u"Instalar", false, true}}));
    EXPECT_EQ(form->PrepareStatusLabel->GetText(), u"Lendo catálogos");
    EXPECT_EQ(form->StatusLabel->GetText(), u"Preparando...");
    // After a failed preparation Next becomes the retry button; clicking it runs the provider
    // again, and this second call succeeds.
    EXPECT_EQ(Buttons(), (TButtonState{true, true, u"Tentar de novo", true, true}));
    EXPECT_EQ(form->SummaryMemo->MemoText(),
              u"Não foi possível preparar a instalação.\n\nfalha simulada\n\nClique em \"Tentar de novo\" ou "
              u"volte e ajuste as opções.");
    Next();
    EXPECT_EQ(Kind(), pkReady);
    EXPECT_EQ(Buttons(), (TButtonState{true, true, u"Instalar", true, true}));
    Next();
    // During the install Back and Next are both disabled; once the install returns the bar stands
    // full at 1000 even though the last report was 1 of 2.
    EXPECT_EQ(duringInstall, (std::vector<TButtonState>{{true, false, u"Avançar", false, true}}));
    EXPECT_EQ(form->ProgressBar->Position, 1000);
    EXPECT_EQ(Kind(), pkInfoAfter);
    // After the install Back stays disabled, so the user cannot step back into a run that has
    // already finished.
    EXPECT_EQ(Buttons(), (TButtonState{true, false, u"Avançar", true, true}));
    Next();
    EXPECT_EQ(Kind(), pkFinish);
    // The finish page hides Back and Cancel and turns Next into Concluir.
    EXPECT_EQ(Buttons(), (TButtonState{false, false, u"Concluir", true, false}));
    EXPECT_EQ(form->ExitCode, 0);
}

TEST_F(Wizard, ReadyPageWithoutProviderOffersInstallAtOnce) {
    Open(u"", u"", false);
    NextUntil(pkReady);
    EXPECT_EQ(Buttons(), (TButtonState{true, true, u"Instalar", true, true}));
    EXPECT_EQ(provider->PrepareCalls, 0);
}

// 13 is Enter: the licence memo consumes it by zeroing the key, while the form's handler leaves it
// at 13 and stays on the licence page because nothing was accepted.
TEST_F(Wizard, EnterOnTheLicencePageWithoutAcceptingIsNotConsumed) {
    const std::u16string pkg = folder / u"setup.pkg";
    const std::u16string texts = PackedTexts();
    Open(u"", texts, true, [&](TSetupEngine& e) { OpenPackage(e, pkg); });
    uint16_t key = 13;
    form->LicenseMemo->OnKeyDown(form->LicenseMemo, key, 0);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(Kind(), pkLicense);
    key = 13;
    form->HandleKey(form.Get(), key, 0);
    EXPECT_EQ(key, 13);
    EXPECT_EQ(Kind(), pkLicense);
}

// 27 is Escape: on the finish page it is left unconsumed and asks nothing, while Enter is consumed
// (set to 0) and closes with 0.
TEST_F(Wizard, EscapeOnTheFinishPageIsIgnoredAndEnterFinishes) {
    Open();
    NextUntil(pkFinish);
    uint16_t key = 27;
    form->HandleKey(form.Get(), key, 0);
    EXPECT_EQ(key, 27);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(Closed());
    key = 13;
    form->HandleKey(form.Get(), key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(form->ExitCode, 0);
}

// The parameter picks the way of closing: true for Alt+F4, false for the close box.
class WizardCloseWay : public Wizard, public ::testing::WithParamInterface<bool> {};

// On the welcome page nothing has started, so closing asks no question and ends with 5.
TEST_P(WizardCloseWay, OnTheWelcomePageClosesAtOnceWithFive) {
    Open();
    EXPECT_FALSE(StaysAfterClosing(GetParam()));
    EXPECT_TRUE(Closed());
    EXPECT_EQ(form->ExitCode, 5);
    EXPECT_TRUE(Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, WizardCloseWay, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "AltF4" : "CloseBox"); });

// F4 alone, or with Ctrl as well, is no close.
TEST_F(Wizard, F4WithoutAltOrWithCtrlLeavesTheWizardOpen) {
    Open();
    Key(form.Get(), KeyF4);
    Key(form.Get(), KeyF4, Zyl::Testing::ModAlt | Zyl::Testing::ModCtrl);
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(Application->Terminated);
    EXPECT_TRUE(Boxes.empty());
}

// Answers are consumed in order: the No given to Escape's question keeps the wizard open, and the
// Yes given to the Cancel button's question closes it with 5; 0x24 is MB_YESNO plus
// MB_ICONQUESTION.
TEST_F(Wizard, CancelAsksToLeaveFirst) {
    Open();
    Answers = {IDNO, IDYES};
    uint16_t key = 27;
    form->HandleKey(form.Get(), key, 0);
    EXPECT_FALSE(Closed());
    form->CancelButton->OnButtonClick(form->CancelButton);
    EXPECT_TRUE(Closed());
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Title, u"Sair");
    EXPECT_EQ(Boxes[0].Text, u"A instalação ainda não terminou. Deseja sair?");
    EXPECT_EQ(Boxes[0].Flags, 0x24u);
    EXPECT_EQ(form->ExitCode, 5);
}

// The close box and Alt+F4 during the run: the window stays, and the
// answer decides whether the engine is told to stop.
struct TCancelCase {
    // Name labels the instance; AltF4 picks the way of closing, Answer replies to the question,
    // and Cancelled and ExitCode are what must follow.
    const char* Name;
    bool AltF4;
    int32_t Answer;
    bool Cancelled;
    int32_t ExitCode;
};

class WizardCancel : public Wizard, public ::testing::WithParamInterface<TCancelCase> {};

// The user closes the window from inside the install, while the form waits on the provider; the
// window must stay either way, and only the answer decides whether the observer reports a cancel.
TEST_P(WizardCancel, CloseDuringTheRunAsksAndKeepsTheWindow) {
    bool vetoed = false, cancelledSeen = false;
    provider->OnInstall = [&](TSetupEngine&, TSetupObserver& observer) {
        Answers = {GetParam().Answer};
        vetoed = StaysAfterClosing(GetParam().AltF4);
        cancelledSeen = observer.Cancelled();
        // Failing after a cancel request ends with 5, not 8.
        return !cancelledSeen;
    };
    Open();
    NextUntil(pkFinish);
    EXPECT_TRUE(vetoed);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Title, u"Cancelar");
    EXPECT_EQ(Boxes[0].Text, u"Cancelar a instalação? O que já foi instalado será removido.");
    EXPECT_EQ(cancelledSeen, GetParam().Cancelled);
    EXPECT_EQ(form->ExitCode, GetParam().ExitCode);
    EXPECT_EQ(Kind(), pkFinish);
    EXPECT_FALSE(form->Busy);
    // The finish title follows the outcome: a cancelled run reads as not concluded.
    EXPECT_EQ(form->TitleLabel->GetText(), GetParam().Cancelled ? u"Instalação não concluída" : u"Tudo certo!");
}

INSTANTIATE_TEST_SUITE_P(Answers, WizardCancel,
                         ::testing::Values(TCancelCase{"No", false, IDNO, false, 0},
                                           TCancelCase{"Yes", false, IDYES, true, 5},
                                           TCancelCase{"AltF4No", true, IDNO, false, 0},
                                           TCancelCase{"AltF4Yes", true, IDYES, true, 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A failure without a cancel request ends with 8, shows the engine's error under the finish text
// and offers no run checks, so Concluir starts nothing (post1.txt stays absent).
TEST_F(Wizard, FailureWithoutCancelEndsWithEightAndTheEngineError) {
    provider->OnInstall = [](TSetupEngine&, TSetupObserver&) { return false; };
    Open();
    NextUntil(pkFinish);
    EXPECT_EQ(form->ExitCode, 8);
    EXPECT_TRUE(form->Failed);
    EXPECT_TRUE(form->RunChecks.empty());
    EXPECT_EQ(form->FinishLabel->GetText(), u"A instalação de Ostrel Dax Teste não foi concluída.\r\n\r\nfalha simulada");
    Next();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(form->ExitCode, 8);
    EXPECT_FALSE(FileExists(folder / u"post1.txt"));
}

// FinishText lines are split at '|' and joined with CRLF, and the restart note follows them;
// closing by the close box keeps 0, unlike Concluir below.
TEST_F(Wizard, ARestartNeededRunClosedByItsCloseBoxStaysZero) {
    provider->OnInstall = [](TSetupEngine& e, TSetupObserver&) {
        e.RebootNeeded = true;
        return true;
    };
    Open(u"FinishText=Pronto|Até logo");
    NextUntil(pkFinish);
    EXPECT_EQ(form->FinishLabel->GetText(),
              u"Pronto\r\nAté logo\r\n\r\nAlguns arquivos estavam em uso e serão trocados na próxima vez que o Windows "
              u"for reiniciado. Reinicie o computador para terminar.");
    EXPECT_EQ(form->ExitCode, 0);
    EXPECT_TRUE(form->CloseRequested());
    EXPECT_EQ(form->ExitCode, 0);
}

// The run checks are unticked so nothing starts; Concluir after a run that needs a restart gives
// 9.
TEST_F(Wizard, ConcluirAfterARestartNeededRunReturnsNine) {
    provider->OnInstall = [](TSetupEngine& e, TSetupObserver&) {
        e.RebootNeeded = true;
        return true;
    };
    Open();
    NextUntil(pkFinish);
    for (TFlatCheck* check : form->RunChecks) check->Checked = false;
    Next();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(form->ExitCode, 9);
}

// The two run checks stand 32 pixels apart; only the first is ticked by default, and only ticked
// entries are started, so only post1.txt appears.
TEST_F(Wizard, PostInstallBoxesStartOnlyTheCheckedEntries) {
    Open();
    NextUntil(pkFinish);
    ASSERT_EQ(form->RunChecks.size(), 2u);
    EXPECT_EQ(form->RunChecks[0]->Top(), 150);
    EXPECT_EQ(form->RunChecks[1]->Top(), 182);
    EXPECT_EQ(form->RunChecks[0]->Caption, u"Abrir");
    EXPECT_TRUE(form->RunChecks[0]->Checked);
    EXPECT_FALSE(form->RunChecks[1]->Checked);
    EXPECT_EQ(form->TitleLabel->GetText(), u"Tudo certo!");
    EXPECT_EQ(form->SubtitleLabel->GetText(), u"Ostrel Dax Teste foi instalado.");
    Next();
    EXPECT_TRUE(FileExists(folder / u"post1.txt"));
    EXPECT_FALSE(FileExists(folder / u"post2.txt"));
    EXPECT_EQ(form->ExitCode, 0);
}

// Answers feeds the question boxes in order; Choice is what ErrorChoice must return; BoxCount is
// how many boxes are asked.
struct TErrorCase {
    const char* Name;
    std::deque<int32_t> Answers;
    uint8_t Choice;
    size_t BoxCount;
};

class WizardError : public Wizard, public ::testing::WithParamInterface<TErrorCase> {};

// Yes to retry gives 1; No and then Yes to ignore gives 2; No to both gives 0. 0x14 is MB_YESNO
// plus MB_ICONHAND, and the second box uses the question icon.
TEST_P(WizardError, AnswersBecomeRetryIgnoreOrAbort) {
    uint8_t choice = 99;
    provider->OnInstall = [&](TSetupEngine&, TSetupObserver& observer) {
        Answers = GetParam().Answers;
        choice = observer.ErrorChoice(u"C:\\x\\dax.exe", u"acesso negado");
        return true;
    };
    Open();
    NextUntil(pkFinish);
    EXPECT_EQ(choice, GetParam().Choice);
    ASSERT_EQ(Boxes.size(), GetParam().BoxCount);
    EXPECT_EQ(Boxes[0].Title, u"Erro de instalação");
    EXPECT_EQ(Boxes[0].Text, u"acesso negado\r\n\r\nTentar novamente?");
    EXPECT_EQ(Boxes[0].Flags, 0x14u);
    if (Boxes.size() > 1) {
        EXPECT_EQ(Boxes[1].Text, u"Ignorar este item e continuar a instalação?");
        EXPECT_EQ(Boxes[1].Flags, 0x24u);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, WizardError,
                         ::testing::Values(TErrorCase{"Yes", {IDYES}, 1, 1}, TErrorCase{"NoYes", {IDNO, IDYES}, 2, 2},
                                           TErrorCase{"NoNo", {IDNO, IDNO}, 0, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Going back and forward again prepares anew (call 2), and the summary is rebuilt from that
// preparation.
TEST_F(Wizard, PreparationRunsAgainAfterBackAndNext) {
    Open();
    NextUntil(pkReady);
    EXPECT_EQ(provider->PrepareCalls, 1);
    EXPECT_TRUE(form->Prepared);
    Back();
    EXPECT_EQ(Kind(), pkTasks);
    Next();
    EXPECT_EQ(provider->PrepareCalls, 2);
    EXPECT_EQ(Buttons(), (TButtonState{true, true, u"Instalar", true, true}));
    EXPECT_NE(form->SummaryMemo->Lines()->GetText().find(u"Download: 4 KB"), std::u16string::npos);
}

// Cancelling while preparing asks no question, reaches the provider through Cancelled(), and the
// request is cleared once the preparation ends.
TEST_F(Wizard, CancelDuringThePreparationAsksNothingAndReachesTheProvider) {
    bool seen = false;
    provider->OnPrepare = [&](TSetupObserver& observer) {
        form->CancelButton->OnButtonClick(form->CancelButton);
        seen = observer.Cancelled();
        return false;
    };
    Open();
    NextUntil(pkReady);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(form->CancelRequested);
}

// The plan shown on the ready page is made again once the user confirms,
// under the product's lock: a file that another run removed meanwhile is
// installed as well.
TEST_F(Wizard, ConfirmingPlansAgainSoThatAFileRemovedMeanwhileIsInstalled) {
    // Both files exist when the ready page prepares, so the first plan is empty; the second file
    // is deleted afterwards, so only the plan made on confirming can include it.
    const std::vector<std::u16string> files = {folder / u"a.bin", folder / u"b.bin"};
    for (const std::u16string& file : files) ASSERT_TRUE(WriteBytes(file, "certo"));
    std::vector<std::u16string> plan;
    provider->OnPrepare = [&](TSetupObserver&) {
        plan.clear();
        for (const std::u16string& file : files)
            if (!FileExists(file)) plan.push_back(file);
        return true;
    };
    provider->OnInstall = [&](TSetupEngine&, TSetupObserver&) {
        for (const std::u16string& file : plan) WriteBytes(file, "certo");
        return true;
    };
    Open();
    NextUntil(pkReady);
    ASSERT_TRUE(plan.empty());
    ASSERT_TRUE(DeleteFileW(System::WStr(files[1])));
    NextUntil(pkFinish);
    EXPECT_FALSE(form->Failed);
    for (const std::u16string& file : files) EXPECT_EQ(ReadBytes(file), "certo") << KsTest::Narrow(file);
}

// Another run at work when the user confirms: the install fails as any
// failed install does, before anything is planned or made.
TEST_F(Wizard, ConfirmingWhileAnotherRunIsAtWorkFailsWithEightAndSaysWhy) {
    // The counter stays 0 because a held lock stops the run before the provider's install is
    // called.
    int installs = 0;
    provider->OnInstall = [&](TSetupEngine&, TSetupObserver&) { return ++installs > 0; };
    Open();
    NextUntil(pkReady);
    // The lock is taken after the ready page was prepared, so preparation ran once and only the
    // confirmation meets the lock.
    const THeldProductLock held(engine->Context->AppIdText());
    ASSERT_TRUE(held.Held());
    NextUntil(pkFinish);
    EXPECT_TRUE(form->Failed);
    EXPECT_EQ(form->ExitCode, 8);
    EXPECT_EQ(form->FinishLabel->GetText(),
              u"A instalação de Ostrel Dax Teste não foi concluída.\r\n\r\n"
              u"outra instalação ou desinstalação de Ostrel Dax Teste está em andamento");
    EXPECT_EQ(provider->PrepareCalls, 1);
    EXPECT_EQ(installs, 0);
}

// The old uninstaller is a copy of the test child, which writes child-report.txt once started; the
// click lands inside the button, and the report is awaited for up to 100 polls of 50 ms.
TEST_F(Wizard, DesinstalarStartsTheOldUninstallerAndCloses) {
    const std::u16string old = folder / u"antigo";
    ASSERT_TRUE(CreateDirPath(old));
    ASSERT_TRUE(CopyFileW(reinterpret_cast<const wchar_t*>(KsTest::ChildExePath().c_str()),
                          reinterpret_cast<const wchar_t*>((old + u"\\unins000.exe").c_str()), FALSE));
    Open(u"", u"", true, [&](TSetupEngine& e) { e.PreviousInstall = {true, old, u"1.0"}; });
    ASSERT_NE(form->UninstallButton, nullptr);
    const Zyl::TPoint at = form->UninstallButton->OriginInRoot();
    Click(form.Get(), at.X + 20, at.Y + 10);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(form->ExitCode, 5);
    bool reported = false;
    for (int i = 0; i < 100 && !reported; ++i, Sleep(50)) reported = FileExists(old + u"\\child-report.txt");
    EXPECT_TRUE(reported);
}

// The previous folder has no uninstaller, so no Uninstall button is made.
TEST_F(Wizard, WelcomeNoticeWithoutAnUninstallerExplainsInstead) {
    Open(u"", u"", true, [&](TSetupEngine& e) { e.PreviousInstall = {true, folder / u"nada", u""}; });
    EXPECT_EQ(form->UninstallButton, nullptr);
}

// An exception while the preparation runs counts as a failed preparation:
// without the reset, Preparing stayed set and Next and Back disabled.
TEST_F(Wizard, AnExceptionDuringThePreparationLeavesTheButtonsUsable) {
    Open();
    NextUntil(pkTasks);
    // Every message pump now throws, so the preparation's first report raises.
    Shell().WhileProcessing = [] { throw System::Exception(u"falha na fila de mensagens"); };
    Next();
    Shell().WhileProcessing = nullptr;
    EXPECT_EQ(Kind(), pkReady);
    EXPECT_FALSE(form->Preparing);
    EXPECT_FALSE(form->Prepared);
    EXPECT_EQ(Buttons(), (TButtonState{true, true, u"Tentar de novo", true, true}));
    EXPECT_NE(form->SummaryMemo->Lines()->GetText().find(u"falha na fila de mensagens"), std::u16string::npos);
}

// A handler that raises during the run fails it; the window can be closed.
TEST_F(Wizard, AnExceptionDuringTheRunFailsItAndTheWindowCloses) {
    // The progress report pumps messages, which is where the exception below is raised.
    provider->OnInstall = [](TSetupEngine&, TSetupObserver& observer) {
        observer.Progress(1, 4);
        return true;
    };
    Open();
    NextUntil(pkReady);
    Shell().WhileProcessing = [] { throw System::Exception(u"falha na fila de mensagens"); };
    Next();
    Shell().WhileProcessing = nullptr;
    EXPECT_EQ(Kind(), pkFinish);
    EXPECT_FALSE(form->Busy);
    EXPECT_EQ(form->ExitCode, 8);
    EXPECT_TRUE(form->CloseRequested());
}

// A relative folder is refused with an error box (0x10) and the page stays; the next text is
// trimmed, forward slashes become backslashes and the trailing separator goes, giving folder\outra
// both in the engine and in the edit.
TEST_F(Wizard, DestinationChecksTheFolderAndStoresItNormalised) {
    Open();
    Next();
    ASSERT_EQ(Kind(), pkDir);
    form->DirEdit->SetText(u"Teste");
    Next();
    EXPECT_EQ(Kind(), pkDir);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Title, u"Pasta de destino");
    EXPECT_EQ(Boxes[0].Flags, 0x10u);
    form->DirEdit->SetText(u" " + ReplaceAll(folder.Path(), u"\\", u"/") + u"/outra/ ");
    Next();
    EXPECT_EQ(Kind(), pkTasks);
    EXPECT_EQ(engine->Context->AppDir, folder / u"outra");
    EXPECT_EQ(form->DirEdit->GetText(), folder / u"outra");
    EXPECT_NE(form->SpaceLabel->GetText().find(u"\"Resumo\""), std::u16string::npos);
}

// By default the first task is ticked and the second is not; after flipping both, the engine's
// selection holds only the second task's name.
TEST_F(Wizard, TasksFeedTheEngineSelection) {
    Open();
    NextUntil(pkTasks);
    ASSERT_EQ(form->TaskChecks.size(), 2u);
    EXPECT_TRUE(form->TaskChecks[0]->Checked);
    EXPECT_FALSE(form->TaskChecks[1]->Checked);
    form->TaskChecks[0]->Checked = false;
    form->TaskChecks[1]->Checked = true;
    Next();
    EXPECT_EQ(engine->SelectedTasks, (std::vector<std::u16string>{u"caminho"}));
}

// The observer's handlers touch controls: a report from another thread is a
// fault that must not go unnoticed.
TEST_F(Wizard, AReportFromAProviderThreadIsFatal) {
    // The threadsafe style reruns the test binary for the death test, so the fixture is set up
    // anew in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            provider->OnPrepare = [](TSetupObserver& observer) {
                // The worker is joined before returning, so the report from it happens while the
                // preparation is still running.
                std::thread worker([&observer] { observer.Status(u"de outra thread"); });
                worker.join();
                return true;
            };
            Open();
            NextUntil(pkReady);
        },
        "outside the UI thread");
}
