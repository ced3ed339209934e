/*
 * Checks raiseDescriptorLimit, which lifts the process's soft limit on open descriptors up to its
 * hard limit and returns the new soft value. Each test runs in a forked child through inChild, so
 * the limits it sets and the descriptors it opens never reach the test runner. The child's exit
 * code names the step that failed, and 0 means every check held.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/posix/DescriptorLimit.h"

namespace ventoria {
namespace {

// Runs f in a child process, whose limits are its own; f's value is the child's exit status.
int inChild(const std::function<int()>& f) {
    const pid_t child = fork();
    if (child == 0) _exit(f());
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal all read as -1, which no test
    // expects.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(DescriptorLimit, TheSoftLimitGoesUpToTheHardOne) {
    EXPECT_EQ(inChild([] {
                  rlimit start{64, 256};
                  if (::setrlimit(RLIMIT_NOFILE, &start) != 0) return 10;
                  if (raiseDescriptorLimit() != 256) return 11;
                  rlimit now{};
                  ::getrlimit(RLIMIT_NOFILE, &now);
                  if (now.rlim_cur != 256 || now.rlim_max != 256) return 12;
                  // Descriptors past the old limit open.
                  int opened = 0;
                  while (::open("/dev/null", O_RDONLY) >= 0) ++opened;
                  return opened > 64 ? 0 : 13;
              }),
              0);
}

TEST(DescriptorLimit, ALimitAlreadyAtTheHardOneStaysAsItIs) {
    EXPECT_EQ(inChild([] {
                  rlimit start{200, 200};
                  if (::setrlimit(RLIMIT_NOFILE, &start) != 0) return 10;
                  if (raiseDescriptorLimit() != 200) return 11;
                  rlimit now{};
                  ::getrlimit(RLIMIT_NOFILE, &now);
                  return now.rlim_cur == 200 && now.rlim_max == 200 ? 0 : 12;
              }),
              0);
}

}  // namespace
}  // namespace ventoria
