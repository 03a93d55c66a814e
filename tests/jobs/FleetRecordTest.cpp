#include "jobs/FleetRecord.h"
#include "support/MessageOf.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(FleetRecord, JsonStringsEscapeWhatJsonNeedsAndKeepEveryByte) {
    const struct {
        std::string Bytes;
        std::string Json;
    } cases[] = {
        {"a.prn", "\"a.prn\""},
        {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\""},
        {std::string("\n\r\t\x01\x1f\x7f", 6), "\"\\n\\r\\t\\u0001\\u001f\\u007f\""},
        {std::string("\0x", 2), "\"\\u0000x\""},
        // The C1 controls, well-formed as UTF-8, are controls all the same (U+009B is CSI).
        {"\xc2\x9b"
         "2J\xc2\x85\xc2\xa0",
         "\"\\u009b2J\\u0085\xc2\xa0\""},
        // Well-formed UTF-8 stays as it is.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Each byte that is not: a Latin-1 name, a cut sequence, an overlong form, a surrogate,
        // beyond U+10FFFF.
        {"caf\xe9.prn", "\"caf\\udce9.prn\""},
        {"\xe2\x82", "\"\\udce2\\udc82\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.Bytes), c.Json) << c.Json;
}

TEST(FleetRecord, TimesAreUtcWithMilliseconds) {
    const auto moment =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1234567890123));
    EXPECT_EQ(IsoUtcTime(moment), "2009-02-13T23:31:30.123Z");
    EXPECT_EQ(IsoUtcTime(std::chrono::system_clock::time_point()), "1970-01-01T00:00:00.000Z");
}

TEST(FleetRecord, ResultLineNamesEveryField) {
    TFleetResult result;
    result.Destination = "IP:192.0.2.10";
    result.Job = TJobRequest::Macro("5");
    result.Grade = TJobGrade::Printed;
    result.Outcome.Pages = 2;
    result.Started = true;
    result.Bytes = 40;
    result.Sha256 = "ab";
    result.Time = std::chrono::milliseconds(1500);
    EXPECT_EQ(
        FleetResultJson(result),
        "{\"version\":1,\"time\":\"1970-01-01T00:00:00.000Z\",\"destination\":\"IP:192.0.2.10\","
        "\"file\":null,\"macro\":\"5\",\"size\":null,\"bytes\":40,\"sha256\":\"ab\","
        "\"grade\":\"printed\",\"sent\":true,\"seconds\":1.500,\"error\":null,"
        "\"detail\":null,\"pages\":2,\"job_id\":null}");
}

TFleetResult JournalResult(const std::string& fileName) {
    TFleetResult result;
    result.Destination = "IP:192.0.2.10";
    result.Job.FileName = fileName;
    result.Grade = TJobGrade::Delivered;
    return result;
}

// What the journal file holds, as lines; false when a line is not whole (no line end at the
// end of the file, or a line that is not one JSON object).
bool WholeLines(const std::string& text, size_t& count) {
    count = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(at, end - at);
        if (line.empty() || line.front() != '{' || line.back() != '}' ||
            line.find('{', 1) != std::string::npos)
            return false;
        ++count;
        at = end + 1;
    }
    return true;
}

// A journal whose name is a symbolic link is refused, whatever the link leads to; the
// target is neither written nor made.
TEST(FleetJournal, ASymbolicLinkIsRefusedAndItsTargetLeftAlone) {
    TTempDir dir;
    const std::string existing = dir.Write("real.log", "old\n");
    const struct {
        const char* Name;
        std::string Target;
    } cases[] = {{"to a file", existing}, {"dangling", dir.Path("made.log")}};
    for (const auto& c : cases) {
        const std::string link = dir.Path(std::string("link ") + c.Name);
        std::filesystem::create_symlink(c.Target, link);
        const std::string message = MessageOf([&] { TFleetJournal journal(link); });
        EXPECT_EQ(message, "I/O error 1921: a symbolic link, which is not followed; name the "
                           "file it points to")
            << c.Name;
    }
    EXPECT_EQ(ReadWholeFile(existing), "old\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("made.log")));
}

// A FIFO holds the open until a reader comes, and a folder or a device is no journal: each is
// refused at once, without waiting for anything.
TEST(FleetJournal, AnythingButARegularFileIsRefusedAtOnce) {
    TTempDir dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path("folder"));
    const struct {
        std::string Name;
        std::string Message;
    } cases[] = {
        {fifo, "File access denied: a FIFO, not a regular file"},
        {dir.Path("folder"), "File access denied: not a regular file"},
        {"/dev/null", "File access denied: not a regular file"},
    };
    for (const auto& c : cases) {
        // A reader lets a hanging open go on, so that the test fails instead of hanging.
        int reader = -1;
        TWatchdog watchdog(std::chrono::seconds(5),
                           [&] { reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); });
        EXPECT_EQ(MessageOf([&] { TFleetJournal journal(c.Name); }), c.Message) << c.Name;
        EXPECT_FALSE(watchdog.Fired()) << c.Name;
        if (reader >= 0)
            ::close(reader);
    }
}

// A line an earlier program left torn (no line end) keeps the next record off it.
TEST(FleetJournal, ARecordAfterATornLineStartsALineOfItsOwn) {
    TTempDir dir;
    const std::string file = dir.Write("journal.log", "{\"torn\":");
    TFleetJournal(file).Record(JournalResult("a.prn"));
    const std::string text = ReadWholeFile(file);
    ASSERT_EQ(text.rfind("{\"torn\":\n{", 0), 0u) << text;
    size_t lines = 0;
    EXPECT_TRUE(WholeLines(text.substr(text.find('\n') + 1), lines)) << text;
    EXPECT_EQ(lines, 1u);
}

// A small file system of the test's own, mounted in a mount namespace of the calling thread
// (the machine's mounts stay as they are). Needs the right to mount; Ready() says whether it
// is there, Skip() why not.
class TSmallFileSystem {
public:
    explicit TSmallFileSystem(const std::string& folder) : FFolder(folder) {
        if (::unshare(CLONE_NEWNS) != 0) {
            FError = errno;
            FWhy = std::string("no mount namespace: ") + std::strerror(errno);
            return;
        }
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
            FError = errno;
            FWhy = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        FMounted = true;
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;
    ~TSmallFileSystem() {
        if (FMounted)
            ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    bool Ready() const { return FMounted; }
    const std::string& Why() const { return FWhy; }
    int Error() const { return FError; }

private:
    std::string FFolder;
    int FError = 0;
    std::string FWhy;
    bool FMounted = false;
};

// On a full file system a record goes in whole or not at all, the failure is raised, and once
// there is room again the next record is a line of its own.
TEST(FleetJournal, OnAFullFileSystemARecordIsWrittenWholeOrNotAtAll) {
    TTempDir dir;
    const std::string mount = dir.Path("small");
    std::filesystem::create_directory(mount);
    TSmallFileSystem small(mount);
    if (!small.Ready()) {
        // Where mounting is not allowed the test cannot run; any other failure is a fault.
        if (small.Error() != EPERM && std::getenv("CI") && std::string(std::getenv("CI")) == "true")
            FAIL() << small.Why();
        GTEST_SKIP() << small.Why();
    }
    const std::string file = mount + "/journal.log";
    TFleetJournal journal(file);
    journal.Record(JournalResult("a.prn"));
    // Fill the rest: what is left is the room on the journal's own last page, less than the
    // next record needs.
    {
        const int filler = ::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(1024, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
    }
    const std::string before = ReadWholeFile(file);
    const std::string message =
        MessageOf([&] { journal.Record(JournalResult(std::string(6000, 'b'))); });
    EXPECT_EQ(message, "I/O error 112: the line was not written");
    EXPECT_EQ(ReadWholeFile(file), before);
    std::filesystem::remove(mount + "/filler");
    journal.Record(JournalResult(std::string(6000, 'c')));
    size_t lines = 0;
    EXPECT_TRUE(WholeLines(ReadWholeFile(file), lines));
    EXPECT_EQ(lines, 2u);
}

} // namespace
