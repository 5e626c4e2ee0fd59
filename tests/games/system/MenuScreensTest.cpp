// The right-click menu, the save, load and yes/no screens and the lookback,
// reached by the player at a click point of the text. Entries are clicked
// where the screen layout puts them: every screen is a grid of cells of the
// menu font (26 x 28 script units by default) centred on the 640 x 480
// script screen, shown at half size. The input is given on the virtual
// clock, each event at the next screen or wait the game stands at, so none
// comes before its screen is up however loaded the machine is.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gametest::contains;
using gametest::FeedStep;
using gametest::GameDir;
using gametest::leftClick;
using gametest::mouseButton;
using gametest::quitRequest;
using gametest::RunOptions;
using gametest::RunResult;

namespace {

std::string marker(const std::string& name) { return " command [" + name + "] is not supported yet!!"; }

const int PITCH_X = 26;
const int PITCH_Y = 28;

struct Point {
    int x, y;
};

// A point well inside the text of the entry that starts at cell (cx, cy)
// of a w x h grid; cx counts half cells as the cursor does.
Point cellPoint(int w, int h, int half_cx, int cy)
{
    int top_x = (640 - w * PITCH_X) / 2;
    int top_y = (480 - h * PITCH_Y) / 2;
    int x = top_x + half_cx * PITCH_X / 2;
    int y = top_y + cy * PITCH_Y;
    return {x / 2 + 5, y / 2 + 6};
}

FeedStep motion(Point p)
{
    FeedStep step;
    step.event = SDL_Event();
    step.event.type = SDL_MOUSEMOTION;
    step.event.motion.type = SDL_MOUSEMOTION;
    step.event.motion.x = static_cast<Uint16>(p.x);
    step.event.motion.y = static_cast<Uint16>(p.y);
    return step;
}

// Points at `p` once the screen is up, then clicks there.
std::vector<FeedStep> choose(Point p) { return {motion(p), leftClick(0, std::string(), p.x, p.y)}; }

FeedStep rightClick() { return mouseButton(SDL_BUTTON_RIGHT, false); }

FeedStep wheel(Uint8 button) { return mouseButton(button, false); }

RunResult run(const GameDir& game, const std::string& script, std::vector<FeedStep> input, int timeout_ms = 60000)
{
    game.script(script);
    RunOptions options;
    options.input = std::move(input);
    options.timeout_ms = timeout_ms;
    return gametest::playAtStops(game, options);
}

// Text lines in Shift_JIS (a line of ASCII letters would be a command).
const std::string A = "\x82\xa0";  // hiragana a
const std::string I = "\x82\xa2";  // hiragana i
const std::string U = "\x82\xa4";  // hiragana u

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// A two-entry menu: every label is four or five bytes, one cell and a half
// or less, so the grid is 3 x 2; the entries sit in rows 0 and 1.
const Point FIRST_ENTRY = cellPoint(3, 2, 0, 0);
const Point SECOND_ENTRY = cellPoint(3, 2, 0, 1);

// The save and load screens with the default item name (six bytes) and
// three slots: an 18 x 5 grid, the title in row 0, slot i in row i + 1.
Point slotPoint(int slot) { return cellPoint(18, 5, 0, slot + 1); }

// The yes/no question about slot 1 is forty bytes long with the default
// item name, for saving and loading alike: a 20 x 3 grid, the yes answer
// at full-width cell (40 / 5 - 2, 2).
const Point YES = cellPoint(20, 3, 2 * (40 / 5 - 2), 2);

}  // namespace

TEST(MenuScreens, RightClickAtAClickPointOpensTheMenuAndSkipRuns)
{
    GameDir game;
    const std::string script =
        "*define\nrmenu \"Skip\",skip,\"Erase\",windowerase\ngame\n*start\ntextspeed 0\nbefore\n" + A + "@\nisskip %1\nmov %2, 1\nend\n";

    std::vector<FeedStep> input = {rightClick()};
    gametest::append(input, choose(FIRST_ENTRY));
    RunResult r = run(game, script, input);
    ASSERT_EQ(r.status, 0) << r.describe();
    // No click answered the click point: the skip passed it.
    EXPECT_EQ(r.number(2), 1);
    EXPECT_EQ(r.number(1), 1);

    // A right click with no menu entry under the pointer closes the menu
    // and the click point still waits.
    RunResult cancelled = run(game, script, {rightClick(), rightClick(),
                                             quitRequest()});
    ASSERT_EQ(cancelled.status, 0) << cancelled.describe();
    EXPECT_EQ(cancelled.number(2), 0) << cancelled.describe();
}

TEST(MenuScreens, WindowEraseFromTheMenuLastsOneClick)
{
    GameDir game;
    struct Case {
        const char* define;  // the menu, if any
        bool through_menu;
    };
    // Without a menu the right button goes straight to the window erase.
    const Case cases[] = {{"rmenu \"Skip\",skip,\"Erase\",windowerase\n", true}, {"", false}};
    for (const Case& c : cases) {
        const std::string script =
            std::string("*define\n") + c.define + "game\n*start\ntextspeed 0\nbefore\n" + A + "@\nmov %2, 1\nend\n";
        std::vector<FeedStep> open = {rightClick()};
        if (c.through_menu) gametest::append(open, choose(SECOND_ENTRY));

        // The first click brings the window back; the click point still waits.
        std::vector<FeedStep> one = open;
        one.push_back(leftClick());
        one.push_back(quitRequest());
        RunResult r = run(game, script, one);
        ASSERT_EQ(r.status, 0) << c.through_menu << r.describe();
        EXPECT_EQ(r.number(2), 0) << c.through_menu;

        std::vector<FeedStep> two = open;
        two.push_back(leftClick());
        two.push_back(leftClick());
        r = run(game, script, two);
        ASSERT_EQ(r.status, 0) << c.through_menu << r.describe();
        EXPECT_EQ(r.number(2), 1) << c.through_menu;
    }
}

TEST(MenuScreens, SaveToASlotFromTheMenuThenLoadItBack)
{
    GameDir game;
    // %4 counts the passes over the line after the saved click point; the
    // load puts it back to what it was when saving.
    const std::string script = "*define\nsavenumber 3\nrmenu \"Save\",save,\"Load\",load\ngame\n*start\n"
                               "textspeed 0\nmov %1, 5\nbefore\n" + A + "@\ninc %4\nhalfway\n" + I + "@\nmov %3, 1\nend\n";

    std::vector<FeedStep> input = {rightClick()};
    gametest::append(input, choose(FIRST_ENTRY));  // Save
    gametest::append(input, choose(slotPoint(1)));
    gametest::append(input, choose(YES));
    input.push_back(leftClick());  // on past the saved click point
    input.push_back(rightClick());
    gametest::append(input, choose(SECOND_ENTRY));  // Load
    gametest::append(input, choose(slotPoint(1)));
    gametest::append(input, choose(YES));
    input.push_back(leftClick());  // the loaded click point
    input.push_back(leftClick());  // the second one, after "halfway"
    RunResult r = run(game, script, input);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(game.exists("save1.dat"));
    EXPECT_FALSE(game.exists("save2.dat"));
    EXPECT_EQ(count(r.err, marker("halfway")), 2) << r.err;
    EXPECT_EQ(r.number(4), 1);
    EXPECT_EQ(r.number(1), 5);
    EXPECT_EQ(r.number(3), 1);
}

TEST(MenuScreens, AnEmptySlotOnTheLoadScreenIsNotTaken)
{
    GameDir game;
    const std::string script = "*define\nsavenumber 3\nrmenu \"Save\",save,\"Load\",load\ngame\n*start\n"
                               "textspeed 0\nbefore\n" + A + "@\nmov %2, 1\nend\n";
    std::vector<FeedStep> input = {rightClick()};
    gametest::append(input, choose(SECOND_ENTRY));
    gametest::append(input, choose(slotPoint(2)));  // empty: nothing
    input.push_back(rightClick());        // leaves the load screen
    input.push_back(leftClick());         // answers the click point
    RunResult r = run(game, script, input);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(2), 1);
}

TEST(MenuScreens, TheWheelWalksBackThroughThePagesRead)
{
    GameDir game;
    // Two finished pages, then the click point on the third.
    const std::string script = "*define\ngame\n*start\ntextspeed 0\n" + A + "\\\n" + I + "\\\nbefore\n" + U + "@\nmov %2, 1\nend\n";
    std::vector<FeedStep> open = {leftClick(), leftClick(),
                                  wheel(SDL_BUTTON_WHEELUP)};

    struct Case {
        std::vector<FeedStep> walk;
        bool closed;
        const char* what;
    };
    const Case cases[] = {
        // Back to the second page; forward again reaches the page being read
        // and closes.
        {{wheel(SDL_BUTTON_WHEELDOWN)}, true, "one back, one forward"},
        // Back to the first page: one step forward only reaches the second.
        {{wheel(SDL_BUTTON_WHEELUP), wheel(SDL_BUTTON_WHEELDOWN)}, false, "two back, one forward"},
        {{wheel(SDL_BUTTON_WHEELUP), wheel(SDL_BUTTON_WHEELDOWN), wheel(SDL_BUTTON_WHEELDOWN)}, true,
         "two back, two forward"},
        // The first page is the oldest: a third step back does nothing.
        {{wheel(SDL_BUTTON_WHEELUP), wheel(SDL_BUTTON_WHEELUP), wheel(SDL_BUTTON_WHEELDOWN)}, false,
         "three back, one forward"},
        // The right button closes from anywhere.
        {{wheel(SDL_BUTTON_WHEELUP), rightClick()}, true, "closed by the right button"},
    };
    for (const Case& c : cases) {
        std::vector<FeedStep> input = open;
        gametest::append(input, c.walk);
        // With the lookback closed this click answers the click point; while
        // it is up, a click in the middle third of the window, between its
        // arrows, gives nothing.
        input.push_back(leftClick(0, std::string(), 160, 120));
        input.push_back(quitRequest());
        RunResult r = run(game, script, input);
        ASSERT_EQ(r.status, 0) << c.what << r.describe();
        EXPECT_EQ(r.number(2), c.closed ? 1 : 0) << c.what;
    }
}

TEST(MenuScreens, YesToTheEndQuestionFromTheMenuEndsTheProgram)
{
    GameDir game;
    const std::string script = "*define\nrmenu \"End\",end\ngame\n*start\ntextspeed 0\nbefore\n" + A +
                               "@\nmov %2, 1\nend\n";
    // The end question is 28 bytes: a 14 x 3 grid, yes at full-width cell
    // (28 / 5 - 2, 2).
    const Point yes = cellPoint(14, 3, 2 * (28 / 5 - 2), 2);
    std::vector<FeedStep> input = {rightClick()};
    gametest::append(input, choose(cellPoint(2, 1, 0, 0)));
    gametest::append(input, choose(yes));
    // Had the game gone on, this click would have answered the click point.
    input.push_back(leftClick());
    RunResult r = run(game, script, input);
    // Ended by the answer, not by the script's own end and not by the time
    // limit.
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.input_left, 1u) << r.describe();
    EXPECT_EQ(r.number(2), 0);
}

namespace {

// The notice of a failed save, seen through the screenshot key: a plain
// background, a slot file that cannot be written (a folder in its place).
const gametest::Rgb BACK = {40, 120, 200};

void prepareFailingSave(const GameDir& game)
{
    gametest::writeClickCursors(game);
    game.write("back.bmp", gametest::bmpBytes(gametest::Image(320, 240, BACK)));
    game.write("save1.dat/keep", "");
}

// White text on the screen: the notice is up. The plain background has none.
int whitePixels(const gametest::Image& shot)
{
    int n = 0;
    for (const gametest::Rgb& p : shot.pixels)
        if (p.r > 240 && p.g > 240 && p.b > 240) n++;
    return n;
}

std::vector<FeedStep> shoot() { return {gametest::keyDown(SDLK_F12), gametest::keyUp(SDLK_F12)}; }

}  // namespace

TEST(SaveNotice, AFailedSavegameIsToldOnScreenUntilAClick)
{
    GameDir game;
    prepareFailingSave(game);
    const std::string script = ";mode320\n*define\ngame\n*start\nbg \"back.bmp\",1\nprint 1\nsavegame 1\n"
                               "after_save\nclick\nmov %1, 1\nend\n";
    std::vector<FeedStep> input = shoot();
    input.push_back(leftClick());  // closes the notice
    gametest::append(input, shoot());
    input.push_back(leftClick());  // the script's own click
    RunResult r = run(game, script, input);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    // Standard error still says what failed.
    EXPECT_TRUE(contains(r.err, "can't open save file save1.dat for writing")) << r.err;

    const std::vector<std::string> shots = gametest::pngFilesIn(game.path() + "/screenshots");
    ASSERT_EQ(shots.size(), 2u) << r.describe();
    EXPECT_GT(whitePixels(gametest::loadPng(shots[0])), 50);
    // Closed: the game's picture as it was.
    gametest::ImageDiff diff =
        gametest::compareImages(gametest::Image(320, 240, gametest::throughRgb565(BACK)), gametest::loadPng(shots[1]));
    EXPECT_TRUE(diff.matches()) << diff.describe();
}

TEST(SaveNotice, AFailedSaveFromTheMenuIsToldThenTheClickPointWaits)
{
    GameDir game;
    prepareFailingSave(game);
    const std::string script = "*define\nsavenumber 3\nrmenu \"Save\",save,\"Load\",load\ngame\n*start\n"
                               "bg \"back.bmp\",1\ntextspeed 0\nbefore\n" + A + "@\nmov %2, 1\nend\n";
    std::vector<FeedStep> input = {rightClick()};
    gametest::append(input, choose(FIRST_ENTRY));  // Save
    gametest::append(input, choose(slotPoint(1)));
    gametest::append(input, choose(YES));
    gametest::append(input, shoot());
    input.push_back(leftClick());  // closes the notice
    input.push_back(quitRequest());
    RunResult r = run(game, script, input);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "notice: saving to slot 1 failed")) << r.describe();
    // Closing the notice did not answer the click point.
    EXPECT_EQ(r.number(2), 0);
    const std::vector<std::string> shots = gametest::pngFilesIn(game.path() + "/screenshots");
    ASSERT_EQ(shots.size(), 1u) << r.describe();
    EXPECT_GT(whitePixels(gametest::loadPng(shots[0])), 50);
}
