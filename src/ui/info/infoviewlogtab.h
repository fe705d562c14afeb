#pragma once

#include "info/infoviewtabframe.h"

class AppContext;
class APICallLogNotifier;
class ApiCallLogModel;
class QLabel;
class QStackedLayout;
class QTableView;

// The Log tab of the information panel: the call log of the window process as a table in
// its box, or "No logs" while it is empty.
class InfoViewLogTab : public InfoViewTabFrame {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "Log";

    explicit InfoViewLogTab(AppContext& context, QWidget* parent = nullptr);

    ApiCallLogModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

private:
    InfoViewLogTab(AppContext& context, QWidget* content, QWidget* parent);
    void refresh();
    void rebuildTable();

    APICallLogNotifier& m_callLog;
    QWidget* m_content;
    QStackedLayout* m_stack;
    QLabel* m_empty;
    QTableView* m_table = nullptr;
    ApiCallLogModel* m_model;
};
