// Runs of one product take turns: an install, or an uninstall's removal,
// acts only while it holds the product's lock, and a run that finds it held
// changes nothing and does not wait (a wizard may keep it for long). The
// lock is a named mutex, so the system lets it go however its holder ends.
#pragma once

#include <string>

namespace KS {

// The lock's name, made from the product's AppId; in the Global namespace,
// so that runs of every session and user meet on it.
std::u16string ProductLockName(const std::u16string& appId);

// The text a run that finds the lock held reports.
std::u16string ProductBusyText(const std::u16string& appName);

class TProductLock {
public:
    TProductLock() = default;
    ~TProductLock();
    TProductLock(const TProductLock&) = delete;
    TProductLock& operator=(const TProductLock&) = delete;

    // Takes the product's lock without waiting; a holder that ended without
    // letting go counts as gone. False when another run holds it, also one
    // whose lock this run may not open (an elevated run's, made by an
    // earlier build), or when the lock cannot be had at all: LastOsError
    // says why.
    bool Take(const std::u16string& appId);
    // Lets the lock go; nothing when it is not held.
    void Release();

private:
    void* mutex_ = nullptr;
};

} // namespace KS
