/*
 * Exports TaskKeys, which returns printed() through a declaration of its own.
 */
namespace vt::printing {
int printed();
}

extern "C" __attribute__((visibility("default"))) int TaskKeys() { return vt::printing::printed(); }
