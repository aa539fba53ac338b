#pragma once
// The library's own waybill number fetch (the current row of the module's order query).

namespace vt::printlib {

class ReportModule;

// 0 no number (a message was shown, except for an e-order reply without one and a wait the
// seller stopped), 1 number obtained and stored (the print marks follow the printed page), 6 a
// refunded order without contents (nothing sent), 7 an order another machine asks for or has
// numbered meanwhile (nothing sent, nothing printed here; m.passedOverText says so). The request
// is posted by a worker thread while the library's windows keep turning; a stopped wait leaves it
// running, and a number it brings is written on its order, which is then never asked again.
// Machines sharing the order file mark the order they ask for (store/NumberClaims), so no two
// ask for the same order.
constexpr int kPassedOver = 7;
int fetchWaybillNumber(ReportModule& m);

} // namespace vt::printlib
