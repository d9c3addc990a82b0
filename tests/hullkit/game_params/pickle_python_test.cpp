// Pickles written by Python's own pickle module, read by ours: a misreading that our own test
// writer shares cannot hide here. Skipped where python3 is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game_params/pickle_reader.hpp"
#include "support/env_guard.hpp"
#include "support/game_params.hpp"

namespace hullkit {
namespace {

// Writes p0.pkl, p2.pkl and p4.pkl of one value into the folder given, and expected.txt: the
// value in the canonical form of testing::canonical (dict keys in the reader's order).
constexpr const char* kScript = R"PY(
import pickle, struct, sys, types

module = types.ModuleType("GameParams")
class GPData:
    pass
GPData.__module__ = "GameParams"
module.GPData = GPData
sys.modules["GameParams"] = module

def rank(key):
    if key is None: return (0,)
    if isinstance(key, bool): return (1, int(key))
    if isinstance(key, int): return (2, key)
    if isinstance(key, float): return (3, key)
    if isinstance(key, bytes): return (4, key)
    if isinstance(key, str): return (5, key.encode())
    if isinstance(key, tuple): return (6, tuple(rank(item) for item in key))
    raise TypeError(key)

def canon(v):
    if v is None: return "None"
    if isinstance(v, bool): return "True" if v else "False"
    if isinstance(v, int): return str(v)
    if isinstance(v, float): return "f:" + struct.pack(">d", v).hex()
    if isinstance(v, bytes): return "b" + v.hex()
    if isinstance(v, str): return "s'" + v + "'"
    if isinstance(v, list): return "[" + ",".join(map(canon, v)) + "]"
    if isinstance(v, tuple): return "(" + ",".join(map(canon, v)) + ")"
    if isinstance(v, frozenset): return "frozenset{" + ",".join(map(canon, v)) + "}"
    if isinstance(v, set): return "set{" + ",".join(map(canon, v)) + "}"
    if isinstance(v, dict):
        return "{" + ",".join(canon(k) + ":" + canon(v[k]) for k in sorted(v, key=rank)) + "}"
    if isinstance(v, GPData):
        return "obj(GameParams.GPData|" + (canon(v.__dict__) if v.__dict__ else "None") + ")"
    raise TypeError(v)

ship = GPData()
ship.__dict__.update({"id": 4181604048, "index": "PXSD108", "level": 8, "armor": {"65538": 25.0, 2: 19.5}})
value = {
    "": {"PXSD108_Tidebell": ship, "PXZZ002_None": None},
    "text": "caf\u00e9 \U0001f600 back\\slash\nline 'quoted' \"double\"",
    "integers": [0, 1, 255, 256, 65535, 65536, -1, -2**31, 2**31, 4181604048, 2**63 - 1, -2**63],
    "big": [2**64, 2**70, -2**70, 10**40],
    "floats": (0.1, -2.5e300, 1e-310, float("inf")),
    "flags": [True, False, None],
    b"key": "a bytes key",
    7: "an integer key",
    (1, "a"): "a tuple key",
    "bytes": b"\x00\xff\x80z",
    "empty": [GPData(), {}, (), [], b""],
    "frozen": frozenset(["one"]),
    "repeated": ["same", "same", ship],
    "long": list(range(2500)),
}
folder = sys.argv[1]
for protocol in (0, 2, 4):
    with open(f"{folder}/p{protocol}.pkl", "wb") as out:
        pickle.dump(value, out, protocol=protocol)
with open(f"{folder}/expected.txt", "w", encoding="utf-8") as out:
    out.write(canon(value))
)PY";

// Returns the whole file byte for byte; binary mode matters because protocols 2 and 4 write raw
// bytes. A file that cannot be opened gives an empty string and no error of its own, so the caller
// has to check for that.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PicklePythonTest, PythonsOwnPicklesReadAsTheSameTree) {
    // The shell's exit status tells whether python3 can be started, and the redirects keep its
    // "not found" message out of the test log. GTEST_SKIP returns from the test body, so nothing
    // below runs without Python.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    tidebell::testing::TempDir dir;
    const auto script = dir.write("write_pickles.py", kScript);
    // The single quotes keep a folder name with spaces in one argument. Only standard output is
    // dropped: a Python traceback still reaches the test log and explains a non-zero status below.
    const std::string command =
        "python3 '" + script.string() + "' '" + dir.path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string expected = read_file(dir.path() / "expected.txt");
    // One expected text serves all three protocols, since the script derives it from the value and
    // not from a pickle. This check stops the test here if the file could not be read, before the
    // comparisons.
    ASSERT_FALSE(expected.empty());
    // Python writes the same value very differently in each: protocol 0 mostly as lines of text, 2
    // with binary opcodes, 4 with frames and length-prefixed texts.
    for (int protocol : {0, 2, 4}) {
        const std::string bytes = read_file(dir.path() / ("p" + std::to_string(protocol) + ".pkl"));
        auto tree =
            read_pickle({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        ASSERT_TRUE(tree.ok()) << "protocol " << protocol << ": " << display(tree.error());
        // The script writes floats as their eight bytes in hex and marks bytes with a leading b.
        // So 1e-310 has to match to the last bit, and bytes read as text would show as a
        // difference.
        EXPECT_EQ(testing::canonical(tree->root()), expected) << "protocol " << protocol;
    }
}

}  // namespace
}  // namespace hullkit
