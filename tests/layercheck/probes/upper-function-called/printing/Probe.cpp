/*
 * Calls shipped() through a declaration of its own, without a header.
 */
namespace vt::waybill {
int shipped();
}

int probe() { return vt::waybill::shipped(); }
