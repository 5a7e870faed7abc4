/*
 * Tests Localize, which returns the current table's translation when the English text is an exact
 * key, and otherwise the German or English argument itself according to interfaceGerman. Tables
 * are published under languageMutex through PublishStringTable. Texts handed out earlier stay
 * readable after a replacement, and reader threads call Localize without the lock while tables
 * change.
 */
#include "appearance/Localize.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The table is built from copies of the entries; the flag published with it decides which argument
// untranslated texts return.
void Publish(std::initializer_list<std::pair<const std::wstring, std::wstring>> entries, bool german) {
    std::lock_guard<std::mutex> lock(languageMutex);
    PublishStringTable(std::make_unique<StringTable>(entries), german);
}

// Puts the built-in English texts back in force for the tests that follow.
struct RestoreEnglish {
    ~RestoreEnglish() { Publish({}, false); }
};

const wchar_t kGerman[] = L"Ausgabe";
const wchar_t kEnglish[] = L"Output";

}  // namespace

// An empty table translates nothing, so the pointer compared must be one of the two arguments.
TEST(Localize, FirstLoadingPublishesATable) {
    const wchar_t* text = Localize(kGerman, kEnglish);
    ASSERT_NE(currentStrings.load(), nullptr);
    EXPECT_TRUE(currentStrings.load()->empty());
    EXPECT_EQ(text, interfaceGerman.load() ? kGerman : kEnglish);  // the very arguments, not copies
}

// The translation is returned whatever the flag; only without one does the flag choose between
// German and English.
TEST(Localize, TranslationWinsOverTheGermanFlag) {
    RestoreEnglish restore;
    const struct {
        bool german;
        bool translated;
        const wchar_t* expected;
    } kCases[] = {
        {true, true, L"Sortie"},
        {false, true, L"Sortie"},
        {true, false, L"Ausgabe"},
        {false, false, L"Output"},
    };
    for (const auto& c : kCases) {
        if (c.translated) {
            Publish({{L"Output", L"Sortie"}}, c.german);
        } else {
            Publish({{L"Other", L"Autre"}}, c.german);
        }
        EXPECT_STREQ(Localize(kGerman, kEnglish), c.expected) << c.german << c.translated;
    }
}

TEST(Localize, KeysMatchExactly) {
    RestoreEnglish restore;
    Publish({{L"output", L"lower"}, {L"Output ", L"blank"}}, false);
    EXPECT_EQ(Localize(kGerman, kEnglish), kEnglish);
}

TEST(Localize, TextsOutliveALanguageChange) {
    RestoreEnglish restore;
    Publish({{L"Output", L"Sortie"}}, false);
    const wchar_t* before = Localize(kGerman, kEnglish);
    Publish({{L"Output", L"Uscita"}}, false);
    EXPECT_STREQ(before, L"Sortie");
    EXPECT_STREQ(Localize(kGerman, kEnglish), L"Uscita");
}

// Four threads read 20000 times each while the main thread publishes 200 tables, alternating
// between a translation and none, with the German flag on every third. Any text other than the
// three possible ones counts as a failure.
TEST(Localize, ReadersRunWhileTheLanguageChanges) {
    RestoreEnglish restore;
    std::vector<std::thread> readers;
    std::atomic<int> unexpected{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&unexpected] {
            for (int i = 0; i < 20000; ++i) {
                const std::wstring text = Localize(kGerman, kEnglish);
                if (text != L"Ausgabe" && text != L"Output" && text != L"Sortie") ++unexpected;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        if (i % 2) {
            Publish({{L"Output", L"Sortie"}}, i % 3 == 0);
        } else {
            Publish({}, i % 3 == 0);
        }
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(unexpected.load(), 0);
}
