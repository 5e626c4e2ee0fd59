#include "platform/FolderBoundary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BoundaryCase {
    std::string name;
    bool readable;
    bool writable;
};

// "表" in Shift_JIS ends in 0x5C, the byte of '\': it is no separator.
const std::string kHyou = "\x95\x5C";

class FolderBoundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(FolderBoundary, NamesStayInsideTheirFolder)
{
    const BoundaryCase& c = GetParam();
    EXPECT_EQ(platform::staysInsideFolder(c.name.c_str(), platform::NameUse::Reading), c.readable) << c.name;
    EXPECT_EQ(platform::staysInsideFolder(c.name.c_str(), platform::NameUse::Writing), c.writable) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FolderBoundary,
    testing::Values(BoundaryCase{"bg.bmp", true, true}, BoundaryCase{"cg\\bg.bmp", true, true},
                    BoundaryCase{"cg/bg.bmp", true, true}, BoundaryCase{".\\shot.bmp", true, true},
                    BoundaryCase{"cg\\..\\bg.bmp", true, false}, BoundaryCase{"a\\b\\..\\..\\c", true, false},
                    BoundaryCase{"..\\secret.bmp", false, false},
                    BoundaryCase{"..\\outside\\victim.bmp", false, false},
                    BoundaryCase{"cg\\..\\..\\x.bmp", false, false},
                    BoundaryCase{"..\\..\\..\\..\\..\\etc\\passwd", false, false},
                    BoundaryCase{"cg/../../x.bmp", false, false}, BoundaryCase{"\\tmp\\x.bmp", false, false},
                    BoundaryCase{"/etc/passwd", false, false}, BoundaryCase{"C:\\x.bmp", false, false},
                    BoundaryCase{"c:x.bmp", false, false}, BoundaryCase{"..", false, false},
                    BoundaryCase{"...\\x.bmp", true, true}, BoundaryCase{"..x.bmp", true, true},
                    // The trail byte 0x5C does not start a ".." component.
                    BoundaryCase{kHyou + "..\\x.bmp", true, true},
                    BoundaryCase{"a\\" + kHyou + "\\..\\..\\x", true, false},
                    BoundaryCase{"a\\" + kHyou + "\\..\\..\\..\\x", false, false},
                    // A '/' after a lead byte still separates, as on the host.
                    BoundaryCase{"\x95/..\\x", true, false}, BoundaryCase{"\x95/..\\..\\x", false, false},
                    // A lead byte at the very end has no second byte.
                    BoundaryCase{"a\\\x95", true, true}, BoundaryCase{"", true, true}));

}  // namespace
