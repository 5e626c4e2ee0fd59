// Linked into every test program: a test that ends its process (an engine
// run in-process reaching exit(0), say) would otherwise end the program with
// status 0 and pass without running the rest of its checks. Forked children
// (the game harness, death tests) are left alone: they exit on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

pid_t test_process = 0;

void failOnEarlyExit()
{
    if (getpid() != test_process) return;
    const testing::TestInfo* running = testing::UnitTest::GetInstance()->current_test_info();
    if (!running) return;
    std::fprintf(stderr, "\n%s.%s ended the test process before it finished\n", running->test_suite_name(),
                 running->name());
    std::fflush(stderr);
    _exit(1);
}

// The test registry is made first, so that it is still alive when the
// handler runs at exit.
const int registered = (testing::UnitTest::GetInstance(), test_process = getpid(), std::atexit(failOnEarlyExit));

}  // namespace
