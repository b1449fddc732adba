// The console's windows as the process entry makes them, in one place for the process,
// the screenshot tool, the benchmarks and the tests.
#pragma once

class TMainForm;

// Creates the main window (its constructor in its fixed order, then FormCreate), sets
// MainForm, creates the journal window beside it (hidden; it is freed with the main
// window), shows the main window and then opens the link (FormShow). Throws what the
// construction throws (a button picture that cannot be read). The caller owns the main
// window.
TMainForm* createConsole();

// What the process sets on its application object before the windows exist: numbers
// with a decimal point whatever the desktop's locale, the application's name, font and
// icon, the caption of boxes asked for without one, and Qt's own dialogs and menus in
// Russian. The windows' titles stay exactly their captions: no application display name
// is set (the desktop would append it to every title). Returns whether Qt's Russian
// translations were found and installed. Safe to call more than once.
bool setUpApplication();
