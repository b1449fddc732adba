/*
 * Hands the program's arguments to ostrakMain and returns its exit code.
 */
#include "TMainForm.h"

int main(int argc, char** argv) { return ostrakMain(argc, argv); }
