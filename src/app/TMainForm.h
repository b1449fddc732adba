#pragma once
int ostrakMain(int argc, char** argv);
