/*
 * Unit tests for three holders from CompactHolders.h: CompactWString, a wide string that keeps
 * short texts inline and longer ones on the heap; CompactShared, which holds a std::shared_ptr and
 * converts to and from one; and SharedRecord, a shared record made by MakeSharedRecord. Each test
 * drives one holder through construction, copy, move, assignment and release. After each step it
 * checks the contents, the owner counts and the heap use. Counted keeps a count of live objects,
 * so the SharedRecord test can see when a record is built and when it is freed.
 */
#include "common/CompactHolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts on both sides of the inline limit, in every way a string can get them; each copy reads back the
// same units, frees what it held, and a heap text counts its block.
TEST(CompactWString, HoldsShortTextsInItselfAndLongerOnesOnTheHeap) {
    // onHeap places each text on one side of the inline limit: up to three units ("99.") stay
    // inline and four ("100.") go to the heap, so the limit lies between them.
    static const struct {
        const wchar_t* text;
        bool onHeap;
    } kCases[] = {
        {L"", false},
        {L"\u2022", false},
        {L"1.", false},
        {L"99.", false},
        {L"100.", true},
        {L"a longer label", true},
        {L"\uE70D", false},
    };
    for (const auto& c : kCases) {
        const std::wstring expected = c.text;
        CompactWString s = expected;
        EXPECT_EQ(s, expected) << expected.size();
        EXPECT_EQ(s.size(), expected.size());
        EXPECT_EQ(s.empty(), expected.empty());
        // HeapBytes is zero for an inline text, so a nonzero value reports the heap case.
        EXPECT_EQ(s.HeapBytes() != 0, c.onHeap) << expected.size();
        CompactWString copy = s;
        EXPECT_EQ(copy.view(), expected);
        // Distinct data() pointers, even for inline texts, show that a copy owns its units and
        // does not alias the source.
        EXPECT_NE(copy.data(), s.data()) << "a copy has units of its own";
        CompactWString moved = std::move(copy);
        EXPECT_EQ(moved.str(), expected);
        EXPECT_TRUE(copy.empty());
        moved = moved.view().substr(moved.size() / 2);  // assigned a view of itself
        // The source view points into the holder's own units; for "100." (4 units) it starts at 2
        // and keeps "0.", so a heap text turns inline while its own units are being read.
        EXPECT_EQ(moved.view(), std::wstring_view(expected).substr(expected.size() / 2));
        // Assigning a one-unit text to a holder that may be on the heap must go back to inline
        // storage, as the zero HeapBytes below confirms.
        s = L"x";
        EXPECT_EQ(s, L"x");
        EXPECT_EQ(s.HeapBytes(), 0u);
        s.clear();
        EXPECT_TRUE(s.empty());
    }
    std::vector<CompactWString> many(3, CompactWString(L"some text of a label"));
    // Growing from 3 to 300 elements reallocates the vector, so the first three are moved or
    // copied into new storage; many[1] still reading its label checks that.
    many.resize(300, L"7.");
    EXPECT_EQ(many[1], L"some text of a label");
    EXPECT_EQ(many[299], L"7.");
}

struct Thing {
    int value = 0;
};

TEST(CompactShared, SharesOwnershipAsTheSharedPointerItHolds) {
    auto thing = std::make_shared<Thing>(Thing{5});
    CompactShared<Thing> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty.HeapBytes(), 0u);
    EXPECT_EQ(empty.Shared(), nullptr);
    // Building from a shared_ptr shares its ownership, so the count of thing rises from 1 to 2.
    CompactShared<Thing> held = thing;
    EXPECT_EQ(thing.use_count(), 2);
    EXPECT_EQ(held->value, 5);
    EXPECT_TRUE(held == thing);
    {
        CompactShared<Thing> copy = held;  // shares the box, so the count stays
        EXPECT_EQ(copy.get(), thing.get());
        CompactShared<Thing> moved = std::move(copy);
        EXPECT_FALSE(copy);
        // The holder converts to a const shared_ptr reference, which compares equal to thing.
        const std::shared_ptr<Thing>& shared = moved;
        EXPECT_EQ(shared, thing);
        moved = std::make_shared<Thing>(Thing{6});  // a shared box is left to the others
        EXPECT_EQ(moved->value, 6);
        EXPECT_EQ(held->value, 5);
        CompactShared<Thing> other = moved;
        // held gives up its share of the first object; copy was moved out and moved now holds the
        // second object, so thing is the last owner and its count falls to 1.
        held = other;
        EXPECT_EQ(held->value, 6);
        EXPECT_EQ(thing.use_count(), 1) << "the last holder of the box released it";
        // Pointing held back at thing restores the count of 2 that the check after the block
        // expects; leaving the block releases only the second object.
        held = thing;
    }
    EXPECT_EQ(thing.use_count(), 2);
    const CompactShared<Thing>& same = held;
    held = same;  // assigning itself keeps it
    EXPECT_EQ(thing.use_count(), 2);
    held = std::make_shared<Thing>(Thing{7});
    EXPECT_EQ(thing.use_count(), 1);
    EXPECT_EQ((*held).value, 7);
    // A const holder built from a shared_ptr to const shares thing's object; its reset below
    // brings the count back to 1.
    CompactShared<const Thing> constant = std::shared_ptr<const Thing>(thing);
    EXPECT_EQ(constant->value, 5);
    // Assigning nullptr releases the object with value 7 and leaves held empty.
    held = nullptr;
    EXPECT_FALSE(held);
    constant.reset();
    EXPECT_EQ(thing.use_count(), 1);
}

}  // namespace

namespace {

// Counts live instances, so the test sees each construction, copy and destruction of a record's
// payload.
struct Counted {
    static int live;
    int value;
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(SharedRecord, IsMadeOnceAndFreedWithItsLastHolder) {
    {
        // MakeSharedRecord builds exactly one Counted, with value 3.
        SharedRecord<Counted> made = MakeSharedRecord<Counted>(3);
        EXPECT_EQ(Counted::live, 1);
        made->value = 4;  // filled in while it is not yet shared
        // Moving a record of T into a record of const T keeps the same object, so its value of 4
        // is still there.
        SharedRecord<const Counted> kept = std::move(made);
        EXPECT_FALSE(made);
        EXPECT_EQ(kept->value, 4);
        std::vector<SharedRecord<const Counted>> copies(5, kept);
        EXPECT_EQ(Counted::live, 1) << "copies share the record";
        EXPECT_EQ(copies[4].get(), kept.get());
        // Dropping kept and four of the five copies leaves one holder, so the record must stay
        // alive.
        kept = nullptr;
        copies.resize(1);
        EXPECT_EQ(Counted::live, 1);
        SharedRecord<const Counted> other = MakeSharedRecord<const Counted>(9);
        // Overwriting the last holder frees the first record; other is the second, so live is 1
        // rather than 2.
        copies[0] = other;
        EXPECT_EQ(Counted::live, 1) << "the first record went with its last holder";
        EXPECT_EQ((*copies[0]).value, 9);
        EXPECT_TRUE(copies[0] == other);
    }
    // Every holder left scope, so both records are gone.
    EXPECT_EQ(Counted::live, 0);
    SharedRecord<const Counted> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
}

}  // namespace
