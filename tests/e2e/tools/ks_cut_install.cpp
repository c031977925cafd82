// The installer's own install (its embedded setup script, through
// InstallMain) ended at a cut point (KS::CutPoint) with exit code 77, as a
// kill of its process there would end it: no rollback, nothing more
// written. The uninstaller it leaves is a copy of the installer given, as
// the installer's own run would leave.
//   ks_cut_install POINT INSTALLER [installer switches...]
// A run that never reaches the point ends with the installer's code.
#include <windows.h>

#include <string>

#include "KS.Engine.h"
#include "KS.Install.h"
#include "KS.Program.h"
#include "KS.Startup.h"
#include "KS.Sys.Files.h"

namespace {

std::u16string CutAt;
std::u16string Installer;

void EndAtTheCut(const std::u16string& point) {
    if (point == CutAt) ExitProcess(77);
}

bool CopyTheInstaller(const std::u16string&, const std::u16string& target) {
    return CopyFileW(reinterpret_cast<const wchar_t*>(Installer.c_str()),
                     reinterpret_cast<const wchar_t*>(target.c_str()), FALSE);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    CutAt = reinterpret_cast<const char16_t*>(argv[1]);
    Installer = reinterpret_cast<const char16_t*>(argv[2]);
    KS::TStringArray args;
    for (int i = 3; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    KS::InitializeUnits();
    KS::CutHook() = EndAtTheCut;
    KS::DiskWriteSeams().Copy = CopyTheInstaller;
    return KS::InstallMain(args, KS::LoadSetupScript());
}
