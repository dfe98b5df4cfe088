// Start-up: the application object, the main window, the event loop.
#pragma once

// Runs the program and returns its exit code.
int Project1(int& argc, char** argv);
