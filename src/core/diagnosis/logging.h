#pragma once
// Diagnostics of the network diagnosis, switched with QT_LOGGING_RULES
// (for example "quenzal.diagnosis.debug=true"): each check's row as it is
// decided.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDiagnosis)
