// objlister's own main, compiled as the function objlister_main so that the
// fuzz target can run the whole program, option scan, load and dump, in
// its process.
#define main objlister_main
#include "main.cpp"
