/*
 * Keeps a copy of ten rclone settings as a baseline, tells whether the present settings differ
 * from it, and can write it back through the controller. A capture starts the cycle, comparisons
 * then set or clear the restart flag, and a new capture or a clear ends it. A setting added to the
 * baseline must be handled in the capture, the comparison and the restore alike, or its changes go
 * unnoticed or are not undone.
 */
#include "settings/settingscommon.h"

#include "settings/settingscontroller.h"
#include "settings/settingsstate.h"

SettingsCommon::SettingsCommon(SettingsController& settings)
    : m_settings(settings)
{
}

void SettingsCommon::captureBaseline(const SettingsState& state)
{
    m_rcloneBaseline.localRcloneLocation = state.localRcloneLocation;
    m_rcloneBaseline.localRcloneConfigLocation = state.localRcloneConfigLocation;
    m_rcloneBaseline.defaultDownloadFolder = state.defaultDownloadFolder;
    m_rcloneBaseline.defaultUploadFolder = state.defaultUploadFolder;
    m_rcloneBaseline.rcloneGlobalFlags = state.rcloneGlobalFlags;
    m_rcloneBaseline.rcloneConfigPassword = state.rcloneConfigPassword;
    m_rcloneBaseline.rcloneLogEnabled = state.rcloneLogEnabled;
    m_rcloneBaseline.rcloneLogFolder = state.rcloneLogFolder;
    m_rcloneBaseline.rcloneLogFileName = state.rcloneLogFileName;
    m_rcloneBaseline.rcloneLogLevel = state.rcloneLogLevel;
    // The state passed in is the baseline from here on, so a restart flagged against the old one
    // no longer applies.
    m_rcloneRestartPending = false;
}

void SettingsCommon::clearBaseline()
{
    m_rcloneBaseline = RcloneBaseline{};
    m_rcloneRestartPending = false;
}

// Compares even when no baseline was taken, which is why updateRestartPending asks hasBaseline
// first. One difference is enough: if only the log level was edited, nine comparisons find
// equality and the tenth gives true.
bool SettingsCommon::checkSettingsChanged(const SettingsState& state) const
{
    const RcloneBaseline& b = m_rcloneBaseline;
    return b.localRcloneLocation != state.localRcloneLocation
           || b.localRcloneConfigLocation != state.localRcloneConfigLocation
           || b.defaultDownloadFolder != state.defaultDownloadFolder
           || b.defaultUploadFolder != state.defaultUploadFolder || b.rcloneGlobalFlags != state.rcloneGlobalFlags
           || b.rcloneConfigPassword != state.rcloneConfigPassword || b.rcloneLogEnabled != state.rcloneLogEnabled
           || b.rcloneLogFolder != state.rcloneLogFolder || b.rcloneLogFileName != state.rcloneLogFileName
           || b.rcloneLogLevel != state.rcloneLogLevel;
}

bool SettingsCommon::updateRestartPending(const SettingsState& state)
{
    // Worked out anew on each call, so undoing an edit clears the flag: a folder changed from A to
    // B sets it, and going back to A resets it.
    m_rcloneRestartPending = hasBaseline() && checkSettingsChanged(state);
    return m_rcloneRestartPending;
}

// Fields without a baseline value are skipped and keep their present setting. This method does not
// itself reset the restart flag.
void SettingsCommon::restoreSettingsForRclone()
{
    // A copy: each update below may change the baseline's owner's view of the state.
    const RcloneBaseline b = m_rcloneBaseline;
    if (b.localRcloneLocation)
        m_settings.updateLocalRcloneLocation(*b.localRcloneLocation);
    if (b.localRcloneConfigLocation)
        m_settings.updateLocalRcloneConfigLocation(*b.localRcloneConfigLocation);
    if (b.defaultDownloadFolder)
        m_settings.updateDefaultDownloadFolder(*b.defaultDownloadFolder);
    if (b.defaultUploadFolder)
        m_settings.updateDefaultUploadFolder(*b.defaultUploadFolder);
    if (b.rcloneGlobalFlags)
        m_settings.updateRcloneGlobalFlags(*b.rcloneGlobalFlags);
    if (b.rcloneConfigPassword)
        m_settings.updateRcloneConfigPassword(*b.rcloneConfigPassword);
    // Tests whether a value is held, not whether logging was on, so a baseline of false is written
    // back too.
    if (b.rcloneLogEnabled)
        m_settings.updateRcloneLogEnabled(*b.rcloneLogEnabled);
    if (b.rcloneLogFolder)
        m_settings.updateRcloneLogFolder(*b.rcloneLogFolder);
    if (b.rcloneLogFileName)
        m_settings.updateRcloneLogFileName(*b.rcloneLogFileName);
    if (b.rcloneLogLevel)
        m_settings.updateRcloneLogLevel(*b.rcloneLogLevel);
}
