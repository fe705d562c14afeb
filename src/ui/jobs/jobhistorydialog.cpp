#include "jobs/jobhistorydialog.h"

#include "kit/dlgutil.h"

namespace JobHistoryDlg {

void show(AppContext&, QWidget* over, QList<Job>, int)
{
    showFeatureComingSoonDialog(over);
}

} // namespace JobHistoryDlg
