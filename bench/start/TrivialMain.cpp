// The start benchmark's baseline: a program that does nothing, yet links the whole game (the
// call below is never taken, so the linker keeps every library sinkhole has) and so pays the
// same loading and relocation.
#include "app/AppRun.h"

int main(int argc, char**) { return argc > 1000 ? sinkhole_app::Run({}) : 0; }
