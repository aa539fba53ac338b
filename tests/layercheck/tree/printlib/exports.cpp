// Exports TaskKeys under its plain C name, calling no other folder.
extern "C" __attribute__((visibility("default"))) int TaskKeys() { return 0; }
