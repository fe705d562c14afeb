#pragma once

#include "settings/settingscategory.h"

#include <QColor>
#include <QList>
#include <QPair>

class AppContext;
class DenseCheckboxListTile;
class DropdownFormField;
class QCheckBox;
class QLabel;
class TitledBorderContainer;

// The Interfaces & Notifications category: dark mode and the accent colour, the drag-and-drop
// confirmation, the job types the transfers table shows, the five notification and
// confirmation dialogs and the terminal's rclone help. Every control writes at once.
class Interface : public SettingsCategory {
    Q_OBJECT
public:
    explicit Interface(AppContext& context, QWidget* parent = nullptr);

    // The seven accent colours: a fixed English label and the colour.
    static const QList<QPair<QString, quint32>>& themeColors();
    // The label shown for a stored colour: the first entry of that value, else "Blue".
    static QString themeColorLabel(quint32 value);

    DropdownFormField* themeColorField() const { return m_themeColor; }

private:
    void retranslateUi();
    void refresh();

    AppContext& m_context;
    DenseCheckboxListTile* m_darkMode;
    QLabel* m_themeColorTitle;
    DropdownFormField* m_themeColor;
    DenseCheckboxListTile* m_confirmDragAndDrop;
    TitledBorderContainer* m_jobTypes;
    QCheckBox* m_download;
    QCheckBox* m_upload;
    QCheckBox* m_sync;
    TitledBorderContainer* m_notifications;
    DenseCheckboxListTile* m_showJobStateLog;
    DenseCheckboxListTile* m_showComparisonCompleted;
    DenseCheckboxListTile* m_confirmDeleteFilesCompare;
    DenseCheckboxListTile* m_showSyncCompletion;
    DenseCheckboxListTile* m_showNetworkErrorDialog;
    DenseCheckboxListTile* m_showRcloneHelp;
};
