#pragma once
// Addresses and accounts of the waybill services, read from [relay], [gateway], [eorder] and
// [cloudprint] of vsxut.dba; a missing or blank key gives the shipped value. The e-order AppKey
// is a secret: it goes into signatures only, never into a log, a message or a caption.
#include <QByteArray>
#include <QString>

namespace vt::ewaybill {

struct ServiceSettings {
    QString relayHost;      // scheme and host, no trailing "/"
    QString gatewayHost;
    QString eorderHost;
    QString cloudPrintHost; // host only, for the standard template address
    QString areaHost;       // the carrier's area service
    QByteArray eorderAppKey;
    QString eorderBusinessId;

    QString gatewayUrl() const; // gatewayHost + "/gateway/link.do"
    QString eorderUrl() const;  // eorderHost + "/api/Eorderservice"
};

ServiceSettings serviceSettings(const QString& programFolder);

} // namespace vt::ewaybill
