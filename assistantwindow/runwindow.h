#pragma once

// The assistant without a subcommand: its window, until the technician closes it. Needs a
// QApplication.
int RunAssistantWindow();
