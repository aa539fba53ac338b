#pragma once
// Steps both template windows take: handing a template to the print library (design, preview)
// and putting a template back to its shipped state.
#include <QString>

namespace vt::printing {

class TemplateList;

// Calls the print library's task `kind` for the template with the key (named templateName to the
// seller when the library refuses it) with the main window's head order; tells the user and calls
// nothing when the library is missing.
void runTemplateTask(int kind, const QString& templateId, const QString& templateName, int dpi);

// Asks, then restores the list's current template from its restore copy; nothing without a row.
void restoreCurrentTemplate(const TemplateList& list);

} // namespace vt::printing
