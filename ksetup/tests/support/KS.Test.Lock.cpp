/*
 * Starts the test child with a verb, a subject and two fresh named events, then waits until it
 * signals ready or ends. The destructor sets release and waits up to 20 s for the child's end,
 * while Kill ends it without release.
 */
#include "KS.Test.Lock.h"

#include <windows.h>

#include <atomic>

#include "KS.Sys.Text.h"
#include "System.Remainder.Os.h"
#include "TestSupport.h"

namespace KS::TestSupport {

namespace {

// Event names unique to this process and object.
std::u16string EventName(const char16_t* role) {
    static std::atomic<int> next{0};
    // Each call takes a new number, so in process 1234 the first object gets
    // "ksetup-test-1234-0-ready" and "ksetup-test-1234-1-release".
    return u"ksetup-test-" + System::Int64ToStr(GetCurrentProcessId()) + u"-" + System::Int64ToStr(next++) + role;
}

} // namespace

THeldByChild::THeldByChild(const std::u16string& verb, const std::u16string& subject) {
    const std::u16string readyName = EventName(u"-ready");
    const std::u16string releaseName = EventName(u"-release");
    ready_ = CreateEventW(nullptr, TRUE, FALSE, System::WStr(readyName));
    release_ = CreateEventW(nullptr, TRUE, FALSE, System::WStr(releaseName));
    std::u16string command = u"\"" + KsTest::ChildExePath() + u"\" " + verb + u" \"" + subject + u"\" " + readyName +
                             u" " + releaseName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, const_cast<wchar_t*>(System::WStr(command)), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started))
        return;
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    // The child's end, too, means that it will never hold anything.
    const HANDLE either[] = {ready_, process_};
    // Only the ready event firing first gives WAIT_OBJECT_0; the child's end or the 20 s timeout
    // leaves held_ false.
    held_ = WaitForMultipleObjects(2, either, FALSE, 20000) == WAIT_OBJECT_0;
}

THeldByChild::~THeldByChild() {
    // Set before the wait, so a child still holding lets go and ends instead of running out its
    // own 60 s.
    SetEvent(release_);
    if (process_) {
        WaitForSingleObject(process_, 20000);
        CloseHandle(process_);
    }
    CloseHandle(ready_);
    CloseHandle(release_);
}

void THeldByChild::Kill() {
    if (!process_) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 20000);
}

} // namespace KS::TestSupport
