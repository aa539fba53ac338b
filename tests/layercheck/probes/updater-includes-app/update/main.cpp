/*
 * Returns 0 at once; the include is its one tie to app.
 */
#include "app/TForm1.h"

int main() { return 0; }
