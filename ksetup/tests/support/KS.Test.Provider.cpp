/*
 * A scripted file provider for tests. Prepare only counts the call and returns PrepareResult.
 * InstallFiles writes each entry of Files under the engine's installation folder in list order,
 * journals it, reports progress and passes a cut point after each file. JournalFiles journals the
 * same targets and their folders without writing anything. Prepare and InstallFiles each reset
 * lastError_ and set it on every failure, so LastError describes only the latest of those calls.
 */
#include "KS.Test.Provider.h"

#include "KS.Engine.h"
#include "KS.Sys.Errors.h"
#include "KS.Sys.Files.h"
#include "KS.Sys.Text.h"

namespace KS::TestSupport {

bool TFakeFileProvider::Prepare(TSetupEngine&, TSetupObserver&) {
    ++PrepareCalls;
    // On success the text is emptied, so an earlier scripted failure no longer shows.
    lastError_ = PrepareResult ? std::u16string() : FailureText;
    return PrepareResult;
}

int64_t TFakeFileProvider::TotalSize() {
    int64_t total = 0;
    // Each file counts its content bytes, and an empty Files list gives 0.
    for (const TFile& file : Files) total += static_cast<int64_t>(file.Content.size());
    return total;
}

bool TFakeFileProvider::InstallFiles(TSetupEngine& engine, TSetupObserver& observer) {
    ++InstallCalls;
    lastError_.clear();
    // The total is fixed before the loop, so every Progress call reports against the whole sum:
    // files of 3 and 5 bytes report (3, 8), then (8, 8).
    const int64_t total = TotalSize();
    int64_t done = 0;
    for (size_t i = 0; i < Files.size(); ++i) {
        // Files written before a cancel stay on disk and in the journal.
        if (observer.Cancelled()) {
            lastError_ = u"Instalação cancelada.";
            return false;
        }
        // The index is checked before anything is written for that file: FailAtFile 1 writes file
        // 0, then fails with FailureText.
        if (static_cast<int>(i) == FailAtFile) {
            lastError_ = FailureText;
            return false;
        }
        const std::u16string target = CombinePath(engine.Context->AppDir, Files[i].Path);
        const std::string& content = Files[i].Content;
        // A file that was there before is journaled as such, so that a
        // rollback leaves it in place.
        const bool existed = IsExistingFile(target);
        // The engine makes the folders, and on failure its own LastError becomes the provider's.
        if (!engine.CreateDirs(DirOfPath(target))) {
            lastError_ = engine.LastError;
            return false;
        }
        if (!WriteFileBytes(target, content.data(), static_cast<int64_t>(content.size()))) {
            lastError_ = u"não consegui gravar " + target + u": " + OsErrorText(LastOsError());
            return false;
        }
        // A file is journaled only after its write succeeded.
        engine.Journal->AddFile(target, existed);
        Installed.push_back(target);
        done += static_cast<int64_t>(content.size());
        observer.Progress(done, total);
        // The cut comes after the journal entry and the progress report, so a run ended here
        // leaves this file written and recorded.
        CutPoint(u"files");
    }
    return true;
}

void TFakeFileProvider::JournalFiles(TSetupEngine& engine) {
    for (const TFile& file : Files) {
        const std::u16string target = CombinePath(engine.Context->AppDir, file.Path);
        // Folders go through JournalDirs, not CreateDirs, and no file is written.
        engine.JournalDirs(DirOfPath(target));
        // Whether the file existed is read now, at journaling time.
        engine.Journal->AddFile(target, IsExistingFile(target));
    }
}

std::u16string TFakeFileProvider::LastError() {
    return lastError_;
}

std::u16string TFakeFileProvider::Summary() {
    return SummaryText;
}

} // namespace KS::TestSupport
