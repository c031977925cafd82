/*
 * Gives every slot of the base provider a body that does nothing: preparing and installing
 * succeed, the size is 0, and both texts are empty.
 */
#include "KS.Provider.h"

namespace KS {

bool TFileProvider::Prepare(TSetupEngine&, TSetupObserver&) {
    return true;
}

int64_t TFileProvider::TotalSize() {
    return 0;
}

bool TFileProvider::InstallFiles(TSetupEngine&, TSetupObserver&) {
    return true;
}

std::u16string TFileProvider::LastError() {
    return {};
}

std::u16string TFileProvider::Summary() {
    return {};
}

void TFileProvider::JournalFiles(TSetupEngine&) {}

} // namespace KS
