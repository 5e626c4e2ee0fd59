// The program's entry point.
#include "engine/CommandLine.h"
#include "engine/MorvaneLabel.h"

int main(int argc, char** argv)
{
    printBanner();
    // Lives for the whole run: every way out of the program is exit().
    MorvaneLabel engine;
    readCommandLine(engine, argc, argv);
    runEngine(engine);
}
