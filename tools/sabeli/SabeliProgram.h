#pragma once
// The desktop program's window, built only with widgets.

// Runs the main window until the program ends; its exit code.
int runWindow(int argc, char **argv);
