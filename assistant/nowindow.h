#pragma once

// What the program does when started without a command: for now, the usage text.
int RunWithoutCommand(int argc, char* argv[]);
