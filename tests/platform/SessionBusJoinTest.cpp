// Joining the session bus off the caller's thread: a bus that takes the connection and never answers ends the
// attempt at its deadline, waited for or through a run loop; the socket file of an address.
#include "platform/linux/EntryWatch.hpp"
#include "platform/linux/SessionBusJoin.hpp"
#include "platform/PollRunLoop.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorl {
namespace {

using namespace std::chrono_literals;

// A folder of the test's own, removed with what is in it.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/qorl-bus-join-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A listening socket that never accepts: the system completes each connection, and nothing ever answers
// it, as with a stopped bus daemon.
class DeafBus {
public:
    explicit DeafBus(const std::filesystem::path& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~DeafBus() {
        if (fd_ >= 0) ::close(fd_);
    }
    DeafBus(const DeafBus&) = delete;
    DeafBus& operator=(const DeafBus&) = delete;
    bool listening() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class SessionBusJoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        ASSERT_TRUE(bus_.listening());
    }
    Folder folder_;
    std::filesystem::path socket_ = folder_.path() / "bus";
    DeafBus bus_{socket_};
    std::string address_ = "unix:path=" + socket_.string();
};

TEST_F(SessionBusJoinTest, ABusThatNeverAnswersEndsTheWaitAtTheDeadline) {
    SessionBusJoin join(address_, "org.quoril.Test", 300ms);
    const BusJoinOutcome outcome = join.wait();
    EXPECT_EQ(outcome.kind, BusJoinOutcome::Kind::noAnswer);
    EXPECT_FALSE(outcome.connection);
    EXPECT_EQ(outcome.problem, "the session bus took the connection but did not answer within 1 second");
}

TEST_F(SessionBusJoinTest, ABusThatNeverAnswersIsReportedThroughTheLoop) {
    PollRunLoop loop;
    std::vector<BusJoinOutcome::Kind> outcomes;
    SessionBusJoin join(address_, "", 300ms);
    join.deliverThrough(loop, [&](BusJoinOutcome outcome) { outcomes.push_back(outcome.kind); });
    ASSERT_TRUE(loop.runUntil([&] { return !outcomes.empty(); }, 10s));
    EXPECT_EQ(outcomes, std::vector<BusJoinOutcome::Kind>{BusJoinOutcome::Kind::noAnswer});
}

// Its owner going never waits for the attempt's thread, which a deaf bus would hold.
TEST_F(SessionBusJoinTest, AnAttemptEndedEarlyHoldsUpNothingAndTellsNothing) {
    PollRunLoop loop;
    bool told = false;
    {
        SessionBusJoin join(address_, "", 60s);
        join.deliverThrough(loop, [&](BusJoinOutcome) { told = true; });
        loop.runOnce(0ms);
    }
    loop.runOnce(0ms);
    EXPECT_FALSE(told);
}

TEST_F(SessionBusJoinTest, NoSocketIsNoBusWithTheSystemsReason) {
    const BusJoinOutcome outcome = SessionBusJoin("unix:path=" + (folder_.path() / "none").string(), "", 5s).wait();
    EXPECT_EQ(outcome.kind, BusJoinOutcome::Kind::noBus);
    EXPECT_NE(outcome.problem.find("No such file or directory"), std::string::npos) << outcome.problem;
}

TEST_F(SessionBusJoinTest, ASocketBoundInTheFolderIsSeenAtOnce) {
    PollRunLoop loop;
    int appeared = 0;
    const std::filesystem::path later = folder_.path() / "later";
    auto watch = watchForEntry(loop, later, [&] { ++appeared; });
    ASSERT_TRUE(watch);
    // inotify queues the event within the bind itself.
    DeafBus other(folder_.path() / "other");
    loop.runOnce(0ms);
    EXPECT_EQ(appeared, 0) << "another name is not the one watched for";
    DeafBus bus(later);
    loop.runOnce(0ms);
    EXPECT_EQ(appeared, 1);
}

struct AddressCase {
    const char* address;
    std::optional<std::filesystem::path> socket;
};

TEST(BusSocketPath, IsTheFirstEntrysPathWhenItNamesOne) {
    for (const AddressCase& c : std::vector<AddressCase>{
             {"unix:path=/run/user/1000/bus", "/run/user/1000/bus"},
             {"unix:path=/tmp/a%20b/bus,guid=0123", "/tmp/a b/bus"},
             {"unix:path=/run/bus;unix:abstract=/tmp/dbus-x", "/run/bus"},
             {"unix:abstract=/tmp/dbus-x;unix:path=/run/bus", std::nullopt},
             {"unix:abstract=/tmp/dbus-x", std::nullopt},
             {"tcp:host=localhost,port=4000", std::nullopt},
             {"autolaunch:", std::nullopt},
             {"not an address", std::nullopt},
         }) {
        EXPECT_EQ(busSocketPath(c.address), c.socket) << c.address;
    }
}

}  // namespace
}  // namespace qorl
