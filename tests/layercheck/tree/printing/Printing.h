/*
 * Declares printed(), which waybill/Ship.cpp includes this header to call.
 */
#pragma once
namespace vt::printing {
int printed();
}
