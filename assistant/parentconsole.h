#pragma once

// The assistant is a GUI program on Windows, so a command typed in a console would print
// nowhere: this joins the console it was started from, for find, log and help. Elsewhere, and
// when there is no such console, it does nothing.
void UseParentConsole();
