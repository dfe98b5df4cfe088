// Preloaded into the program by the process tests: the database engine then fails to
// initialise, as it would without memory, so the main window cannot be built.
#include <sqlite3.h>

extern "C" int sqlite3_initialize(void) {
    return SQLITE_NOMEM;
}
