/*
 * Checks the texts and chains that the error types yield: display, debug and source are compared
 * with literal strings, and then a Report is built around such errors with causes and attachments.
 * Values are made by nesting one variant inside another, so a row such as IdxError inside FileTree
 * inside GameDataError shows whether the outer text comes from the inner error. The first tests
 * loop over tables of value and text. The report tests instead search the full text for fragments,
 * because it also holds a source location.
 */
#include "error/errors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error/report.hpp"

namespace hullkit {
namespace {

// The text already carries the complete message with its operating-system suffix, so the tests
// expect it back unchanged and need no real file.
IoError missing_file() {
    return {IoErrorKind::NotFound, "No such file or directory (os error 2)"};
}

// One row of the display table. ErrorValue can hold the different error types as well as a plain
// string, which lets a single loop check them together.
struct DisplayCase {
    ErrorValue error;
    std::string display;
};

// In each row the outer braces build the DisplayCase and the next pair the ErrorValue. The numbers
// are chosen to show the format: 0x1a2b must come out as 0x00001a2b from IdxError but as
// 0x00001A2B from AssetsBinError, while an offset such as 0x100 stays unpadded.
TEST(GameDataErrorTexts, EveryVariantDisplaysItsTabledText) {
    const std::vector<DisplayCase> cases = {
        // GameDataError: the wrapping variants show the wrapped error's own text.
        {{GameDataError{GameDataError::Io{missing_file()}}},
         "No such file or directory (os error 2)"},
        {{GameDataError{
             GameDataError::Vfs{with_operation(fs_not_found(), kCouldNotOpenFile, "/content/x")}}},
         "Could not open file for '/content/x': The file or directory could not be found"},
        {{GameDataError{GameDataError::InvalidGameParamsData{}}},
         "Unexpected GameParams data type"},
        {{GameDataError{GameDataError::Pickle{PickleError{PickleError::Eval{12, "bad opcode"}}}}},
         "eval error at offset 12: bad opcode"},
        {{GameDataError{GameDataError::FileTree{IdxError{IdxError::IoError{missing_file()}}}}},
         "I/O error"},
        {{GameDataError{GameDataError::BuildNotFound{0}}}, "Build 0 not found in game directory"},
        {{GameDataError{GameDataError::ResPackagesNotFound{}}}, "res_packages directory not found"},
        {{GameDataError{GameDataError::Message{"entities.xml has no root", nullptr}}},
         "entities.xml has no root"},
        // PickleError
        {{PickleError{PickleError::Io{missing_file()}}}, "No such file or directory (os error 2)"},
        {{PickleError{PickleError::Decoding{"not UTF-8"}}}, "decoding error: not UTF-8"},
        // IdxError: the version is the one lower-case hex8 text.
        {{IdxError{IdxError::IncorrectEndian{}}}, "File has incorrect endian markers"},
        {{IdxError{IdxError::UnsupportedVersion{0x1a2b}}}, "Unsupported idx version: 0x00001a2b"},
        {{IdxError{IdxError::FileNotFound{"a.idx"}}}, "File not found: a.idx"},
        {{IdxError{IdxError::ParseError{"header: Parsing Error: (no context)"}}},
         "Parse error: header: Parsing Error: (no context)"},
        // ParseError
        {{ParseError{ParseError::PackedStringOutOfBounds{16, 32, 8}}},
         "packed string at 0x10 extends beyond file (need 0x20, have 0x8)"},
        {{ParseError{ParseError::Malformed{0xABC, "Parsing Error: (no context)"}}},
         "byte reader parse error at 0xABC: Parsing Error: (no context)"},
        // AssetsBinError: hex8 upper-case, zero-padded.
        {{AssetsBinError{AssetsBinError::InvalidMagic{0x1a2b, 0xff}}},
         "invalid magic: 0x00001A2B (expected 0x000000FF)"},
        {{AssetsBinError{AssetsBinError::UnsupportedVersion{0x1010000, 0x1}}},
         "unsupported version: 0x01010000 (expected 0x00000001)"},
        {{AssetsBinError{AssetsBinError::OutOfBounds{0x100}}}, "data extends beyond file at 0x100"},
        {{AssetsBinError{AssetsBinError::ParseError{"short"}}}, "parse error: short"},
        {{AssetsBinError{AssetsBinError::PathNotFound{"a/b"}}}, "path not found: a/b"},
        {{AssetsBinError{AssetsBinError::PrototypeOutOfRange{7, 2, 5}}},
         "prototype index 7 out of range for blob 2 (count: 5)"},
        // GeometryError: hex without leading zeros.
        {{GeometryError{GeometryError::InvalidStride{13}}}, "invalid vertex stride: 13"},
        {{GeometryError{GeometryError::UnsupportedIndexSize{3}}}, "unsupported index size: 3"},
        {{GeometryError{GeometryError::OutOfBounds{255}}}, "data extends beyond file at 0xFF"},
        {{GeometryError{GeometryError::DecodeError{"bad header"}}},
         "meshopt decode error: bad header"},
        {{GeometryError{GeometryError::ParseError{"x"}}}, "parse error: x"},
        // ModelError and VisualError
        {{ModelError{DataTooShort{4096, 8, 3}}},
         "data too short: need 8 bytes at offset 0x1000, have 3"},
        {{VisualError{DataTooShort{0, 1, 0}}},
         "data too short: need 1 bytes at offset 0x0, have 0"},
        {{VisualError{VisualError::ParseError{"y"}}}, "parse error: y"},
        // Reports also carry I/O errors, file-system errors and texts.
        {{missing_file()}, "No such file or directory (os error 2)"},
        {{fs_other("not a file")}, "FileSystem error: not a file"},
        {{std::string("No builds found in /g/bin")}, "No builds found in /g/bin"},
    };
    // Several rows share one display text, for instance the Io variants of GameDataError and
    // PickleError, so a failure prints the debug text to tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(display(c.error), c.display) << debug(c.error);
}

// with_operation may only put a prefix before the error's own text. Each kind is therefore checked
// bare and again with the prefix, whose expected form is built from the bare text.
TEST(GameDataErrorTexts, FsErrorKindsNameTheOperationAndPath) {
    const std::vector<std::pair<FsError, std::string>> cases = {
        {fs_io_error({IoErrorKind::UnexpectedEof, "truncated deflate stream"}),
         "IO error: truncated deflate stream"},
        {fs_not_found(), "The file or directory could not be found"},
        {fs_other("not a directory"), "FileSystem error: not a directory"},
        {fs_not_supported(), "Functionality not supported by this filesystem"},
    };
    for (const auto& [error, kind] : cases) {
        EXPECT_EQ(display(error), kind);
        EXPECT_EQ(display(with_operation(error, kCouldNotReadDirectory, "/gui")),
                  "Could not read directory for '/gui': " + kind);
    }
}

// A variant without values prints as its bare name, one with a single unnamed value uses
// parentheses, and one with named fields uses braces. Numbers are decimal here, so version 0x1a2b
// becomes 6699. The enclosing type is left out: IdxError inside GameDataError gives
// FileTree(IncorrectEndian).
TEST(GameDataErrorTexts, DebugTextsNameTheVariantAndItsValues) {
    const std::vector<std::pair<ErrorValue, std::string>> cases = {
        {{GameDataError{GameDataError::BuildNotFound{12}}}, "BuildNotFound { build: 12 }"},
        {{GameDataError{GameDataError::FileTree{IdxError{IdxError::IncorrectEndian{}}}}},
         "FileTree(IncorrectEndian)"},
        {{GameDataError{GameDataError::ResPackagesNotFound{}}}, "ResPackagesNotFound"},
        {{IdxError{IdxError::UnsupportedVersion{0x1a2b}}}, "UnsupportedVersion(6699)"},
        {{IdxError{IdxError::ParseError{"say \"hi\"\n"}}}, R"(ParseError("say \"hi\"\n"))"},
        {{ParseError{ParseError::PackedStringOutOfBounds{16, 32, 8}}},
         "PackedStringOutOfBounds { offset: 16, needed: 32, available: 8 }"},
        {{AssetsBinError{AssetsBinError::InvalidMagic{1, 2}}},
         "InvalidMagic { actual: 1, expected: 2 }"},
        {{GeometryError{GeometryError::UnsupportedIndexSize{3}}}, "UnsupportedIndexSize(3)"},
        {{ModelError{DataTooShort{4096, 8, 3}}}, "DataTooShort { offset: 4096, need: 8, have: 3 }"},
        {{GameDataError{GameDataError::Message{"m", nullptr}}},
         R"(Message { message: "m", source: None })"},
        {{std::string("tab\there")}, R"("tab\there")"},
        {{std::string("\0\x07\x1f\x7f\\\r\"\n", 8)}, R"("\0\u{7}\u{1f}\u{7f}\\\r\"\n")"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(debug(error), text);
}

// A level is indented by four spaces and its last value is followed by a comma too. A variant
// without values stays on one line, as IncorrectEndian does inside FileTree.
TEST(GameDataErrorTexts, MultiLineDebugPutsEachValueOnItsOwnIndentedLine) {
    EXPECT_EQ(debug(GameDataError{GameDataError::BuildNotFound{12}}, DebugForm::MultiLine),
              "BuildNotFound {\n    build: 12,\n}");
    EXPECT_EQ(debug(GameDataError{GameDataError::FileTree{IdxError{IdxError::IncorrectEndian{}}}},
                    DebugForm::MultiLine),
              "FileTree(\n    IncorrectEndian,\n)");
    // Nested values indent once more per level.
    EXPECT_EQ(debug(GameDataError{GameDataError::FileTree{
                        IdxError{IdxError::IoError{{IoErrorKind::NotFound, "gone"}}}}},
                    DebugForm::MultiLine),
              "FileTree(\n"
              "    IoError(\n"
              "        IoError {\n"
              "            kind: NotFound,\n"
              "            text: \"gone\",\n"
              "        },\n"
              "    ),\n"
              ")");
}

// source gives the next error down the chain. Errors that carry only numbers or text must give
// nothing, since that is what ends a walk along the chain.
TEST(GameDataErrorSources, OnlyWrappedErrorsHaveASource) {
    const IdxError idx_io{IdxError::IoError{missing_file()}};
    // IoError of IdxError is opaque: a fixed text, the I/O error only as its source.
    ASSERT_TRUE(source(idx_io).has_value());
    EXPECT_EQ(display(*source(idx_io)), "No such file or directory (os error 2)");
    // FileTree is transparent: the IdxError's text and the IdxError's source.
    const GameDataError tree{GameDataError::FileTree{idx_io}};
    EXPECT_EQ(display(tree), "I/O error");
    ASSERT_TRUE(source(tree).has_value());
    // Were the IdxError itself returned here, a walk along the sources would show "I/O error" a
    // second time before reaching the file's message.
    EXPECT_EQ(display(*source(tree)), "No such file or directory (os error 2)");
    // Io shows the I/O error itself, which records nothing further.
    EXPECT_FALSE(source(GameDataError{GameDataError::Io{missing_file()}}).has_value());
    EXPECT_FALSE(source(GameDataError{GameDataError::BuildNotFound{3}}).has_value());
    EXPECT_FALSE(source(ErrorValue{ParseError{ParseError::Malformed{0, "x"}}}).has_value());

    // Message holds its source behind a shared pointer. A null one prints as None in the debug
    // table above, whereas this one must come back through source.
    const GameDataError message{GameDataError::Message{
        "alias.xml: bad type", std::make_shared<const ErrorValue>(ErrorValue{missing_file()})}};
    ASSERT_TRUE(source(message).has_value());
    EXPECT_EQ(display(*source(message)), "No such file or directory (os error 2)");
}

// A report's data sits in a node that copies share. The first half fills one report and reads it
// back; the second half changes a copy and checks that the original has not moved.
TEST(GameDataErrorReports, ReportShowsItsContextAndSharesItsNode) {
    Report cause(missing_file());
    Report report("Failed to read idx dir: /g/bin/12/idx");
    // The cause is passed as a handle to its node, so the entry read back must be that same node
    // and not a duplicate with equal text.
    report.set_causes(single_cause_list(cause));
    report.attach("game_dir: /g");
    EXPECT_EQ(report.display(), "Failed to read idx dir: /g/bin/12/idx");
    ASSERT_EQ(report.causes().size(), 1u);
    EXPECT_EQ(report.causes()[0].display(), "No such file or directory (os error 2)");
    EXPECT_TRUE(report.causes()[0].shares_node_with(cause));
    // The recorded location must lie in the test itself, whose generated function is called
    // TestBody, and not inside the report's own code.
    EXPECT_NE(std::string(report.location().function_name()).find("TestBody"), std::string::npos);

    // A copy shares the node until one of them changes.
    Report copy = report;
    EXPECT_TRUE(copy.shares_node_with(report));
    // Attaching has to split the copy off first. Otherwise "more" would turn up among the
    // original's attachments, which are compared next.
    copy.attach("more");
    EXPECT_FALSE(copy.shares_node_with(report));
    EXPECT_EQ(report.attachments(), std::vector<std::string>{"game_dir: /g"});

    const std::string full = report.full_text();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // context is the first line.
    EXPECT_EQ(full.rfind("Failed to read idx dir: /g/bin/12/idx\n", 0), 0u) << full;
    // Only the file name and colon are matched, because the line number behind them shifts with
    // edits.
    EXPECT_NE(full.find("errors_test.cpp:"), std::string::npos) << full;
    EXPECT_NE(full.find("  game_dir: /g\n"), std::string::npos) << full;
    // The label is indented by two spaces and the cause below it by four, so nesting is visible in
    // the text.
    EXPECT_NE(full.find("  caused by:\n    No such file or directory (os error 2)\n"),
              std::string::npos)
        << full;
}

// Sources lie inside the context, while causes are separate reports added to it. No cause is set
// here, so the "source:" line can only come from following the context's own chain.
TEST(GameDataErrorReports, FullTextFollowsTheContextsSources) {
    Report report(
        GameDataError{GameDataError::FileTree{IdxError{IdxError::IoError{missing_file()}}}});
    EXPECT_EQ(report.display(), "I/O error");
    EXPECT_NE(report.full_text().find("  source: No such file or directory (os error 2)\n"),
              std::string::npos);
    // The name is that of the outermost error, not of the wrapped one, and includes the inner
    // namespace that the tests do not need to write.
    EXPECT_EQ(type_name(report.context()), "hullkit::error::GameDataError");
}

}  // namespace
}  // namespace hullkit
