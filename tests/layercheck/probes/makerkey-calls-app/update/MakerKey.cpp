/*
 * makerKey() returns started(), which is declared here without a header.
 */
namespace vt::app {
int started();
int makerKey() { return started(); }
}
