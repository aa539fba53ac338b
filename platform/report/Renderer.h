#pragma once
// Turns a template and its data into a display list: page objects on every page, bands in flow
// with page overflow, [expressions] expanded, barcodes encoded, pictures loaded.
#include "platform/report/DisplayList.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportTemplate.h"

namespace vt::report {

// Data bands walk every row of their data set, except the report-level data set, of which only the
// current row is printed: the caller positions that row for each document.
RenderedDocument render(const ReportTemplate& tpl, ReportContext& ctx);

// The display item of an object placed at (ox, oy): its frame, font, layout and kind, without
// its content (text, picture, barcode), which the caller fills.
DisplayItem itemFrame(const ReportObject& o, double ox, double oy);

} // namespace vt::report
