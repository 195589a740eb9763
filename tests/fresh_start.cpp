// The unit tests run several to a process: each test starts as a fresh program does, with the
// floating-point status clear, so that flags one test's work raised (or a program it ran) are
// never taken for a fault of the next.
#include <gtest/gtest.h>

#include <cfenv>

namespace fresh_start {
namespace {

class ClearStatusAtEachStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { std::feclearexcept(FE_ALL_EXCEPT); }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearStatusAtEachStart);
    return true;
}();

}  // namespace
}  // namespace fresh_start
