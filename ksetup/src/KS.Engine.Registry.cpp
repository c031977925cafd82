// [Registry]: keys and values written, deleted or extended (";" lists such
// as PATH) in the install's registry view, and the journal records the
// uninstall needs to take them back.
#include "KS.Engine.h"

#include <unordered_set>
#include <vector>

#include "KS.Sys.Errors.h"
#include "KS.Sys.Registry.h"
#include "KS.Sys.Text.h"

namespace KS {

namespace {

bool IsKnownValueType(const std::u16string& type) {
    return type == u"none" || type.empty() || type == u"string" || type == u"expandsz" || type == u"dword";
}

// Writes the value as its known type says ("none" makes the key only).
bool WriteValueOfType(const std::u16string& type, int32_t root, const std::u16string& key, const std::u16string& name,
                      const std::u16string& data, bool view32) {
    if (type == u"string" || type == u"expandsz")
        return WriteRegString(root, key, name, data, type == u"expandsz", view32);
    if (type == u"dword") {
        int64_t number = 0;
        if (!TryParseInt64(data, number)) number = 0;
        return WriteRegDword(root, key, name, static_cast<uint32_t>(number), view32);
    }
    return CreateRegKey(root, key, view32);
}

// The keys below the nearest existing one on the way to the key: those a
// write of the key creates.
std::vector<std::u16string> MissingKeys(int32_t root, std::u16string key, bool view32) {
    std::vector<std::u16string> missing;
    while (!key.empty() && !RegKeyExists(root, key, view32)) {
        missing.push_back(key);
        const size_t slash = key.rfind(u'\\');
        key.resize(slash == std::u16string::npos ? 0 : slash);
    }
    return missing;
}

// One pass over [Registry]: with write set the entries are carried out and
// journaled; without it only journaled, each record as the writing pass
// will add it, so that a journal saved before that pass names its work.
bool RegistryPass(TSetupEngine& engine, bool write) {
    TJournal& journal = *engine.Journal;
    const TSetupContext& context = *engine.Context;
    const bool view32 = !context.Is64Bit;
    // What this pass made, so that a later entry on the same key or value
    // does not journal it as something that was there before the run.
    std::unordered_set<std::u16string> made;
    for (const System::TRef<TParams>& entry : engine.Script->EnsureSection(u"Registry")->Entries) {
        if (!engine.TaskFilter(*entry)) continue;
        const std::u16string rootText = entry->GetValue(u"Root", u"");
        const int32_t root = context.RegistryRoot(rootText);
        if (root < 0) {
            if (write) engine.Log(u"[Registry] raiz inválida: " + rootText);
            continue;
        }
        const std::u16string key = context.ExpandConstants(entry->GetValue(u"Subkey", u""));
        const std::u16string name = context.ExpandConstants(entry->GetValue(u"ValueName", u""));
        const std::u16string data = context.ExpandConstants(entry->GetValue(u"ValueData", u""));
        const std::u16string type = AsciiLowerCase(entry->GetValue(u"ValueType", u"none"));
        const bool noError = entry->HasFlag(u"noerror");
        const bool keyExisted = RegKeyExists(root, key, view32);
        const uint32_t rootCode = static_cast<uint32_t>(root);
        if (entry->HasFlag(u"deletekey")) {
            if (write) DeleteRegKeyTree(root, key, view32);
            continue;
        }
        if (entry->HasFlag(u"deletevalue")) {
            if (write) DeleteRegValue(root, key, name, view32);
            continue;
        }
        if (entry->HasFlag(u"dontcreatekey") && !keyExisted) continue;
        std::u16string current;
        if (entry->HasFlag(u"createvalueifdoesntexist") && ReadRegString(root, key, name, view32, current)) continue;
        if (entry->HasFlag(u"pathappend")) {
            if (!write) {
                journal.AddNewRegListItem(rootCode, view32, key, name, data);
                continue;
            }
            if (journal.AddRegListItem(rootCode, view32, key, name, data) || noError) continue;
            engine.Error(u"não consegui alterar a lista do registro (" + key + u"): " + OsErrorText(LastOsError()));
            return false;
        }
        if (!IsKnownValueType(type)) {
            if (write) engine.Log(u"[Registry] tipo não suportado: " + type);
            continue;
        }
        const auto idOf = [root](const std::u16string& path) {
            return AsciiUpperCase(System::Int64ToStr(root) + u"|" + path);
        };
        const std::u16string keyId = idOf(key);
        const std::u16string valueId = keyId + u"|" + AsciiUpperCase(name);
        const std::vector<std::u16string> missing = MissingKeys(root, key, view32);
        const bool valueExisted = keyExisted && RegValueExists(root, key, name, view32) && !made.count(valueId);
        if (write && !WriteValueOfType(type, root, key, name, data, view32)) {
            if (noError) continue;
            engine.Error(u"não consegui gravar no registro (" + key + u"): " + OsErrorText(LastOsError()));
            return false;
        }
        for (const std::u16string& created : missing) made.insert(idOf(created));
        if (!valueExisted) made.insert(valueId);
        const bool keyWasThere = keyExisted && !made.count(keyId);
        if (entry->HasFlag(u"uninsdeletekey"))
            journal.AddRegKey(rootCode, view32, key, keyWasThere);
        else if (entry->HasFlag(u"uninsdeletekeyifempty"))
            journal.AddRegKeyIfEmpty(rootCode, view32, key, keyWasThere);
        if (entry->HasFlag(u"uninsdeletevalue") && !name.empty())
            journal.AddRegValue(rootCode, view32, key, name, valueExisted);
        if (write) CutPoint(u"registry");
    }
    return true;
}

} // namespace

bool TSetupEngine::WriteRegistry() {
    if (Script->EnsureSection(u"Registry")->Entries.empty()) return true;
    Observer->Status(u"Gravando no registro...");
    if (!RegistryPass(*this, true)) return false;
    CutPoint(u"registry-written");
    return true;
}

void TSetupEngine::JournalRegistry() {
    RegistryPass(*this, false);
}

} // namespace KS
