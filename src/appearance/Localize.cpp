#include "Localize.h"

#include <deque>
#include <string_view>
#include <thread>
#include <unordered_set>

std::atomic<const StringTable*> currentStrings{nullptr};
std::atomic<bool> interfaceGerman{false};
std::mutex languageMutex;

namespace {

// The tables that may still be read: the one in force (the last) and those it replaced while a Localize
// was reading. Only publishers touch it, under languageMutex.
std::vector<std::unique_ptr<StringTable>> liveTables;
// Replaced tables are freed once no Localize is inside one; past this many the publisher waits for that
// moment, so that readers that never pause cannot make the tables pile up.
constexpr size_t kMaxLiveTables = 4;
// Localize calls between loading a table and their last look into it.
std::atomic<int> readersInFlight{0};

// The translations Localize has handed out, each kept once by its text until unload: a text handed out
// stays valid when its table is freed, and switching between languages adds only texts never handed out
// before. A language file may hold any number of keys, but only the texts the interface asks for get here.
struct HandedOutTexts {
    std::mutex mutex;
    std::deque<std::wstring> texts;  // a deque grows without moving what it holds
    std::unordered_set<std::wstring_view> index;
};
HandedOutTexts handedOut;

const wchar_t* HandOut(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(handedOut.mutex);
    const auto found = handedOut.index.find(std::wstring_view(text));
    if (found != handedOut.index.end()) return found->data();
    handedOut.texts.push_back(text);
    try {
        handedOut.index.insert(std::wstring_view(handedOut.texts.back()));
    } catch (...) {
        handedOut.texts.pop_back();
        throw;
    }
    return handedOut.texts.back().c_str();
}

struct CountedReader {
    CountedReader() { readersInFlight.fetch_add(1); }
    ~CountedReader() { readersInFlight.fetch_sub(1); }
    CountedReader(const CountedReader&) = delete;
    CountedReader& operator=(const CountedReader&) = delete;
};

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
    liveTables.push_back(std::move(table));
    currentStrings.exchange(published);
    // A reader counted after this point loads the new table (the exchange and the count are both
    // sequentially consistent), so with none counted now the replaced tables are no one's.
    if (liveTables.size() > kMaxLiveTables) {
        while (readersInFlight.load() != 0) std::this_thread::yield();
    }
    if (readersInFlight.load() == 0) liveTables.erase(liveTables.begin(), liveTables.end() - 1);
}

const wchar_t* Localize(const wchar_t* german, const wchar_t* english) {
    EnsureLanguageLoaded();
    const wchar_t* translation = nullptr;
    bool inGerman;
    {
        CountedReader reader;
        const StringTable* table = currentStrings.load();
        if (table && !table->empty()) {
            const auto found = table->find(english);
            if (found != table->end()) {
                try {
                    translation = HandOut(found->second);
                } catch (...) {
                    // Without room to keep the translation, the built-in text stands in for it.
                }
            }
        }
        inGerman = interfaceGerman.load();
    }
    if (translation) return translation;
    return inGerman ? german : english;
}
