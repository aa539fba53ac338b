/*
 * makerKey() returns a constant, so it needs nothing else from app.
 */
namespace vt::app {
int makerKey() { return 1; }
}
