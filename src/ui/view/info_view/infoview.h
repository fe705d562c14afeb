#pragma once

#include <QWidget>

#include <functional>

// The information panel under the explorer panels: transfers, terminal, call log and news.
class InfoView : public QWidget {
    Q_OBJECT
public:
    explicit InfoView(QWidget* parent = nullptr);

    // Opens a source and a destination "remote:path" in the explorer panels.
    void setOpenRemotes(std::function<void(const QString& source, const QString& destination)> openRemotes);
    void setMaximized(bool maximized);
    bool isMaximized() const { return m_isMaximized; }
    void setOnToggleMaximized(std::function<void()> onToggleMaximized);

private:
    std::function<void(const QString&, const QString&)> m_openRemotes;
    std::function<void()> m_onToggleMaximized;
    bool m_isMaximized = false;
};
