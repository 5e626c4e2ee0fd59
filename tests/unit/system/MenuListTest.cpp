// The right-click menu list as resetmenu and insertmenu leave it.
#include "engine/MorvaneLabel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs one command of the engine on an argument line.
void run(MorvaneLabel& engine, int (MorvaneLabel::*command)(), std::string arguments)
{
    arguments += "\n";
    engine.script_handler.pushCurrent(&arguments[0]);
    (engine.*command)();
    engine.script_handler.popCurrent();
}

std::vector<std::pair<std::string, int>> entries(const MorvaneLabel& engine)
{
    std::vector<std::pair<std::string, int>> out;
    for (const ScriptParser::RMenuLink* l = engine.rmenu_list.next; l; l = l->next)
        out.emplace_back(l->label, l->system_call_no);
    return out;
}

}  // namespace

TEST(MenuList, ResetThenInsertAtTheEndOrBeforeAPosition)
{
    MorvaneLabel engine;
    run(engine, &MorvaneLabel::rmenuCommand, "\"Save\", save, \"Load\", load");
    ASSERT_EQ(entries(engine).size(), 2u);

    run(engine, &MorvaneLabel::resetmenuCommand, "");
    EXPECT_TRUE(entries(engine).empty());
    EXPECT_EQ(engine.rmenu_count, 0);

    run(engine, &MorvaneLabel::insertmenuCommand, "\"Skip\", skip");            // the end of an empty list
    run(engine, &MorvaneLabel::insertmenuCommand, "\"End\", end");              // the end
    run(engine, &MorvaneLabel::insertmenuCommand, "\"Save\", save, 1");         // first
    run(engine, &MorvaneLabel::insertmenuCommand, "\"Load\", load, 3");         // before End
    run(engine, &MorvaneLabel::insertmenuCommand, "\"Long entry\", lookback, 99");  // past the end
    const std::vector<std::pair<std::string, int>> expected = {
        {"Save", ScriptParser::SYSTEM_SAVE}, {"Skip", ScriptParser::SYSTEM_SKIP},
        {"Load", ScriptParser::SYSTEM_LOAD}, {"End", ScriptParser::SYSTEM_END},
        {"Long entry", ScriptParser::SYSTEM_LOOKBACK}};
    EXPECT_EQ(entries(engine), expected);
    EXPECT_EQ(engine.rmenu_count, 5);
    EXPECT_EQ(engine.rmenu_width, 6);  // "Long entry": ten bytes, five cells and one

    // rmenu after insertmenu starts a list of its own.
    run(engine, &MorvaneLabel::insertmenuCommand, "\"Auto\", automode");
    EXPECT_EQ(entries(engine).back().first, "Auto");
    run(engine, &MorvaneLabel::rmenuCommand, "\"Reset\", reset");
    EXPECT_EQ(entries(engine).size(), 1u);
}
