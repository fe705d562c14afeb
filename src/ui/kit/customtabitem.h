#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

// A tab chip of a tab row. The selected tab and its neighbours curve into each other; a
// negative width draws nothing and takes no space.
class CustomTabItem : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        int index = 0;
        int selectedIndex = 0;
        bool isSelected = false;
        bool closable = false;
        std::function<void()> onTap;
        std::function<void()> onClose;
        int width = 150;
        QIcon icon;
        bool showLabel = true;
    };

    explicit CustomTabItem(Options options, QWidget* parent = nullptr);

    const Options& options() const { return m_options; }
    // Corner and separator rules, also read by tests.
    bool roundsBottomLeft() const { return m_options.index == m_options.selectedIndex + 1; }
    bool roundsBottomRight() const { return m_options.selectedIndex == m_options.index + 1; }
    bool showsSeparator() const
    {
        return m_options.index != 0 && m_options.index != m_options.selectedIndex &&
               m_options.index != m_options.selectedIndex + 1;
    }
    QRect closeButtonRect() const;

    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Options m_options;
};
