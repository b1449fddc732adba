// The console's windows as the process entry makes them, in one place for the process,
// the screenshot tool, the benchmarks and the tests.
#pragma once

class TMainForm;

// Creates the main window (its constructor in its fixed order, then FormCreate), sets
// MainForm, creates the journal window beside it (hidden; it is freed with the main
// window) and shows the main window. Throws what the construction throws (a button
// picture that cannot be read). The caller owns the main window.
TMainForm* createConsole();
