#include "KS.ProductLock.h"

#include <windows.h>
#include <sddl.h>

#include "KS.Sys.Errors.h"
#include "KS.Sys.Text.h"
#include "System.Remainder.Os.h"

namespace KS {

namespace {

// Everyone may wait on the lock and let it go (SYNCHRONIZE and
// MUTEX_MODIFY_STATE), and nothing more. The system's default for an
// elevated run would shut the others out, who would take that for a lock
// held for ever.
constexpr wchar_t OpenToEveryone[] = L"D:(A;;0x00100001;;;WD)";
constexpr DWORD LockAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// The descriptor of OpenToEveryone, freed with the object; null (the
// system's default) when it cannot be made.
class TLockDescriptor {
public:
    TLockDescriptor() {
        static System::TLazyProc<decltype(&::ConvertStringSecurityDescriptorToSecurityDescriptorW)> convert(
            u"advapi32.dll", "ConvertStringSecurityDescriptorToSecurityDescriptorW");
        if (!convert()(OpenToEveryone, SDDL_REVISION_1, &descriptor_, nullptr)) descriptor_ = nullptr;
    }
    ~TLockDescriptor() { LocalFree(descriptor_); }
    TLockDescriptor(const TLockDescriptor&) = delete;
    TLockDescriptor& operator=(const TLockDescriptor&) = delete;

    PSECURITY_DESCRIPTOR Get() const { return descriptor_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

} // namespace

std::u16string ProductLockName(const std::u16string& appId) {
    return u"Global\\KSetupRun." + SafeKeyName(appId);
}

std::u16string ProductBusyText(const std::u16string& appName) {
    return u"outra instalação ou desinstalação de " + appName + u" está em andamento";
}

TProductLock::~TProductLock() {
    Release();
}

bool TProductLock::Take(const std::u16string& appId) {
    Release();
    const TLockDescriptor descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
    // An existing lock is opened, never made anew in another namespace: a
    // lock this run may not open (ERROR_ACCESS_DENIED) is held by someone.
    const HANDLE mutex = CreateMutexExW(&attributes, System::WStr(ProductLockName(appId)), 0, LockAccess);
    if (!mutex) {
        SetLastOsError(GetLastError());
        return false;
    }
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        mutex_ = mutex;
        return true;
    }
    SetLastOsError(waited == WAIT_TIMEOUT ? ERROR_BUSY : GetLastError());
    CloseHandle(mutex);
    return false;
}

void TProductLock::Release() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
}

} // namespace KS
