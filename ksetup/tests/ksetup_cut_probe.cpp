// Runs an install or an uninstall of a test's fixture and, at the named cut
// point (CutPoint), ends the process at once with code 77, as a kill would:
// no rollback, nothing more written.
//   install <script file> <point> <file>=<content>...
//       a very silent install under the product's lock of the script (UTF-8)
//       with the test provider's files (paths below the installation folder)
//   uninstall <installed unins000.exe> <running copy> <point>
//       the uninstaller's very silent second phase, as the copy would run it
// A run that never reaches the point ends as it would: 0 done, 8 failed,
// 2 for arguments it does not take.
#include <windows.h>

#include <string>
#include <vector>

#include "KS.Engine.h"
#include "KS.Sys.Files.h"
#include "KS.Test.Provider.h"
#include "KS.Uninstall.h"

namespace {

std::u16string CutAt;

void EndAtTheCut(const std::u16string& point) {
    if (point == CutAt) ExitProcess(77);
}

int Install(const std::u16string& scriptFile, const std::vector<std::u16string>& files) {
    std::u16string script;
    if (!KS::ReadTextFile(scriptFile, script)) return 2;
    auto engine = System::MakeRef<KS::TSetupEngine>();
    engine->Init();
    if (!engine->LoadScript(script)) return 2;
    engine->SilentLevel = 2;
    auto provider = System::MakeRef<KS::TestSupport::TFakeFileProvider>();
    for (const std::u16string& file : files) {
        const size_t equals = file.find(u'=');
        if (equals == std::u16string::npos) return 2;
        const std::u16string content = file.substr(equals + 1);
        provider->Files.push_back({file.substr(0, equals), std::string(content.begin(), content.end())});
    }
    engine->Provider = provider;
    return engine->InstallUnderLock(System::MakeRef<KS::TSetupObserver>()) ? 0 : 8;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    KS::CutHook() = EndAtTheCut;
    if (args.size() >= 3 && args[0] == u"install") {
        CutAt = args[2];
        return Install(args[1], {args.begin() + 3, args.end()});
    }
    if (args.size() == 4 && args[0] == u"uninstall") {
        CutAt = args[3];
        return KS::UninstallMainAt({u"/KSETUPPHASE2=" + args[1], u"/VERYSILENT"}, args[2]);
    }
    return 2;
}
