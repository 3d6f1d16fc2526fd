/*
 * Tests the replacing writer, both through writeReplacing (via the writeText helper) and through
 * OutputFile directly, each test in its own scratch folder. Every case checks the return value,
 * the error text and the target's contents. It also counts the folder's entries to show that no
 * temporary file was left. On POSIX, fork runs the signal and file size limit cases in a child, so
 * a killed or limited process never takes the test runner with it. Those tests also cover kept
 * modes, read-only refusal and force, symbolic and hard links, devices and FIFOs. On Windows only
 * the read-only attribute case runs beside the name checks.
 */
#include "platform/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/FileReplace.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace plug::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; the tests compare it with the text written, and a file that
// cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The temporary ofstream is closed at the end of the full expression, so the bytes are in the file
// before the next step reads it or changes its mode.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The writer callback reports success only if fwrite took every byte, so a short write on a full
// device or past a size limit turns into a failed replacement; force is handed on unchanged.
bool writeText(const std::string& target, const std::string& text, std::string& error, bool force = false) {
    return writeReplacing(target, [&](std::FILE* f, std::string&) {
        return std::fwrite(text.data(), 1, text.size(), f) == text.size();
    }, error, force);
}

class OutputFileTest : public ::testing::Test {
protected:
    // The folder is named after the running test and emptied first, so leftovers from an earlier
    // run cannot change what entryCount reports.
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 (std::string("output_file_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // Owner permissions are added back first, because a test may leave the folder at 0555, and
        // remove_all could not delete its entries then.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    // Counts only the folder's direct entries; each test compares it with the files it made
    // itself, so any extra entry is a leftover temporary file.
    std::size_t entryCount() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})); }

    fs::path folder;
};

TEST_F(OutputFileTest, NamesAreCheckedBeforeAnythingIsWritten) {
    OutputFile out;
    std::string error;
    // A name as long as the file system allows is written (its temporary
    // file's name is shortened); one byte longer is refused at once.
    std::size_t written = 0;
#ifndef _WIN32
    const std::string longest = (folder / std::string(255, 'n')).string();
    ASSERT_TRUE(writeText(longest, "long", error)) << error;
    EXPECT_EQ(contents(longest), "long");
    // Counts the 255-byte file for the final entryCount check; on Windows it stays 0.
    written = 1;
#endif
    // Each refused open must leave nothing in the folder. The 256-byte name, the missing parent
    // folder and the folder given as a file all fail with a message naming the cause.
    EXPECT_FALSE(out.open((folder / std::string(256, 'n')).string(), false, error));
    EXPECT_NE(error.find("longer than the file system allows"), std::string::npos) << error;
    EXPECT_FALSE(out.open((folder / "missing" / "out.wav").string(), false, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_FALSE(out.open(folder.string(), false, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_EQ(entryCount(), written);
}

#ifdef _WIN32

// The read-only attribute: refused unless forced, and kept when forced.
TEST_F(OutputFileTest, AReadOnlyFileNeedsForceAndStaysReadOnly) {
    const fs::path target = folder / "take.wav";
    write(target, "old");
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string error;
    EXPECT_FALSE(writeText(target.string(), "new", error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(contents(target), "old");
    EXPECT_TRUE(writeText(target.string(), "new", error, true)) << error;
    EXPECT_EQ(contents(target), "new");
    // After the forced write the file is read-only again, as it was before.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
    // Made writable again so that TearDown's remove_all can delete it.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(entryCount(), 1u);
}

#else

// Masks with 07777 to keep the permission and special bits and drop the file-type bits, so the
// value compares directly with the modes passed to chmod.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A replaced file keeps its mode, whatever the umask; a read-only one is
// refused unless forced, and stays read-only when it is replaced.
TEST_F(OutputFileTest, AReplacedFileKeepsItsModeAndAReadOnlyOneNeedsForce) {
    struct Case {
        mode_t mode;
        bool force;
        bool written;
    };
    // Writable modes are replaced without force, while 0444 is refused unless forced. 0400 checks
    // force where only the owner can even read. Every case expects the same mode afterwards: 0755
    // before means 0755 after.
    const Case cases[] = {{0600, false, true}, {0640, false, true}, {0755, false, true},
                          {0444, false, false}, {0444, true, true}, {0400, true, true}};
    for (const Case& c : cases) {
        const fs::path target = folder / "take.wav";
        // Removed and written again each round, so no earlier case's contents or mode carries
        // over.
        fs::remove(target);
        write(target, "old");
        chmod(target.c_str(), c.mode);
        std::string error;
        EXPECT_EQ(writeText(target.string(), "new", error, c.force), c.written) << std::oct << c.mode << ": " << error;
        EXPECT_EQ(contents(target), c.written ? "new" : "old") << std::oct << c.mode;
        EXPECT_EQ(modeOf(target), c.mode) << std::oct << c.mode;
        if (!c.written) {
            EXPECT_NE(error.find("read-only"), std::string::npos) << error;
        }
        EXPECT_EQ(entryCount(), 1u) << "no temporary file left";
        chmod(target.c_str(), 0600);
    }
    if (geteuid() == 0) return;  // the system lets the administrator write any folder
    // A read-only folder: --force does not override the system.
    const fs::path target = folder / "take.wav";
    chmod(target.c_str(), 0444);
    // With the folder at 0555 nothing new can be made inside it, so even a forced write must fail.
    chmod(folder.c_str(), 0555);
    std::string error;
    EXPECT_FALSE(writeText(target.string(), "new", error, true));
    EXPECT_EQ(contents(target), "old");
    chmod(folder.c_str(), 0755);
}

// A symbolic link stays a link and its target gets the new contents; a link
// to a file not there yet creates it; hard links all see the new contents.
TEST_F(OutputFileTest, LinksAreFollowedAndKept) {
    fs::create_directories(folder / "lib");
    write(folder / "lib" / "take1.wav", "take one");
    // Link targets are relative and resolve from the folder holding the link; lib/take2.wav does
    // not exist yet, so writing through next.wav must create it.
    fs::create_symlink("lib/take1.wav", folder / "current.wav");
    fs::create_symlink("lib/take2.wav", folder / "next.wav");
    write(folder / "a.wav", "shared");
    fs::create_hard_link(folder / "a.wav", folder / "b.wav");
    std::string error;
    ASSERT_TRUE(writeText((folder / "current.wav").string(), "take one, edited", error)) << error;
    ASSERT_TRUE(writeText((folder / "next.wav").string(), "take two", error)) << error;
    ASSERT_TRUE(writeText((folder / "a.wav").string(), "edited", error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder / "current.wav"));
    EXPECT_TRUE(fs::is_symlink(folder / "next.wav"));
    EXPECT_EQ(contents(folder / "lib" / "take1.wav"), "take one, edited");
    EXPECT_EQ(contents(folder / "lib" / "take2.wav"), "take two");
    EXPECT_EQ(contents(folder / "b.wav"), "edited");
    // The count stays 2 and b.wav sees "edited", so a.wav was written in place and not swapped for
    // a new file, which would have broken the pair.
    EXPECT_EQ(fs::hard_link_count(folder / "a.wav"), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "lib"), {}), 2);
    // lib, current.wav, next.wav, a.wav and b.wav: five entries, so no temporary file remains.
    EXPECT_EQ(entryCount(), 5u);
}

// Devices and FIFOs are written straight through and stay what they are.
TEST_F(OutputFileTest, DevicesAndFifosAreWrittenStraightThrough) {
    std::string error;
    ASSERT_TRUE(writeText("/dev/null", "nothing", error)) << error;
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    // /dev/null is still a character device, so it was written through and not replaced by a
    // regular file.
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    const fs::path fifo = folder / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader thread starts
    // before writeText; it reads until the writer closes the pipe.
    std::thread reader([&] { received = contents(fifo); });
    EXPECT_TRUE(writeText(fifo.string(), "through the pipe", error)) << error;
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    // Only the FIFO itself is in the folder.
    EXPECT_EQ(entryCount(), 1u);

    // A full device reports the failure.
    EXPECT_FALSE(writeText("/dev/full", std::string(1 << 16, 'x'), error));
    // The message names the device path, so the user can tell which target failed.
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
}

// A signal while the file is written removes the temporary file and leaves
// the old file; a file too large for the space left (a file size limit
// here) fails with the old file kept.
TEST_F(OutputFileTest, InterruptedOrFailedWritesLeaveTheOldFileAlone) {
    const fs::path target = folder / "take.wav";
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        write(target, "old");
        // The child writes and gets the signal, while the parent only checks how the child ended
        // and what is left on disk.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OutputFile out;
            std::string error;
            // Exit codes 3 and 4 mark a failed open or a signal that did not end the process; both
            // fail the parent's WIFSIGNALED check.
            if (!out.open(target.string(), false, error)) _exit(3);
            std::fputs("half of it", out.stream());
            // Flushed so that the partial text is really in the file being written when the signal
            // arrives.
            std::fflush(out.stream());
            raise(signalNumber);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must end by that same signal and not by a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(contents(target), "old");
        EXPECT_EQ(entryCount(), 1u) << "signal " << signalNumber << " left a temporary file";
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error and does not end the
        // process, so writeText can report it.
        signal(SIGXFSZ, SIG_IGN);
        // 1000 bytes is far below the 5000 written, so the write must fail while the 3-byte old
        // file stays as it is.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool written = writeText(target.string(), std::string(5000, 'x'), error);
        // 0 only for a refused write whose message says "cannot write"; 1 means it claimed
        // success, 2 means some other message.
        _exit(written ? 1 : error.find("cannot write") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entryCount(), 1u);
}

#endif

}  // namespace
}  // namespace plug::platform
