// Failure texts that both command-file programs share.
#pragma once

// A command that needs an object file ran before one was loaded.
constexpr char kNoSymbolFileLoaded[] = "No symbol table is loaded.  Use the \"symbol-file\" command.";
