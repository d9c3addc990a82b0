/*
 * Builds a mask from the ally and enemy rows of a battle and checks the ways it is applied: to a
 * single name, to free text and to table rows. Other players become "Ally n" or "Enemy n", the
 * user's own name and tag stay readable, and a mask that is switched off changes nothing. The
 * numbering tests cover order, repeated names and names found on both sides. The last tests take
 * `replace_whole_word` by itself, as its idea of a word decides what gets replaced in a text.
 */
#include "ui/streamer.hpp"

#include <gtest/gtest.h>

namespace tidebell::ui {
namespace {

// The nickname is filled in on each row, so that a test can tell whether masking removed it.
PlayerRow row(std::string name, std::string tag = "", bool is_self = false) {
    PlayerRow r;
    r.name = std::move(name);
    r.clan_tag = std::move(tag);
    r.is_self = is_self;
    r.brinedex_nickname = "nick";
    return r;
}

// The allies sort as alice, bob, Carl. The repeated alice shares one number and the user's row
// takes none, so five rows use up three ally numbers.
TEST(StreamerMask, AliasesFollowTheCaseBlindOrderOfNames) {
    const auto mask = build_streamer_mask(
        true, {row("bob"), row("Carl"), row("alice"), row("alice"), row("Me", "", true)},
        {row("zed"), row("Alan")});
    EXPECT_EQ(streamer_alias(mask, "alice"), "Ally 1");
    EXPECT_EQ(streamer_alias(mask, "bob"), "Ally 2");
    EXPECT_EQ(streamer_alias(mask, "Carl"), "Ally 3");
    EXPECT_EQ(streamer_alias(mask, "Alan"), "Enemy 1");
    EXPECT_EQ(streamer_alias(mask, "zed"), "Enemy 2");
    EXPECT_EQ(streamer_alias(mask, "Me"), "Me");
    EXPECT_EQ(mask.alias_counts, (std::array<std::uint64_t, 2>{3, 2}));

    // A name the mask does not know turns into the general "Player" instead of showing through.
    EXPECT_EQ(streamer_alias(mask, "stranger"), "Player");
    EXPECT_EQ(streamer_alias(mask, "   "), "   ") << "a blank name is neither masked nor known";
    EXPECT_EQ(streamer_alias(mask, "ALICE"), "Player") << "names are compared exactly";
}

// The twin takes no enemy number either: foe is still "Enemy 1". The second "Me" row is not
// flagged as the user's, yet the name is known as an own name from the ally row.
TEST(StreamerMask, ANameOnBothSidesKeepsItsAllyAlias) {
    const auto mask = build_streamer_mask(true, {row("twin"), row("Me", "", true)},
                                          {row("twin"), row("Me"), row("foe")});
    EXPECT_EQ(streamer_alias(mask, "twin"), "Ally 1");
    EXPECT_EQ(streamer_alias(mask, "foe"), "Enemy 1");
    EXPECT_EQ(streamer_alias(mask, "Me"), "Me") << "an own name stays, whichever side lists it";
}

TEST(StreamerMask, ARepeatedNameGetsOneNumberEvenWithACaseTwinBetween) {
    StreamerMask mask;
    mask.enabled = true;
    // "Bob", "bob", "Bob" sort as one group in their given order; the second "Bob" is no new
    // player and must not take a number of its own.
    assign_streamer_aliases(mask, StreamerSide::Enemies, {"Bob", "bob", "Bob"});
    EXPECT_EQ(streamer_alias(mask, "Bob"), "Enemy 1");
    EXPECT_EQ(streamer_alias(mask, "bob"), "Enemy 2");
    // Index 1 counts the enemy side. Three names were given and two numbers handed out.
    EXPECT_EQ(mask.alias_counts[1], 2u);
}

TEST(StreamerMask, ClanTagsToHide) {
    // Tags are trimmed before they are stored, so "  ab " is kept as "ab", while brackets that
    // belong to the tag stay.
    const auto mask = build_streamer_mask(
        true, {row("a", "X"), row("b", "  ab "), row("me", "MINE", true)}, {row("c", "[RED]")});
    EXPECT_EQ(mask.hidden_clan_tags, (std::set<std::string>{"ab", "[RED]"}))
        << "one-letter tags and the user's own tag stay";
    // Tags in a text match without regard to case: "AB" is hidden by the stored "ab", unlike the
    // exact comparison of names in `streamer_alias`.
    EXPECT_EQ(streamer_mask_text(mask, "ab and AB vs x, MINE"), "? and ? vs x, MINE");
}

TEST(StreamerMask, ModeOffChangesNothing) {
    const auto mask = build_streamer_mask(false, {row("bob", "ab")}, {row("eve")});
    EXPECT_TRUE(mask.aliases.empty());
    EXPECT_TRUE(mask.hidden_clan_tags.empty());
    EXPECT_EQ(streamer_alias(mask, "bob"), "bob");
    EXPECT_EQ(streamer_mask_text(mask, "bob of ab"), "bob of ab");
    std::vector<PlayerRow> rows = {row("bob", "ab")};
    streamer_apply_to_rows(mask, rows);
    EXPECT_EQ(rows[0].name, "bob");
    EXPECT_EQ(rows[0].clan_tag, "ab");
    EXPECT_EQ(rows[0].brinedex_nickname, "nick");
}

TEST(StreamerMask, RowsAreMasked) {
    const auto mask =
        build_streamer_mask(true, {row("bob", "ab"), row("Me", "OWN", true)}, {row("eve")});
    // The last row is not part of the mask; it gets the same "Player" as an unknown name in
    // `streamer_alias`.
    std::vector<PlayerRow> rows = {row("bob", "ab"), row("Me", "OWN", true), row("ghost", "gh")};
    streamer_apply_to_rows(mask, rows);
    EXPECT_EQ(rows[0].name, "Ally 1");
    // The tag and the nickname go along with the name, since either could still tell who the
    // player is.
    EXPECT_EQ(rows[0].clan_tag, "");
    EXPECT_EQ(rows[0].brinedex_nickname, std::nullopt);
    EXPECT_EQ(rows[1].name, "Me");
    EXPECT_EQ(rows[1].clan_tag, "OWN");
    EXPECT_EQ(rows[1].brinedex_nickname, "nick");
    EXPECT_EQ(rows[2].name, "Player");
}

TEST(StreamerMask, LongerNamesAreMaskedFirst) {
    const auto mask = build_streamer_mask(true, {row("Al"), row("Al Bundy")}, {row("Bo")});
    // "Al Bundy" sorts after "Al": Ally 2. Masked first, it is not cut into "Ally 1 Bundy".
    EXPECT_EQ(streamer_mask_text(mask, "Al Bundy spotted Bo; Al too"),
              "Ally 2 spotted Enemy 1; Ally 1 too");
}

TEST(ReplaceWholeWord, OnlyWholeWordsAreReplaced) {
    struct Case {
        const char* text;
        const char* word;
        const char* expected;
    };
    const Case cases[] = {
        {"Al, Alan and Al_x", "Al", "X, Alan and Al_x"},
        {"Al", "Al", "X"},
        {"xAl Al9 Al", "Al", "xAl Al9 X"},
        {"(Al)", "Al", "(X)"},
        {"AlAl Al", "Al", "AlAl X"},
        {"\u00e9Al Al\u00e9 \u4e2dAl Al\u0663", "Al", "\u00e9Al Al\u00e9 \u4e2dAl Al\u0663"},
        {"\u2014Al\u2014", "Al", "\u2014X\u2014"},
        {"no match", "Al", "no match"},
        {"anything", "", "anything"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replace_whole_word(c.text, c.word, "X"), c.expected) << c.text;
    }
}

TEST(ReplaceWholeWord, TheCharacterBeforeIsReadFromTheReplacedText) {
    // "-a" twice back to back: in the original text the second follows the letter "a", but the
    // first has already become "Z-", so the second follows "-" and is a whole word too.
    EXPECT_EQ(replace_whole_word("-a-a", "-a", "Z-"), "Z-Z-");
    // A replacement ending in a digit joins the next occurrence to it.
    EXPECT_EQ(replace_whole_word("-a-a", "-a", "Z9"), "Z9-a");
}

}  // namespace
}  // namespace tidebell::ui
