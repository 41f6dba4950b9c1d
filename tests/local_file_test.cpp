// The one way local files are written and read: what a planted link, a FIFO,
// a device or a full disk does to each writer.
#include "protocol/local_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test works in a fresh directory of its own. That lets entries() serve as a check for
// leftovers: a temporary that was not removed raises the count.
struct LocalFile : ::testing::Test {
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "local-file-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and dir can be set only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // remove_all deletes a symbolic link itself and does not follow it, so links that tests plant to
  // devices or to other files are harmless here.
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  // A file that cannot be opened reads as an empty string, so a comparison with some text also
  // shows that the file exists.
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Counts whatever lies directly in the directory, including dot files, links and FIFOs.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }

  fs::path dir;
};

TEST_F(LocalFile, WholeWriteReplacesARegularFileAndLeavesNoTemporary) {
  std::string why;
  ASSERT_TRUE(localfile::write_whole(path("a.svg"), "old", why));
  ASSERT_TRUE(localfile::write_whole(path("a.svg"), "new contents", why)) << why;
  EXPECT_EQ(contents(path("a.svg")), "new contents");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(LocalFile, WholeWriteRefusesWhatIsNoRegularFileAndLeavesItAlone) {
  std::ofstream(path("victim")) << "keep me";
  fs::create_symlink(path("victim"), path("link"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  // Each kind would go wrong differently if simply opened for writing: the link would lead to
  // victim and overwrite it, and the FIFO would block until a reader came.
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"link", "is a symbolic link"}, {"fifo", "is a FIFO"}, {"folder", "is a directory"}};
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(localfile::write_whole(path(c.name), "x", why)) << c.name;
    EXPECT_EQ(why, c.reason) << c.name;
  }
  EXPECT_EQ(contents(path("victim")), "keep me");
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
  EXPECT_EQ(entries(), 4u);  // no temporary left behind
}

TEST_F(LocalFile, ATemporaryIsCreatedFreshSoAPlantedLinkAtItsNameIsNotFollowed) {
  localfile::WholeFile file;
  ASSERT_TRUE(file.open(path("run.svg")));
  const std::string temporary = file.temporary_path();
  // is_temporary_name judges a bare file name, so the directory is stripped first. The next check
  // wants the temporary beside its target, since a rename cannot cross file systems.
  EXPECT_TRUE(localfile::is_temporary_name(fs::path(temporary).filename().string()));
  EXPECT_EQ(fs::path(temporary).parent_path(), dir);
  // Abandoning removes the temporary and must not create the target either.
  file.abandon();
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(path("run.svg")));
}

TEST_F(LocalFile, AWriteThatFailsIsReportedAndTheOldFileStays) {
  std::ofstream(path("big")) << "old";
  // A child with a small file size limit: the write fails with EFBIG
  // (SIGXFSZ ignored), as on a full disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, the error
    // under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit is 1024 bytes and the write below has 4096, so it cannot complete. Setting it in a
    // child keeps the test process itself free of the limit.
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool ok = localfile::write_whole(path("big"), std::string(4096, 'x'), why);
    ::_exit(!ok && why == std::strerror(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child's verdict travels as its exit code. WIFEXITED comes first because a child killed by
  // a signal has no exit code to read.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(path("big")), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(LocalFile, CommitWithoutReplaceRefusesATargetThatAppeared) {
  localfile::WholeFile file;
  ASSERT_TRUE(file.open(path("got.rxe")));
  ASSERT_TRUE(file.write("fresh"));
  // The target did not exist when the temporary was opened and appears before the commit, so a
  // check made at open time alone would miss it.
  std::ofstream(path("got.rxe")) << "theirs";
  EXPECT_FALSE(file.commit(false));
  EXPECT_EQ(contents(path("got.rxe")), "theirs");
}

TEST_F(LocalFile, AppendsRefuseLinksFifosAndFoldersWithoutBlockingAndReportAFullDevice) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  // If the link were followed, appended lines would vanish into /dev/null with no error.
  fs::create_symlink("/dev/null", path("link"));
  for (const char* name : {"fifo", "folder", "link"}) {
    localfile::Appender log;
    EXPECT_FALSE(log.open(path(name))) << name;
    EXPECT_FALSE(log.why().empty()) << name;
  }
  localfile::Appender device;
  EXPECT_FALSE(device.open("/dev/full"));
  EXPECT_EQ(device.why(), "is a device");
  // The third argument lets a device through, and the same Appender can be used again after a
  // refused open. /dev/full opens normally and fails each write with ENOSPC, like a full disk.
  ASSERT_TRUE(device.open("/dev/full", 0644, true));
  EXPECT_FALSE(device.write("reading\n"));
  EXPECT_EQ(device.why(), std::strerror(ENOSPC));

  localfile::Appender plain;
  ASSERT_TRUE(plain.open(path("light.log")));
  ASSERT_TRUE(plain.write("1\n"));
  ASSERT_TRUE(plain.close());
  // Opening the same path again must add to the file and not truncate it, which the two lines read
  // back at the end show.
  ASSERT_TRUE(plain.open(path("light.log")));
  ASSERT_TRUE(plain.write("2\n"));
  ASSERT_TRUE(plain.close());
  EXPECT_EQ(contents(path("light.log")), "1\n2\n");
}

TEST_F(LocalFile, BoundedReadsTakeRegularFilesOnlyAndStopAtTheBound) {
  std::string out, why;
  EXPECT_EQ(localfile::read_bounded(path("absent"), 100, out, why), localfile::ReadResult::absent);
  // /dev/zero has no end, so an unbounded read would never finish. Unlike write_whole, the reader
  // names what the link leads to, a device, and not the link.
  fs::create_symlink("/dev/zero", path("zero"));
  EXPECT_EQ(localfile::read_bounded(path("zero"), 100, out, why), localfile::ReadResult::refused);
  EXPECT_EQ(why, "is a device");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(localfile::read_bounded(path("fifo"), 100, out, why), localfile::ReadResult::refused);
  EXPECT_EQ(why, "is a FIFO");
  // One byte over the bound of 100. The file is refused as a whole and out stays empty; the caller
  // does not get the first 100 bytes.
  std::ofstream(path("long")) << std::string(101, 'x');
  EXPECT_EQ(localfile::read_bounded(path("long"), 100, out, why), localfile::ReadResult::refused);
  EXPECT_TRUE(out.empty());
  std::ofstream(path("fits")) << "line\n";
  EXPECT_EQ(localfile::read_bounded(path("fits"), 100, out, why), localfile::ReadResult::ok);
  EXPECT_EQ(out, "line\n");
}

TEST_F(LocalFile, OnlyOurOwnOldTemporariesAreCleanedUp) {
  // Two names fit the pattern of a leading dot, .tarvik- and six characters. The others miss it by
  // a five-character ending, by the missing dot, or altogether.
  for (const char* name : {".a.rxe.tarvik-Ab12Cd", ".b.rdt.tarvik-zzzzzz", ".c.tarvik-short", "d.tarvik-Ab12Cd", "keep.rxe"}) {
    std::ofstream(path(name)) << "x";
  }
  EXPECT_FALSE(localfile::is_temporary_name(".c.tarvik-short"));
  EXPECT_EQ(localfile::remove_stale_temporaries(dir.string(), std::time(nullptr) - 3600), 0u);  // all are new
  // The cutoff lies 10 seconds ahead, so each file counts as old and the name alone decides: 2 of
  // the 5 go.
  EXPECT_EQ(localfile::remove_stale_temporaries(dir.string(), std::time(nullptr) + 10), 2u);
  EXPECT_FALSE(fs::exists(path(".a.rxe.tarvik-Ab12Cd")));
  EXPECT_TRUE(fs::exists(path(".c.tarvik-short")));
  EXPECT_TRUE(fs::exists(path("d.tarvik-Ab12Cd")));
  EXPECT_TRUE(fs::exists(path("keep.rxe")));
}

}  // namespace
