#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>

#include "tests/storage/nfs_subscriber_support.h"

namespace {

using namespace test;

class NFSSubscriberFailureTest : public NFSSubscriberTest {
 protected:
  std::string mountFailure() {
    return thrown([&] { subscribe("nfs://user:secret@host/srv/my%20folder", mnt_ + "/a"); });
  }
  std::string unmountFailure() {
    return thrown([&] { unsubscribe(mnt_ + "/a"); });
  }
};

TEST_F(NFSSubscriberFailureTest, AMountThatFailsIsReportedAndLeavesNoEntry) {
  tools_.makeTool("mount", "exit 32");
  EXPECT_EQ(mountFailure(),
            "1/12 CNFSSharedStorage::_subscribe: command [/sbin/mount host:/srv/my folder] failed, error = 32");
  EXPECT_EQ(held(), "");
  tools_.makeTool("mount", "");
  tools_.calls();
  subscribe("nfs://host/srv", mnt_ + "/a");
  EXPECT_EQ(tools_.calls(), mountCall("host:/srv", mnt_ + "/a"));
  EXPECT_EQ(held(), mnt_ + "/a 1 ");
}

TEST_F(NFSSubscriberFailureTest, AMountThatASignalEndsIsReportedByItsNumber) {
  tools_.makeTool("mount", "kill -KILL $$");
  EXPECT_EQ(mountFailure(),
            "1/12 CNFSSharedStorage::_subscribe: command [/sbin/mount host:/srv/my folder] failed, error = 9");
}

TEST_F(NFSSubscriberFailureTest, MissingCommandsAreReportedByTheirErrno) {
  ASSERT_EQ(::unlink((tools_.folder() + "/mount").c_str()), 0);
  ASSERT_EQ(::unlink((tools_.folder() + "/umount").c_str()), 0);
  EXPECT_EQ(mountFailure(),
            "1/12 CNFSSharedStorage::_subscribe: command [/sbin/mount host:/srv/my folder] failed, error = 2");
  EXPECT_EQ(unmountFailure(),
            "1/12 CNFSSharedStorage::_unsubscribe: command [/sbin/umount " + mnt_ + "/a] failed, error = 2");
  writeFile(tools_.folder() + "/mount", "no program");
  EXPECT_EQ(mountFailure(),
            "1/12 CNFSSharedStorage::_subscribe: command [/sbin/mount host:/srv/my folder] failed, error = 13");
}

TEST_F(NFSSubscriberFailureTest, AnUnmountThatFailsTakesTheEntryAllTheSame) {
  subscribe("nfs://host/srv", mnt_ + "/a");
  tools_.makeTool("umount", "exit 16");
  EXPECT_EQ(unmountFailure(),
            "1/12 CNFSSharedStorage::_unsubscribe: command [/sbin/umount " + mnt_ + "/a] failed, error = 16");
  EXPECT_EQ(held(), "");
  tools_.makeTool("umount", "");
  tools_.calls();
  unsubscribe(mnt_ + "/a");
  EXPECT_EQ(tools_.calls(), umountCall(mnt_ + "/a")) << "another call did not try again";
}

TEST_F(NFSSubscriberFailureTest, OneFailingUnmountDoesNotKeepTheOthers) {
  for (const char* const name : {"/a", "/b", "/c", "/d"}) subscribe("nfs://host/srv", mnt_ + name);
  tools_.calls();
  tools_.makeTool("umount", "case $2 in */b) exit 5;; */c) exit 6;; esac");
  testing::internal::CaptureStderr();
  EXPECT_EQ(thrown([&] { subscriber_->cleanMounts(); }),
            "1/12 CNFSSharedStorage::_unsubscribe: command [/sbin/umount " + mnt_ + "/c] failed, error = 6");
  const std::string console = testing::internal::GetCapturedStderr();
  const std::string second = "_unsubscribe: command [/sbin/umount " + mnt_ + "/b] failed, error = 5";
  EXPECT_NE(console.find(second), std::string::npos) << console;
  EXPECT_EQ(console.find("/c]"), std::string::npos) << console;
  std::string all;
  for (const char* const name : {"/d", "/c", "/b", "/a"}) all += umountCall(mnt_ + name);
  EXPECT_EQ(tools_.calls(), all);
  EXPECT_EQ(held(), "");
}

TEST_F(NFSSubscriberFailureTest, ACommandThatPrintsALotIsNotHeldUp) {
  const std::string lines =
      "i=0; while [ $i -lt 5000 ]; do echo $i a line of output that fills any pipe >&$1; "
      "i=$((i+1)); done";
  tools_.makeTool("mount", "print() {\n" + lines + "\n}\nprint 1; print 2");
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  subscribe("nfs://host/srv", mnt_ + "/a");
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 10000);
  EXPECT_EQ(held(), mnt_ + "/a 1 ");
}

TEST_F(NFSSubscriberFailureTest, ACommandReadsNothingOfThisProcesssInput) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "secret\n", 7), 7);
  const int before = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  tools_.makeTool("mount", "cat > \"$here/input\"");
  subscribe("nfs://host/srv", mnt_ + "/a");
  before >= 0 ? ::dup2(before, STDIN_FILENO) : ::close(STDIN_FILENO);
  for (const int descriptor : {before, ends[0], ends[1]}) ::close(descriptor);
  EXPECT_EQ(readFile(tools_.folder() + "/input"), "");
}

TEST_F(NFSSubscriberFailureTest, FailuresLeaveNoProcessBehind) {
  tools_.makeTool("mount", "exit 1");
  for (int time = 0; time < 20; ++time) mountFailure();
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child was not collected";
}

// What the mount leaves behind on purpose, such as a lock service, is not the command's to end.
TEST_F(NFSSubscriberFailureTest, AProcessThatAFinishedMountLeftGoesOn) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  tools_.makeTool("mount", "sleep 1000 > /dev/null 2>&1 & echo $! > \"$here/helper\"");
  subscribe("nfs://host/srv", mnt_ + "/a");
  const pid_t helper = std::stoi(readFile(tools_.folder() + "/helper"));
  EXPECT_EQ(::waitpid(helper, nullptr, WNOHANG), 0) << "it is gone";
  EXPECT_EQ(::kill(helper, SIGKILL), 0);
  EXPECT_EQ(::waitpid(helper, nullptr, 0), helper);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
