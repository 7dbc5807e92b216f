#include "AppEntry.h"

// The one entry of the app module, found by name by the program's main.
extern "C" __attribute__((visibility("default"))) int kelvrin_run_app(int argc, char *argv[])
{
    return AppEntry::run(argc, argv);
}
