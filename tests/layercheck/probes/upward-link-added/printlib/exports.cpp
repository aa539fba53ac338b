/*
 * Exports TaskKeys, which returns shipped(), so linking needs waybill's definition.
 */
namespace vt::waybill {
int shipped();
}

extern "C" __attribute__((visibility("default"))) int TaskKeys() { return vt::waybill::shipped(); }
