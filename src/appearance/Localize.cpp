#include "Localize.h"

std::atomic<const StringTable*> currentStrings{nullptr};
std::atomic<bool> interfaceGerman{false};
std::mutex languageMutex;

namespace {

// Owns every table ever published. Replaced tables are kept until unload so that a text handed out by
// Localize, or a table pointer loaded by another thread, never dangles.
std::vector<std::unique_ptr<StringTable>> stringTables;

// The once-only initialisation: `done` is the lock-free fast path; `mutex` makes concurrent first callers
// wait for the one loading. It is set only after a loading returns normally, so an exception leaves it
// open for the next call.
struct OnceFlag {
    std::atomic<bool> done{false};
    std::mutex mutex;
};
OnceFlag languageOnce;

}  // namespace

void EnsureLanguageLoaded() {
    if (languageOnce.done.load(std::memory_order_acquire)) return;
    try {
        std::lock_guard<std::mutex> lock(languageOnce.mutex);
        if (languageOnce.done.load(std::memory_order_relaxed)) return;
        LoadLanguageSetting();
        languageOnce.done.store(true, std::memory_order_release);
    } catch (...) {
        // Texts fall back to the built-in pairs; the next call tries the loading again.
    }
}

void PublishStringTable(std::unique_ptr<StringTable> table, bool german) {
    interfaceGerman.exchange(german);
    const StringTable* published = table.get();
    stringTables.push_back(std::move(table));
    currentStrings.exchange(published);
}

const wchar_t* Localize(const wchar_t* german, const wchar_t* english) {
    EnsureLanguageLoaded();
    const StringTable* table = currentStrings.load();
    if (table && !table->empty()) {
        const auto found = table->find(english);
        if (found != table->end()) return found->second.c_str();
    }
    return interfaceGerman.load() ? german : english;
}
