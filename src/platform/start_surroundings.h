#pragma once

// What surrounds this start of the program: whether a person may be there who started it.
struct StartSurroundings {
    bool terminal = false;       // standard input or standard error is a terminal
    bool desktopSession = false; // it runs inside a desktop session (a display is set)
};

StartSurroundings startSurroundings();
