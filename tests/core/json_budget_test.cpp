// The guarded parse's value budget and its behaviour when memory runs out. This executable
// replaces the global allocator with one that can be given a room per thread: past it an
// allocation throws std::bad_alloc, as it does in a process at its memory limit.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <string>

#include "core/json.hpp"

namespace {

thread_local std::ptrdiff_t t_room = -1;  // negative: no limit

}  // namespace

void* operator new(std::size_t size) {
    if (t_room >= 0 && static_cast<std::ptrdiff_t>(size) > t_room) throw std::bad_alloc();
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    if (t_room >= 0) t_room -= static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    return block;
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    if (block != nullptr && t_room >= 0)
        t_room += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    std::free(block);
}
void operator delete[](void* block) noexcept {
    ::operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    ::operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    ::operator delete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    ::operator delete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    ::operator delete(block);
}

namespace tidebell {
namespace {

// "[" + count times the element joined by "," + "]".
std::string dense_list(std::size_t count, std::string_view element) {
    std::string text = "[";
    text.reserve(count * (element.size() + 1) + 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += element;
    }
    return text + "]";
}

// Sets a room for the allocations of this thread while it lives.
struct AllocationRoom {
    explicit AllocationRoom(std::ptrdiff_t bytes) { t_room = bytes; }
    ~AllocationRoom() { t_room = -1; }
};

TEST(JsonValueBudget, CountsValuesNotKeysAndStopsAtTheBudget) {
    struct Case {
        const char* text;
        std::size_t values;
        std::size_t cost;  // a number 1, a text 2, an array or object 4
    };
    const Case cases[] = {
        {"{}", 1, 4},
        {"[]", 1, 4},
        {"[1, \"a\", null, true]", 5, 9},
        {R"({"a": 1, "b": {"c": [2, 3]}})", 6, 15},
        {R"({"k[{": "v,]}:"})", 2, 6},  // brackets and separators inside strings are text
        {R"(["\"[", {}])", 3, 10},
        {"-1.5e3", 1, 1},
    };
    for (const Case& c : cases) {
        const JsonTextScan scan = scan_json_text(c.text, kMaxJsonDepth, 1000);
        EXPECT_EQ(scan.values, c.values) << c.text;
        EXPECT_EQ(scan.cost, c.cost) << c.text;
        EXPECT_TRUE(parse_json_guarded(c.text)) << c.text;
    }
    JsonTextScan capped = scan_json_text("[1,2,3,4]", kMaxJsonDepth, 6);
    EXPECT_TRUE(capped.too_many);
    EXPECT_EQ(capped.cost, 7u);
}

TEST(JsonValueBudget, DenseTextIsRefusedBeforeAnyValueIsBuiltAndLooseTextReads) {
    // "{}," costs some eighty bytes in memory for three of text: a body of them is refused.
    const std::string dense = dense_list(50'000, "{}");
    JsonParse refused = parse_json_guarded(dense);
    EXPECT_EQ(refused.failure, JsonParseFailure::TooManyValues);
    EXPECT_GT(refused.cost, json_value_budget(dense.size()));
    EXPECT_LE(refused.cost, json_value_budget(dense.size()) + 4);
    EXPECT_NE(refused.message.find("denser in values"), std::string::npos) << refused.message;

    // The same count of values, each as wide as a real record, is within the budget.
    const std::string loose = dense_list(20'000, R"({"account_id": 12345})");
    JsonParse read = parse_json_guarded(loose);
    ASSERT_TRUE(read) << read.message;
    EXPECT_EQ(read.cost, 4u + 20'000 * 5);
    // Dense numbers read ("0," is two bytes and sixteen in memory), and small texts always have
    // room: the budget starts at 10,000.
    EXPECT_TRUE(parse_json_guarded(dense_list(50'000, "0")));
    EXPECT_TRUE(parse_json_guarded(dense_list(2'000, "{}")));
}

TEST(JsonValueBudget, RunningOutOfMemoryFailsTheParseAndTheProcessLives) {
    // Within the value budget, but larger in memory than this thread may allocate: the failure
    // comes while the value is built, and the half-built value must be taken apart again.
    const std::string text = dense_list(20'000, R"({"account_id": 1234567, "wins": 65432})");
    ASSERT_FALSE(scan_json_text(text, kMaxJsonDepth, json_value_budget(text.size())).too_many);
    // No room for the memory set aside to take a value apart: refused at once. More room: the
    // failure comes half-way through.
    for (std::ptrdiff_t room :
         {std::ptrdiff_t{64} << 10, std::ptrdiff_t{7} << 19, std::ptrdiff_t{5} << 20}) {
        JsonParse parse;
        {
            AllocationRoom limit(room);
            parse = parse_json_guarded(text);
        }
        EXPECT_FALSE(parse) << room;
        EXPECT_EQ(parse.failure, JsonParseFailure::OutOfMemory) << room;
        EXPECT_EQ(parse.message, "not enough memory to read the JSON");
    }
    // With memory to spare the same text reads.
    EXPECT_TRUE(parse_json_guarded(text));
}

}  // namespace
}  // namespace tidebell
