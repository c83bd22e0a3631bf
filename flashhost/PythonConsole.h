#pragma once
// The script's console: sys.stdout and sys.stderr of the embedded
// interpreter (and sys.__stdout__ and sys.__stderr__, so that a script that
// restores them keeps them), and their `buffer` for bytes, write through the
// host's console in whole lines
// (ConsoleLines.h), under output_mutex like the host's own lines, so that
// neither ever cuts a line of the other. Text is encoded as the host's texts
// are (PythonText.h): bytes that reached the script as surrogate escapes are
// written unchanged. The callers hold the interpreter's lock.
#include <string>

// Installs both streams; false with the Python error's text in `failure`.
bool InstallPythonConsole(std::string& failure);

// Ends the unfinished line of every thread on both streams.
void EndPythonConsoleLines();
