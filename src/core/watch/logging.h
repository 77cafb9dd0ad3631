#pragma once
// Diagnostics of the watch, switched with QT_LOGGING_RULES (for example
// "quenzal.watch.debug=true" traces every event and direct query). Debug
// messages carry no behaviour; warnings say what failed.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWatch)
