#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/TextEncoding.h"

namespace plug::platform {
namespace {

namespace fs = std::filesystem;

// Names in several scripts, each spelt in UTF-8 and in UTF-16 by the compiler,
// so the conversions are checked against an encoding they did not make.
struct Name {
    const char* utf8;
    const char16_t* utf16;
};
const Name kNames[] = {
    {u8"日本語", u"日本語"},                                // Japanese, three bytes a character
    {u8"выход", u"выход"},                                  // Cyrillic, two bytes a character
    {u8"Ελληνικά", u"Ελληνικά"},                            // Greek
    {u8"drums \U0001F941", u"drums \U0001F941"},            // outside the BMP: four bytes, a surrogate pair
    {u8"take 1.wav", u"take 1.wav"},
};

TEST(TextEncoding, NamesInEveryScriptConvertBothWays) {
    for (const Name& name : kNames) {
        EXPECT_EQ(utf8ToUtf16(name.utf8), std::u16string(name.utf16)) << name.utf8;
        EXPECT_EQ(utf16ToUtf8(name.utf16), std::string(name.utf8)) << name.utf8;
    }
    EXPECT_EQ(utf8ToUtf16(""), u"");
    EXPECT_EQ(utf16ToUtf8(u""), "");
}

// Bytes that are no UTF-8 become one U+FFFD each, and what follows them is read
// as it is: nothing is dropped and nothing is read past the end.
TEST(TextEncoding, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\x80" "a", u"\uFFFD" u"a"},                             // a continuation byte without a lead
        {"a\xE6\x97", u"a\uFFFD\uFFFD"},                          // cut short at the end
        {"\xE6\x97" "a", u"\uFFFD\uFFFD" u"a"},                   // cut short before another character
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                            // '/' written overlong
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},        // past U+10FFFF
        {"\xFF\xFE", u"\uFFFD\uFFFD"},                            // bytes no UTF-8 text holds
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},    // a zero byte is a character like any other
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
}

// Windows allows unpaired surrogates in file names; such a name keeps its
// units through UTF-8, or it would open another file.
TEST(TextEncoding, UnpairedSurrogatesSurviveTheRoundTrip) {
    struct Case {
        std::u16string utf16;
        std::string utf8;  // each unpaired surrogate as its own three-byte sequence
    };
    const Case cases[] = {
        {{char16_t(0xD83E), u'a'}, "\xED\xA0\xBE" "a"},                         // a high surrogate, then a character
        {{u'a', char16_t(0xDD41)}, "a\xED\xB5\x81"},                           // a low surrogate alone
        {{char16_t(0xDD41), char16_t(0xD83E)}, "\xED\xB5\x81\xED\xA0\xBE"},    // the halves in the wrong order
        {{char16_t(0xD83E)}, "\xED\xA0\xBE"},                                  // a high surrogate at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    }
}

// Files and folders named in every script, made through the UTF-8 helpers and
// found again under their true names through the standard library's own
// (UTF-16 on Windows) paths.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() /
               (std::string("file_system_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base);
        // The base is ASCII, so its narrow spelling is its name on every system.
        folder = joinPath(base.string(), u8"入力 Ελ");
    }
    void TearDown() override { fs::remove_all(base); }

    // The same folder named through the standard library from UTF-16.
    fs::path nativeFolder() const { return base / fs::path(u"入力 Ελ"); }

    fs::path base;
    std::string folder;
};

TEST_F(FileSystemTest, FilesNamedInAnyScriptAreWrittenListedAndReadBack) {
    ASSERT_TRUE(createFolders(folder));
    EXPECT_TRUE(isFolder(folder));
    EXPECT_TRUE(fs::is_directory(nativeFolder()));
    std::vector<std::string> written;
    for (const Name& name : kNames) {
        const std::string path = joinPath(folder, std::string(name.utf8) + ".wav");
        std::FILE* out = openFile(path, "wb");
        ASSERT_NE(out, nullptr) << path;
        EXPECT_GE(std::fputs(name.utf8, out), 0);
        std::fclose(out);
        written.push_back(path);

        EXPECT_TRUE(fs::is_regular_file(nativeFolder() / fs::path(std::u16string(name.utf16) + u".wav"))) << path;
        EXPECT_TRUE(isFile(path));
        EXPECT_FALSE(isFolder(path));
        EXPECT_EQ(fileName(path), std::string(name.utf8) + ".wav");
        EXPECT_EQ(fileStem(path), name.utf8);
        EXPECT_EQ(fileExtension(path), ".wav");
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(filesIn(folder), written);
    for (const Name& name : kNames) {
        const std::string path = joinPath(folder, std::string(name.utf8) + ".wav");
        std::FILE* in = openFile(path, "rb");
        ASSERT_NE(in, nullptr) << path;
        char text[64] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, in);
        std::fclose(in);
        EXPECT_EQ(std::string(text, n), name.utf8);
        EXPECT_TRUE(removeFile(path));
        EXPECT_FALSE(pathExists(path));
    }
    EXPECT_TRUE(filesIn(folder).empty());
    EXPECT_TRUE(pathExists(folder));
}

TEST_F(FileSystemTest, MissingFilesAndBadRequestsAnswerPlainly) {
    const std::string missing = joinPath(folder, u8"нет.wav");
    EXPECT_EQ(openFile(missing, "rb"), nullptr);
    EXPECT_EQ(openFile(joinPath(base.string(), "x.wav"), nullptr), nullptr);
    EXPECT_FALSE(pathExists(missing));
    EXPECT_FALSE(isFile(missing));
    EXPECT_FALSE(isFolder(missing));
    EXPECT_FALSE(removeFile(missing));
    EXPECT_TRUE(filesIn(folder).empty());
    // Only files are listed, not folders within.
    ASSERT_TRUE(createFolders(joinPath(folder, u8"サブ")));
    EXPECT_TRUE(filesIn(folder).empty());
    // A file where a folder is wanted.
    std::FILE* f = openFile(joinPath(base.string(), "plain"), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(createFolders(joinPath(base.string(), "plain")));
    EXPECT_FALSE(createFolders(joinPath(joinPath(base.string(), "plain"), "below")));
}

}  // namespace
}  // namespace plug::platform
