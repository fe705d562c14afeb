#pragma once

#include <QWidget>

// The information panel's terminal tab: a shell with rclone on its path.
class InfoViewShellTab : public QWidget {
    Q_OBJECT
public:
    explicit InfoViewShellTab(QWidget* parent = nullptr);
};
