// What the lint walk knows of each command beyond its name: which
// arguments name a label or a file, and where in the script it may stand.
// Command names themselves come from the real command tables.
#pragma once

namespace lint {

// One letter per argument.
enum ArgumentKind : char {
    ANY = '-',         // read and passed
    LABEL = 'L',       // a jump, call or hook target: `*name`
    PICTURE = 'P',     // a picture file named as it stands
    IMAGE = 'T',       // a tagged image string (`:a;file`, `:c/2,100,0;file`)
    BACKGROUND = 'B',  // `white`, `black`, a `#rrggbb` colour or a tagged image string
    SOUND = 'S',       // a sound or music file; `*n` names a CD track
};

struct CommandArguments {
    const char* name;
    // Kinds of the first arguments, then of every further one in turn.
    const char* fixed;
    const char* repeated;
    // The list may go on over lines (after a comma, or before one).
    bool continues_on_next_line;

    ArgumentKind kindAt(int index) const;
};

// The row of `name` (lower case, no leading `_`), or null: all its
// arguments are ANY.
const CommandArguments* findArguments(const char* name);

// Commands that stop with "<name>: not in the define section" outside it.
bool isDefineOnly(const char* name);
// Commands that wait for the player or use the text page ring and save
// point that `game` sets up, so that they cannot run in the define section.
bool isGameOnly(const char* name);
// Commands after which the next line is reached only by a jump.
bool endsFlow(const char* name);

}  // namespace lint
