#pragma once
// Sends a rendered document to a printer queue as one PDF job at the pages' own paper size.
#include "platform/report/DisplayList.h"
#include "platform/report/Painter.h"
#include <QString>

#include <functional>

namespace vt::os { class PrinterQueue; }

namespace vt::report {

// The title every job of ours carries in the queue.
inline const QString kJobTitle = QStringLiteral("Vantrel");

// Renders the document for printing (objects not printable left out) into a temporary PDF and
// submits it; *jobId gets the queue's job id. False with *error set when it could not be sent, or
// when the printer is paused: nothing is sent to a printer that would hold it. With `ready`, the
// PDF once written waits for it before the hand-over, and a false from it sends nothing (error
// left as it is).
bool sendToQueue(vt::os::PrinterQueue& queue, const QString& printer, const RenderedDocument& doc,
                 const PaintOptions& options, int* jobId, QString* error, const std::function<bool()>& ready = {});

} // namespace vt::report
