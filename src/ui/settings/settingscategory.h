#pragma once

#include <QWidget>

// A category view of the settings dialog. The dialog creates one when its tab is shown and
// deletes it when another tab is shown or the dialog closes; before that it asks the
// category to write edits that still wait for their pause.
class SettingsCategory : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void flushEdits() {}
};
