#pragma once
// Tracking pages of an order's parcel: the tracking code of a carrier, the tracking search
// address (built from a validated number and code only) and the hosts, which are settings of
// vsxut.dba [track] (search, site, platform) with shipped values.
#include <QString>

namespace vt::waybill {

struct TrackHosts {
    QString search;   // search engine with a parcel-tracking result
    QString site;     // parcel-tracking site, the courier-site window's home
    QString platform; // the platform's logistics host (waybillsQuery.htm)
};
TrackHosts trackHosts(const QString& programFolder);

// The tracking code by the template's gname (安能 ANE66, 邮政 POST, ...), else its code.
QString trackingCode(const QString& gname, const QString& code);
// "https://" + host + "/s?q=" + number + "&cpcode=" + code. The number is the first of the
// order's numbers when it is a waybill number, else empty; the code only when it is made of
// letters, digits, "_" and "-", else empty.
QString trackingAddress(const QString& searchHost, const QString& numbers, const QString& code);
// "http://" + site + "/"
QString trackingHome(const QString& siteHost);
// "https://" + platform host + "/waybillsQuery.htm"
QString waybillQueryAddress(const QString& platformHost);
// Whether the tracking page opens in the program's browser (major version 11 and later).
bool trackInProgram(int browserMajorVersion);
// Whether the shop may open the platform's waybill query page (ver 1, or type TB or TM).
bool platformWaybillShop(int ver, const QString& type);

} // namespace vt::waybill
