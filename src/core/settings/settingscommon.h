#pragma once

#include "connections/rcloneloglevel.h"

#include <QString>

#include <optional>

class SettingsController;
struct SettingsState;

// The launch values of the embedded rclone as last applied, each absent until captured. The
// names are those of the SettingsState fields they mirror.
struct RcloneBaseline {
    std::optional<QString> localRcloneLocation;
    std::optional<QString> localRcloneConfigLocation;
    std::optional<QString> defaultDownloadFolder;
    std::optional<QString> defaultUploadFolder;
    std::optional<QString> rcloneGlobalFlags;
    std::optional<QString> rcloneConfigPassword;
    std::optional<bool> rcloneLogEnabled;
    std::optional<QString> rcloneLogFolder;
    std::optional<QString> rcloneLogFileName;
    std::optional<RcloneLogLevel> rcloneLogLevel;

    bool operator==(const RcloneBaseline&) const = default;
};

// The process-wide record of whether the embedded rclone runs with the settings the user
// sees: the baseline of the ten tracked values and the pending-restart flag. It outlives the
// settings dialog, so a pending restart is still shown when the dialog opens again. While
// the flag is true a baseline is held.
class SettingsCommon {
public:
    explicit SettingsCommon(SettingsController& settings);

    bool rcloneRestartPending() const { return m_rcloneRestartPending; }
    const RcloneBaseline& rcloneBaseline() const { return m_rcloneBaseline; }
    bool hasBaseline() const { return m_rcloneBaseline != RcloneBaseline{}; }

    // Copies the ten values from `state` and clears the pending flag.
    void captureBaseline(const SettingsState& state);
    // Forgets the baseline and clears the pending flag; the next look captures again.
    void clearBaseline();
    // True when any tracked value of `state` differs from the baseline.
    bool checkSettingsChanged(const SettingsState& state) const;
    // Recomputes the pending flag from `state` and returns it.
    bool updateRestartPending(const SettingsState& state);
    // Writes every baseline value back through the settings controller.
    void restoreSettingsForRclone();

private:
    SettingsController& m_settings;
    bool m_rcloneRestartPending = false;
    RcloneBaseline m_rcloneBaseline;
};
