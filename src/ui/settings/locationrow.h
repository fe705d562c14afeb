#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// Opens a picker over `parent`: a folder picker (`folder` true) or a file picker, in
// `startFolder`. The chosen path, or an empty text when cancelled.
using PathPicker = std::function<QCoro::Task<QString>(QWidget* parent, bool folder, QString startFolder)>;

// A labelled path field with a Browse button beside it and the description under it. Typed
// text is reported 500 ms after the last keystroke (or, for rows whose every report does real
// work, only on Enter or when the field loses focus); a path chosen with Browse is reported
// once, at once. At most one picker of any row is open at a time.
class LocationRow : public QWidget {
    Q_OBJECT
public:
    enum class Report { afterPause, onEditingFinished };

    // `selectFolder`: none = no Browse button, false = Browse picks a file, true = a folder.
    LocationRow(const QString& initialValue, std::optional<bool> selectFolder, PathPicker picker,
                std::function<void(const QString&)> onChanged, Report report = Report::afterPause,
                QWidget* parent = nullptr);

    // The label is shown with ":" appended.
    void setTexts(const QString& label, const QString& description, const QString& browseTooltip);
    // Shows a stored value, unless the user is editing the field (`force`: even then).
    void setValue(const QString& value, bool force = false);
    // Disables the field and the Browse button.
    void setRowEnabled(bool enabled);
    bool rowEnabled() const { return m_enabled; }
    // Reports a waiting edit at once.
    void flush();
    // The Browse action (what the button does).
    QCoro::Task<void> browse();

    QLineEdit* field() const { return m_field; }
    QToolButton* browseButton() const { return m_browse; }
    QLabel* label() const { return m_label; }

    // True while a picker of any location row is open.
    static bool pickerOpen() { return s_pickerOpen; }
    // The desktop's file and folder dialogs.
    static PathPicker desktopPicker();

private:
    void report(const QString& text);

    QLabel* m_label;
    QLineEdit* m_field;
    QToolButton* m_browse = nullptr;
    QLabel* m_description;
    QTimer* m_debounceTimer;
    std::optional<bool> m_selectFolder;
    PathPicker m_picker;
    std::function<void(const QString&)> m_onChanged;
    Report m_report;
    QString m_lastReported;
    bool m_enabled = true;

    static bool s_pickerOpen;
};
