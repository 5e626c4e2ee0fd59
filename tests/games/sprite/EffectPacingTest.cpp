// Effects are shown at about 60 frames a second: between two frames the
// engine sleeps instead of drawing the next one at once, so an effect takes
// its time without keeping a processor core busy.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

using gametest::GameDir;
using gametest::RunResult;

TEST(EffectPacing, ACrossFadeTakesItsTimeWithoutKeepingACoreBusy)
{
    GameDir game;
    game.script(";mode320\n*define\ngame\n*start\nbg \"#ff0000\",1\nbg \"#0000ff\",10,3000\nend\n");
    RunResult r = gametest::runGame(game);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_GE(r.wall_ms, 3000);
    // Drawn as fast as it can be, the fade takes all of a core for its
    // duration; paced, a small part.
    EXPECT_LT(r.cpu_ms, r.wall_ms / 2) << "cpu " << r.cpu_ms << " ms of " << r.wall_ms << " ms";
}
