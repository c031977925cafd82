// What another process holds while a test runs: a file open without any
// sharing, as a program in use holds its files, or the product's lock, as
// another run of the installer holds it, until the object goes.
#pragma once

#include <string>

namespace KS::TestSupport {

// The test child ("ksetup_test_child <verb> <subject> ..."), holding what
// the verb names until the object goes or Kill ends it.
class THeldByChild {
public:
    THeldByChild(const std::u16string& verb, const std::u16string& subject);
    ~THeldByChild();
    THeldByChild(const THeldByChild&) = delete;
    THeldByChild& operator=(const THeldByChild&) = delete;

    // The child holds it.
    bool Held() const { return held_; }
    // Ends the child at once, as a kill would: it lets nothing go itself.
    void Kill();

private:
    void* ready_;
    void* release_;
    void* process_ = nullptr;
    bool held_ = false;
};

class THeldFile : public THeldByChild {
public:
    explicit THeldFile(const std::u16string& path) : THeldByChild(u"hold", path) {}
};

// The product's lock, held by another run: an ordinary one, or an elevated
// run's that this process may not open at all.
class THeldProductLock : public THeldByChild {
public:
    enum TKind { Open, Shut };
    explicit THeldProductLock(const std::u16string& appId, TKind kind = Open)
        : THeldByChild(kind == Open ? u"lock" : u"lock-shut", appId) {}
};

} // namespace KS::TestSupport
