#pragma once

// What the program does when started without a command: the calibration assistant's window.
int RunWithoutCommand(int argc, char* argv[]);
