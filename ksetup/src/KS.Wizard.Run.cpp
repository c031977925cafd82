/*
 * Runs the wizard's two long steps, preparation and install, and handles the observer callbacks
 * the engine makes during them. RunPrepare and RunInstall set Preparing or Busy, call the engine
 * on the UI thread, turn any exception into a failure whose text lands in Engine->LastError, and
 * only then clear the flag. The status and progress handlers choose the preparation controls or
 * the install controls by Preparing, and pump messages so the window keeps answering. After a
 * successful install, ShowFinishPage adds one check per post-install run entry, and Finish runs
 * the checked ones.
 */
#include "KS.Wizard.h"

#include "KS.Startup.h"
#include "KS.Sys.Files.h"

namespace KS {

using namespace Zyl;

namespace {

constexpr int32_t IdYes = 6;

void ShowAlone(TControl& shown, TControl& hidden1, TControl& hidden2) {
    hidden1.SetVisible(false);
    hidden2.SetVisible(false);
    shown.SetVisible(true);
}

} // namespace

void TWizardForm::RunPrepare() {
    // Prepared is cleared first, so a failed or cancelled rerun never leaves an earlier success
    // standing.
    Preparing = true, Prepared = false, CancelRequested = false;
    bool ok = false;
    // Whatever raises in here is a failed preparation: Preparing would
    // otherwise keep Next and Back disabled for good.
    try {
        SummaryMemo->SetVisible(false);
        PrepareStatusLabel->SetText(u"Conectando ao servidor...");
        PrepareStatusLabel->SetVisible(true);
        PrepareProgress->Position = 0;
        PrepareProgress->Invalidate();
        PrepareProgress->SetVisible(true);
        UpdateButtons();
        CancelButton->SetEnabled(true);
        CancelButton->Invalidate();
        Pump();
        ok = Engine->PrepareProvider(Observer);
        if (ok) {
            // A provider that prepared fine still fails here when the drive lacks room; its text
            // goes through Engine->LastError, like the engine's own failures.
            const int64_t free = GetFreeDiskSpace(Engine->Context->AppDir);
            const int64_t required = Engine->RequiredSpace();
            if (!EnoughFreeSpace(free, required)) {
                Engine->LastError = PrepareNoSpaceText(Engine->Context->AppDir, required, free);
                ok = false;
            }
        }
    } catch (const System::Exception& e) {
        Engine->LastError = e.Message;
    } catch (...) {
        Engine->LastError = CaughtExceptionText();
    }
    Preparing = false, Prepared = ok;
    ShowAlone(*SummaryMemo, *PrepareStatusLabel, *PrepareProgress);
    if (ok)
        BuildSummary();
    else
        ShowSummaryText(PrepareFailureText(Engine->LastError));
    // A cancel asked for during preparation must not carry over into the install that may follow.
    CancelRequested = false;
    UpdateButtons();
}

void TWizardForm::RunInstall() {
    Busy = true, CancelRequested = false;
    bool ok = false;
    // An exception is a failed run: with Busy left set the window could
    // never be closed again.
    try {
        UpdateButtons();
        CancelButton->SetEnabled(true);
        CancelButton->Invalidate();
        ProgressBar->Position = 0;
        ProgressBar->Invalidate();
        ok = Engine->InstallUnderLock(Observer);
    } catch (const System::Exception& e) {
        Engine->LastError = e.Message;
    } catch (...) {
        Engine->LastError = CaughtExceptionText();
    }
    Failed = !ok;
    // 0 on success, 5 when a failed run follows a cancel request, else 8; for example, an install
    // that fails after Cancel was pressed exits with 5.
    ExitCode = ok ? 0 : CancelRequested ? 5 : 8;
    Busy = false;
    const auto finish = std::find(PageKinds.begin(), PageKinds.end(), pkFinish);
    const auto infoAfter = std::find(PageKinds.begin(), PageKinds.end(), pkInfoAfter);
    // Success shows the post-install info page when the page list has one, and the finish page
    // otherwise; a failure always goes to the finish page.
    ShowPage(int32_t((ok && infoAfter != PageKinds.end() ? infoAfter : finish) - PageKinds.begin()));
}

void TWizardForm::WizardStatusHandler(const std::u16string& text) {
    (Preparing ? PrepareStatusLabel : StatusLabel)->SetText(text);
    Pump();
}

void TWizardForm::WizardProgressHandler(int64_t done, int64_t total) {
    const int32_t position = WizardPerMille(done, total);
    // Preparation and install each have their own bar, and the bar is repainted only when its
    // per-mille value changes.
    TSlimProgress& bar = *(Preparing ? PrepareProgress : ProgressBar);
    if (bar.Position != position) {
        bar.Position = position;
        bar.Invalidate();
    }
    Pump();
}

void TWizardForm::WizardCancelHandler(bool& cancel) {
    Pump();
    // Messages are pumped first so that a click on Cancel is seen before the flag is read.
    cancel = CancelRequested;
}

void TWizardForm::WizardErrorHandler(const std::u16string&, const std::u16string& message, uint8_t& choice) {
    const uint8_t answer = AskInstallError(message);
    // Any answer other than retry or ignore is treated as abort.
    choice = answer == ErrorChoiceRetry || answer == ErrorChoiceIgnore ? answer : uint8_t(ErrorChoiceAbort);
}

uint8_t AskInstallError(const std::u16string& text) {
    // Yes to the first question retries; otherwise Yes to the second ignores; No to both aborts.
    if (ShowMessageBox(InstallErrorQuestion(text), u"Erro de instalação", 0x14) == IdYes) return ErrorChoiceRetry;
    if (ShowMessageBox(u"Ignorar este item e continuar a instalação?", u"Erro de instalação", 0x24) == IdYes)
        return ErrorChoiceIgnore;
    return ErrorChoiceAbort;
}

void TWizardForm::ShowFinishPage() {
    RunChecks.clear();
    LogoBox->Invalidate();
    const TFinishTexts texts = FinishTexts(Failed, Setup(), AppName, Engine->LastError, Engine->RebootNeeded);
    TitleLabel->SetText(texts.Header.Title);
    SubtitleLabel->SetText(texts.Header.Subtitle);
    FinishLabel->SetText(texts.Body);
    // A failed run gets no run checks, so RunChecks stays empty and Finish runs nothing.
    if (Failed) return;
    TPanel* page = Pages[size_t(CurrentPage)];
    RunChecks.resize(size_t(Engine->PostInstallRunCount()));
    for (size_t j = 0; j < RunChecks.size(); ++j) {
        const TParams& entry = *Engine->PostInstallRunEntry(int32_t(j));
        // Checks are stacked 32 pixels apart from 150 down, so the third one sits at 214.
        TFlatCheck* check = MakeCheck(*this, page, EntryCaption(entry, u"Filename"), 42, 150 + 32 * int32_t(j), 466);
        check->Checked = !entry.HasFlag(u"unchecked");
        RunChecks[j] = check;
    }
}

void TWizardForm::Finish() {
    if (!Failed)
        for (size_t j = 0; j < RunChecks.size(); ++j)
            if (RunChecks[j]->Checked) Engine->RunPostInstallEntry(int32_t(j));
    // The restart code 9 replaces only a success, never a failure code.
    if (ExitCode == 0 && Engine->RebootNeeded) ExitCode = 9;
    Close();
}

} // namespace KS
