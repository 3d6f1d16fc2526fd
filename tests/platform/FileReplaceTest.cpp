/*
 * Exercises writeReplacing and sameFile. Each test works in its own temporary folder, named after
 * the test and emptied in both SetUp and TearDown. The tests show how writeReplacing behaves: the
 * writer callback gets an open FILE* for a temporary file in the target's folder, and a true
 * return swaps that file in for the target. A false return keeps the target untouched, removes the
 * temporary file and passes the writer's message out. A folder or a missing parent folder is
 * refused before the writer runs. Counting the folder's files shows whether a temporary file is
 * present or left behind.
 */
#include "platform/FileReplace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace plug::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The unnamed stream closes at the end of the statement, so the text is on disk before the next
// step reads it.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test name, so no two tests touch the same files.
        folder = fs::temp_directory_path() /
                 (std::string("file_replace_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an interrupted earlier run left behind.
        fs::remove_all(folder);
        fs::create_directories(folder);
        target = folder / "out.wav";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Every file of the folder: a failed write may leave nothing behind.
    std::size_t fileCount() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})); }

    fs::path folder;
    fs::path target;
};

TEST_F(FileReplaceTest, ASuccessfulWriteReplacesTheTargetAndLeavesNoTemporaryFile) {
    write(target, "old");
    std::string error;
    ASSERT_TRUE(writeReplacing(target.string(), [&](std::FILE* f, std::string&) {
        std::fputs("new contents", f);
        std::fflush(f);
        // The old file stays whole while the new one is written beside it:
        // the rename stays on one file system.
        EXPECT_EQ(contents(target), "old");
        // Two files: the untouched target and the temporary file being written.
        EXPECT_EQ(fileCount(), 2u);
        return true;
    }, error)) << error;
    EXPECT_EQ(contents(target), "new contents");
    EXPECT_EQ(fileCount(), 1u);
}

// A write that fails half-way (a full disk, a writer's error) keeps the old
// file whole and leaves no partial one.
TEST_F(FileReplaceTest, AFailedWriteKeepsTheOldFileAndLeavesNothingPartial) {
    struct Case {
        bool targetExists;
    };
    // Covers both a target that already exists and one that does not.
    for (const Case c : {Case{true}, Case{false}}) {
        fs::remove(target);
        if (c.targetExists) write(target, "the only copy");
        std::string error;
        EXPECT_FALSE(writeReplacing(target.string(), [](std::FILE* f, std::string& failure) {
            std::fputs("half of it", f);
            failure = "disk full";
            return false;
        }, error));
        // The writer's own failure text is what the caller receives.
        EXPECT_EQ(error, "disk full");
        EXPECT_EQ(fs::exists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(contents(target), "the only copy");
        }
        // With no target, the folder ends up empty: no half-written file is kept under any name.
        EXPECT_EQ(fileCount(), c.targetExists ? 1u : 0u);
    }
}

TEST_F(FileReplaceTest, AFolderOrAMissingFolderIsRefusedWithAReason) {
    std::string error;
    bool called = false;
    auto writer = [&](std::FILE*, std::string&) {
        called = true;
        return true;
    };
    // The target here is the folder itself, and the writer must not run.
    EXPECT_FALSE(writeReplacing(folder.string(), writer, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_FALSE(called);
    EXPECT_FALSE(writeReplacing((folder / "missing" / "out.wav").string(), writer, error));
    EXPECT_FALSE(error.empty());
    // A missing parent folder is not created.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(FileReplaceTest, SameFileSeesThroughSpellingsAndLinks) {
    write(target, "x");
    write(folder / "other.wav", "x");
    EXPECT_TRUE(sameFile(target.string(), target.string()));
    EXPECT_TRUE(sameFile(target.string(), (folder / "." / "out.wav").string()));
    EXPECT_FALSE(sameFile(target.string(), (folder / "other.wav").string()));
    EXPECT_FALSE(sameFile(target.string(), (folder / "missing.wav").string()));
#ifndef _WIN32
    // Symbolic and hard links are made only off Windows; sameFile must treat both as the target.
    fs::create_symlink(target, folder / "symbolic.wav");
    fs::create_hard_link(target, folder / "hard.wav");
    EXPECT_TRUE(sameFile(target.string(), (folder / "symbolic.wav").string()));
    EXPECT_TRUE(sameFile(target.string(), (folder / "hard.wav").string()));
#endif
}

}  // namespace
}  // namespace plug::platform
