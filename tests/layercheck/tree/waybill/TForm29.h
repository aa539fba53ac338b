/*
 * Declares shipped(), defined in waybill/Ship.cpp and called by app's started().
 */
#pragma once
namespace vt::waybill {
int shipped();
}
