// The replay container on the two real replays (games 0.9.10 and 13.10) and on damaged copies,
// the post-battle results of both layouts, and the pickle reader of the arena state.
#include "replay/replay_file.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "replay/replay_pickle.hpp"
#include "replay/replay_results.hpp"
#include "support/env_guard.hpp"
#include "support/replay_files.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kReplays = fs::path(TIDEBELL_TEST_FIXTURES) / "replays";
// The newer replay has three header blocks and the older one has one, so the pair covers both the
// presence and the absence of results.
const fs::path kReplay1310 = kReplays / "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";
const fs::path kReplay0910 = kReplays / "20201117_104604_PWSD508-Orkan_50_Gold_harbor.wowsreplay";

TEST(ReplayFile, DecodesTheNewerRealReplayWithItsResults) {
    const ReplayFileRead read = read_replay_file(kReplay1310);
    // The assertion ends the test when decoding failed, which has to happen before read.file is
    // dereferenced.
    ASSERT_TRUE(read.file) << read.error;
    const ReplayFile& file = *read.file;
    EXPECT_EQ(file.header.block_count, 3u);
    EXPECT_EQ(file.header.arena["playerName"], "Cypky");
    EXPECT_EQ(file.header.arena["clientVersionFromExe"], "13,10,0,9129736");
    ASSERT_TRUE(file.header.account_id);
    // The header holds the announced length of the decoded stream; decoding must yield exactly
    // that many bytes.
    EXPECT_EQ(file.stream.size(), file.header.stream_bytes);
    ASSERT_GT(file.packets.count, 1000u);
    EXPECT_EQ(file.packets.first.type, 22u);
    EXPECT_EQ(file.packets.last.type, kReplayEndPacket);
    // The walk goes on while the callback returns true. Counting up before comparing with zero
    // makes the result true from the first packet on, so the walk reaches the end and its count
    // can be compared with the one taken while decoding.
    std::size_t visited = 0;
    for_each_replay_packet(file.stream, [&](const ReplayPacket&) { return ++visited > 0; });
    EXPECT_EQ(visited, file.packets.count);

    const ReplayResultsRead packet = replay_results_packet(file);
    ASSERT_TRUE(packet.results) << packet.error;
    // The results belong to the player who recorded the replay: the account id inside them is the
    // one read from the header.
    EXPECT_EQ((*packet.results)["accountDBID"], *file.header.account_id);
    // The real results (151 KB, the largest seen) are well inside the cap and the value budget.
    EXPECT_LT(packet.cost, json_value_budget(151'474) * 2 / 3);

    const BattleResults results = read_battle_results(*packet.results);
    ASSERT_TRUE(results.known_layout);
    // The length of a player's array is what tells the layouts apart. 485 is a known length, as is
    // 468 in the synthetic results further down; 470 is not.
    EXPECT_EQ(results.array_length, 485u);
    ASSERT_EQ(results.players.size(), 24u);
    // Both teams are optional, so they are checked before the outcome is worked out from them.
    ASSERT_TRUE(results.winner_team && results.recorder_team);
    EXPECT_EQ(outcome_from_teams(*results.winner_team, *results.recorder_team),
              ReplayOutcome::Victory);

    double damage[2] = {0, 0}, received[2] = {0, 0};
    for (const PlayerBattleResult& player : results.players) {
        // The team is used as an index into the two-element arrays below, so another value has to
        // end the test before the sums are touched.
        ASSERT_TRUE(player.team == 0 || player.team == 1) << player.name;
        damage[player.team] += player.damage;
        received[player.team] += player.received_damage;
        if (player.name == "Cypky") {
            EXPECT_EQ(player.damage, 12617);
            EXPECT_EQ(player.frags, 0);
            EXPECT_EQ(player.xp, 1397);
        }
    }
    // Nothing else deals damage: what one team received is what the other dealt.
    EXPECT_EQ(received[0], damage[1]);
    EXPECT_EQ(received[1], damage[0]);
}

TEST(ReplayFile, TheOlderRealReplayHasNoResultsAndEndsInADraw) {
    const ReplayFileRead read = read_replay_file(kReplay0910);
    ASSERT_TRUE(read.file) << read.error;
    const ReplayFile& file = *read.file;
    EXPECT_EQ(file.header.block_count, 1u);
    EXPECT_FALSE(file.header.account_id);
    EXPECT_EQ(file.header.arena["vehicles"].size(), 24u);
    const ReplayResultsRead packet = replay_results_packet(file);
    EXPECT_FALSE(packet.results);
    // A replay without results is no failure: the results are empty and so is the error. A damaged
    // results packet also has no results, but names its reason.
    EXPECT_EQ(packet.error, "");

    const std::optional<EndOfBattle> end = end_of_battle_call(file, 0, 9);
    ASSERT_TRUE(end);
    // The winner is present and is -1, which is neither team 0 nor team 1. An absent call would
    // have given no value at all.
    EXPECT_EQ(end->winner, -1);
    EXPECT_EQ(end->reason, 9);
    // The arena state names the recording player's team.
    const std::optional<std::int64_t> team = recorder_team_from_stream(file, "silentsyco");
    // This replay has no results to take the team from, so the team must come out of the packet
    // stream, looked up by the player's name.
    ASSERT_TRUE(team);
    EXPECT_TRUE(*team == 0 || *team == 1);
}

std::string with_u32(std::string bytes, std::size_t at, std::uint32_t value) {
    // Four bytes are overwritten and none inserted, so the offsets behind them stay valid. The
    // bytes are taken by value, which leaves the caller's replay whole for the next case.
    bytes.replace(at, 4, testing::le32(value));
    return bytes;
}

TEST(ReplayFile, DamagedCopiesFailWithTheStepThatBroke) {
    const std::string real = testing::read_file(kReplay1310);
    const ReplayHeaderRead header = parse_replay_header(real);
    ASSERT_TRUE(header.header);
    // The offset comes from the undamaged header, so the cases below hit the same fields whatever
    // the length of the header blocks. The announced stream length stands at this offset.
    const std::size_t stream_at = header.header->stream_offset;
    const std::string corrupt = "Replay data is truncated or corrupt (";

    // XOR with a non-zero value changes all 64 bytes but not the length. The damage lies past the
    // length fields, so it has to be found while inflating and not by a size check.
    std::string flipped = real;
    for (std::size_t at = stream_at + 200; at < stream_at + 264; ++at)
        flipped[at] ^= 0x5A;

    // One damaged copy, with the exact error text it must give; the name is what a failed check
    // prints.
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // Offsets 0, 4 and 8 hold the magic, the number of blocks and the length of the first block,
    // and damage there gives the header error. A cut at stream_at + 4 keeps the announced length
    // but loses the rest of the eight bytes before the data, so it still counts as a header
    // failure. The two cases that are one byte off check the announced length from both sides, as
    // an upper and as a lower bound.
    const std::vector<Case> cases = {
        {"empty", "", "Could not read replay header"},
        {"cut in the magic", real.substr(0, 3), "Could not read replay header"},
        {"cut in block 1", real.substr(0, 200), "Could not read replay header"},
        {"cut before the stream", real.substr(0, stream_at + 4), "Could not read replay header"},
        {"cut in the stream", real.substr(0, stream_at + 5000), corrupt + "stream ends early)"},
        {"cut near the end", real.substr(0, real.size() - 100), corrupt + "stream ends early)"},
        {"wrong magic", with_u32(real, 0, 0x11343213), "Could not read replay header"},
        {"nine blocks", with_u32(real, 4, 9), "Could not read replay header"},
        {"block past the end", with_u32(real, 8, 0x00F00000), "Could not read replay header"},
        {"announced 4 GiB", with_u32(real, stream_at, 0xFFFFFFFF),
         corrupt + "announced stream of 4294967295 bytes is too large)"},
        {"announced one byte more", with_u32(real, stream_at, header.header->stream_bytes + 1),
         corrupt + fmt::format("stream holds {} bytes, not the announced {})",
                               header.header->stream_bytes, header.header->stream_bytes + 1)},
        {"announced one byte less", with_u32(real, stream_at, header.header->stream_bytes - 1),
         corrupt + "stream is longer than announced)"},
        {"flipped bytes", flipped, corrupt + "stream is not valid compressed data)"},
    };
    // Each copy must yield no file as well as its error, so a partly decoded replay is not handed
    // out.
    for (const Case& c : cases) {
        const ReplayFileRead read = decode_replay_bytes(c.bytes);
        EXPECT_FALSE(read.file) << c.name;
        EXPECT_EQ(read.error, c.error) << c.name;
    }
}

TEST(ReplayFile, ResultsAreHeldToTheirCapAndTheirValueBudget) {
    // A small replay whose results are dense: three bytes a value, far more values than the
    // budget of their size, refused before any is built.
    std::string dense = R"({"players": [)";
    // The first "{}" takes two bytes and the other 99,999 take three with their comma. With the 15
    // bytes around them that makes 300,014 bytes, well under the 2 MiB cap, so it has to be the
    // value budget that refuses them.
    for (int i = 0; i < 100'000; ++i)
        dense += i == 0 ? "{}" : ",{}";
    dense += "]}";
    // Wraps a payload as the results packet between a version packet and an end packet. The replay
    // around it is sound, so decoding succeeds and a refusal can come only from
    // replay_results_packet.
    auto replay_with = [](const std::string& payload) {
        testing::SyntheticReplay replay;
        replay.arena = {{"playerName", "Me"}, {"vehicles", json::array()}};
        replay.packets = {testing::version_packet("13,10,0,0"),
                          {kReplayResultsPacket, 900.0f, payload},
                          testing::end_packet()};
        return decode_replay_bytes(testing::replay_bytes(replay));
    };
    // The payload starts with the length of the JSON text in four little-endian bytes.
    const ReplayFileRead dense_read = replay_with(testing::le32(dense.size()) + dense);
    ASSERT_TRUE(dense_read.file) << dense_read.error;
    const ReplayResultsRead refused = replay_results_packet(*dense_read.file);
    EXPECT_FALSE(refused.results);
    EXPECT_EQ(refused.error, "results hold far more values than any battle's");
    // The cost passes the budget by at most four, which shows that counting stops right after the
    // limit is crossed and does not run through the remaining values.
    EXPECT_GT(refused.cost, json_value_budget(dense.size()));
    EXPECT_LE(refused.cost, json_value_budget(dense.size()) + 4);

    // A length past the cap says so, whatever follows it.
    const ReplayFileRead over = replay_with(testing::le32(kMaxReplayResultsBytes + 1) + "{}");
    ASSERT_TRUE(over.file);
    EXPECT_EQ(replay_results_packet(*over.file).error, "results larger than 2 MiB");
    // Here the length of 100 is under the cap but only two bytes follow, so the other length check
    // answers.
    const ReplayFileRead short_read = replay_with(testing::le32(100) + "{}");
    ASSERT_TRUE(short_read.file);
    EXPECT_EQ(replay_results_packet(*short_read.file).error, "results packet runs past its end");
}

TEST(ReplayFile, PacketsMustTileTheStream) {
    // A packet is three four-byte words, the first being the payload size and the second the type,
    // followed by the payload: here 12 + 4 = 16 bytes.
    const std::string packet = testing::le32(4) + testing::le32(22) + testing::le32(0) + "abcd";
    EXPECT_EQ(walk_replay_packets(packet).count, 1u);
    // Five bytes are left after the first packet, too few for another 12-byte header. Packets are
    // numbered from one in the error.
    EXPECT_EQ(walk_replay_packets(packet + packet.substr(0, 5)).error,
              "packet 2 runs past the end");
    // This header is complete, but it announces 400 bytes of payload where two follow. It gives
    // the same error as a cut header.
    const std::string too_long = testing::le32(400) + testing::le32(22) + testing::le32(0) + "ab";
    EXPECT_EQ(walk_replay_packets(packet + too_long).error, "packet 2 runs past the end");
}

TEST(ReplayResults, ReadsThe468LayoutAndRefusesOtherLengths) {
    const std::vector<testing::SyntheticPlayer> players = testing::one_against_one();
    const BattleResults known = read_battle_results(testing::synthetic_results(468, players, 0));
    ASSERT_TRUE(known.known_layout);
    ASSERT_EQ(known.players.size(), 2u);
    // The player is picked by name, so the test does not depend on the order in which the results
    // list the two players.
    const PlayerBattleResult& me =
        known.players[0].name == "Me" ? known.players[0] : known.players[1];
    EXPECT_EQ(me.damage, 50000);
    EXPECT_EQ(me.frags, 2);
    EXPECT_EQ(me.xp, 1800);
    EXPECT_EQ(me.account_id, 501000001);
    EXPECT_TRUE(me.survived);
    EXPECT_EQ(known.recorder_team, 0);
    EXPECT_EQ(known.winner_team, 0);

    // With an unknown array length the positions of the values cannot be relied on, so the player
    // list stays empty instead of being filled from the wrong positions. The length itself is
    // still reported.
    const BattleResults unknown = read_battle_results(testing::synthetic_results(470, players, 0));
    EXPECT_FALSE(unknown.known_layout);
    EXPECT_EQ(unknown.array_length, 470u);
    EXPECT_TRUE(unknown.players.empty());
    // Own array position 6 and privateDataList[0] agree: the outcome can still be told.
    EXPECT_EQ(unknown.recorder_team, 0);
    EXPECT_EQ(unknown.winner_team, 0);

    json disagreeing = testing::synthetic_results(470, players, 0);
    // The recorder's team now reads 0 in one place and 1 in the other. With the layout unknown
    // there is nothing to settle it, so no winner is given.
    disagreeing["privateDataList"][0] = 1;
    EXPECT_FALSE(read_battle_results(disagreeing).winner_team);

    json missing = testing::synthetic_results(468, players, 0);
    // A known array length is not enough: without "commonList" the results count as an unknown
    // layout.
    missing.erase("commonList");
    EXPECT_FALSE(read_battle_results(missing).known_layout);
}

// A replay announcing 128 MiB over a few dozen bytes of stream: the buffer grows with what the
// stream inflates to, never to the announced length before inflating.
TEST(ReplayFile, AnAnnouncedLengthIsNotAllocatedBeforeTheStreamFillsIt) {
    // The stream is a lone end packet, 28 bytes once inflated. Only the announced length is
    // overridden, so what is really there and what is promised differ by a wide margin.
    testing::SyntheticReplay replay;
    replay.packets = {testing::end_packet()};
    replay.announced_bytes = kMaxReplayStreamBytes;
    const std::string bytes = testing::replay_bytes(replay);
    const ReplayHeaderRead header = parse_replay_header(bytes);
    ASSERT_TRUE(header.header) << header.error;
    // The data starts eight bytes after the stream offset. Deflate expands its input at most about
    // 1032 times, so this length bounds what the buffer may have to hold.
    const std::size_t ciphertext = bytes.size() - header.header->stream_offset - 8;
    const ReplayStreamDecode decode = decode_replay_stream(bytes, *header.header);
    EXPECT_EQ(decode.error,
              fmt::format("stream holds 28 bytes, not the announced {}", kMaxReplayStreamBytes));
    // The budget: what deflate can make of the ciphertext.
    EXPECT_LE(decode.peak_bytes, ciphertext * 1032 + 64);
    // decode_replay_bytes gives the same reason, put into the common text for corrupt replays.
    EXPECT_EQ(decode_replay_bytes(bytes).error, replay_corrupt_error(decode.error));

    // A true length is taken in one piece.
    replay.announced_bytes.reset();
    const std::string whole = testing::replay_bytes(replay);
    const ReplayStreamDecode sound =
        decode_replay_stream(whole, *parse_replay_header(whole).header);
    EXPECT_EQ(sound.error, "");
    EXPECT_EQ(sound.stream.size(), 28u);
    // A peak equal to the stream's size means that the buffer did not have to grow in steps past
    // what was needed.
    EXPECT_EQ(sound.peak_bytes, 28u);
}

// The stream's checksum is checked: the same packets compressed again with the last byte of the
// zlib trailer changed fail as corrupt, not as a stream that reads.
TEST(ReplayFile, AStreamWhoseChecksumFailsIsCorrupt) {
    testing::SyntheticReplay replay;
    replay.packets = {testing::end_packet()};
    const std::string bytes = testing::replay_bytes(replay);
    const ReplayHeaderRead header = parse_replay_header(bytes);
    ASSERT_TRUE(header.header) << header.error;
    const ReplayStreamDecode sound = decode_replay_stream(bytes, *header.header);
    ASSERT_EQ(sound.error, "");
    // compressBound gives the largest size that compress can need for this input, so the buffer
    // cannot be too small.
    std::string zlib_data(compressBound(static_cast<uLong>(sound.stream.size())), '\0');
    uLongf zlib_size = static_cast<uLongf>(zlib_data.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlib_data.data()), &zlib_size,
                       reinterpret_cast<const Bytef*>(sound.stream.data()),
                       static_cast<uLong>(sound.stream.size())),
              Z_OK);
    // compress takes the capacity in zlib_size and leaves the real length there. The unused tail
    // has to be cut off, or the last byte changed below would not be part of the trailer.
    zlib_data.resize(zlib_size);
    // The header and the eight bytes before the data are kept, since the same packets follow and
    // the announced length remains true.
    const std::string prefix = bytes.substr(0, header.header->stream_offset + 8);
    // The recompressed stream must first read without an error. That pins the failure below on the
    // one changed bit and not on the recompression.
    EXPECT_EQ(decode_replay_bytes(prefix + testing::encipher_replay_stream(zlib_data)).error, "");
    // The zlib format ends with an Adler-32 checksum of the inflated data. Changing its last byte
    // leaves the packets themselves intact, so nothing but a check of the trailer can notice it.
    zlib_data.back() = static_cast<char>(zlib_data.back() ^ 0x01);
    EXPECT_EQ(decode_replay_bytes(prefix + testing::encipher_replay_stream(zlib_data)).error,
              replay_corrupt_error("stream is not valid compressed data"));
}

// The inflate's storage is not cleared; growing it must still keep every byte written so far.
TEST(ReplayFile, StreamStorageKeepsWhatWasWrittenWhenItGrows) {
    ReplayStream stream;
    stream.resize_uninitialized(5, 0);
    std::memcpy(stream.data(), "abcde", 5);
    // The second argument is how many bytes to carry over: four of the five written. The check
    // below therefore looks at these four alone, as the storage behind them is not cleared and has
    // no promised contents.
    stream.resize_uninitialized(1 << 20, 4);
    ASSERT_EQ(stream.size(), std::size_t{1} << 20);
    EXPECT_EQ(std::string_view(stream).substr(0, 4), "abcd");
    stream.clear();
    EXPECT_TRUE(stream.empty());
    // A cleared stream must still convert to a usable empty view.
    EXPECT_EQ(std::string_view(stream), "");
}

// A folder, a missing file and a file over the cap are told apart before anything is decoded.
TEST(ReplayFile, ReadingRefusesFoldersAndOversizedFilesBeforeAllocating) {
    const testing::TempDir dir;
    // A missing file has a failure kind of its own, while a folder is reported in the same way as
    // a file with an unreadable header.
    EXPECT_EQ(read_replay_file(dir.path() / "none.wowsreplay").failure, ReplayReadFailure::Missing);
    const ReplayFileRead folder = read_replay_file(dir.path());
    EXPECT_EQ(folder.failure, ReplayReadFailure::Header);
    EXPECT_EQ(folder.error, kReplayHeaderError);
    const fs::path big = dir.write("big.wowsreplay", "");
    // Sets the length without writing the contents, one byte past the cap.
    fs::resize_file(big, kMaxReplayFileBytes + 1);
    EXPECT_EQ(read_replay_file(big).error, replay_corrupt_error("file larger than 64 MiB"));
}

// The arena-state call's arguments with `pickle` as the player list (the second blob).
std::string arena_state_arguments(const std::string& pickle) {
    // Nine zero bytes stand before the blobs, then a zero length for the first blob and a one-byte
    // length for the second. The pickle has to fit that one byte; the longest used here has 206
    // bytes.
    return std::string(9, '\0') + std::string(1, '\0') +
           std::string(1, static_cast<char>(pickle.size())) + pickle;
}

TEST(ReplayPickle, CopiesThroughTheMemoAreChargedToTheReadsBudget) {
    // A list appended to itself through the memo 40 times: 2^40 nodes in 206 bytes.
    std::string bomb("\x80\x02]q\x00", 5);
    // The literal is split because the "a" after \x00 would otherwise be read as another hex
    // digit, and its length is given because it holds zero bytes. The sum is 5 bytes at the start,
    // 40 rounds of 5 and the final dot: 206.
    for (int i = 0; i < 40; ++i)
        bomb += std::string(
            "h\x00"
            "aq\x00",
            5);
    bomb += ".";
    ASSERT_EQ(bomb.size(), 206u);
    const PickleRead read = read_pickle_counted(bomb);
    EXPECT_FALSE(read.value);
    // The budget grows with the length of the input plus a fixed allowance, so 206 bytes give the
    // 7392 nodes named in the error.
    EXPECT_EQ(read.budget, 206 * kPickleNodesPerByte + kPickleNodeSlack);
    EXPECT_EQ(read.error, "values need more than 7392 nodes for 206 bytes of pickle");
    // The count stays within the budget even for a refused read, so a copy that would exceed it is
    // not built first and counted afterwards.
    EXPECT_LE(read.nodes, read.budget);

    // The same read through the History report's call site: an old replay whose avatar calls
    // carry the bomb and then a sound player list.
    static const char kPlayers[] =
        "\x80\x02]](K\x16X\x02\x00\x00\x00Me\x86K\x20K\x01\x86"
        "ea.";
    // The length leaves out the terminating zero that the array adds. Passing it explicitly is
    // needed because the bytes contain zeros, at which a plain C string would end.
    const std::string players(kPlayers, sizeof kPlayers - 1);
    const PickleRead sound = read_pickle_counted(players);
    ASSERT_TRUE(sound.value) << sound.error;
    EXPECT_LE(sound.nodes, 12u);
    // The base player packet and the method calls carry the same number, 1000, which ties the
    // calls to the recording player.
    testing::SyntheticReplay replay;
    replay.packets = {testing::base_player_packet(1000),
                      testing::method_call_packet(1000, 7, arena_state_arguments(bomb))};
    // Copied before the sound list is added, so the first replay holds the bomb alone and must
    // give no team. The second must give team 1: a refused pickle may not stop the search through
    // later calls.
    testing::SyntheticReplay with_players = replay;
    with_players.packets.push_back(
        testing::method_call_packet(1000, 7, arena_state_arguments(players)));
    for (const auto& [r, team] : {std::pair{replay, std::optional<std::int64_t>()},
                                  std::pair{with_players, std::optional<std::int64_t>(1)}}) {
        const ReplayFileRead file = decode_replay_bytes(testing::replay_bytes(r));
        ASSERT_TRUE(file.file) << file.error;
        EXPECT_EQ(recorder_team_from_stream(*file.file, "Me"), team);
    }
}

TEST(ReplayPickle, ReadsListsTuplesAndTextsWithinItsCaps) {
    // [(1, "a"), 300, [True, None]] in protocol 2 with a memo put.
    static const char kPickle[] =
        "\x80\x02]q\x00(K\x01X\x01\x00\x00\x00"
        "a\x86M,\x01]q\x01(\x88Ne"
        "e.";
    const std::string pickle(kPickle, sizeof kPickle - 1);
    // Tuples have no JSON counterpart and come out as arrays, just like lists.
    const std::optional<json> value = read_pickle(pickle);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, json::parse(R"([[1, "a"], 300, [true, null]])"));

    EXPECT_FALSE(read_pickle(pickle.substr(0, 10)));  // truncated
    EXPECT_FALSE(read_pickle("\x80\x02\xff."));       // unknown opcode
    std::string deep = "\x80\x02";
    // Opens two lists more than the depth cap and then appends them into one another, one append
    // fewer than there are lists, which leaves a single value. The pickle is well formed, so its
    // depth is the reason for the refusal.
    for (int i = 0; i < kMaxPickleDepth + 2; ++i)
        deep += "]";
    for (int i = 0; i < kMaxPickleDepth + 1; ++i)
        deep += "a";
    EXPECT_FALSE(read_pickle(deep + "."));
}

}  // namespace
}  // namespace tidebell
