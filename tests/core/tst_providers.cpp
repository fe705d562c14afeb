/*
 * Checks that a state notifier signals a change only when the new value differs from the one it
 * holds. The alert notifier reports through the same base signal, so one spy counts both showing
 * and clearing.
 */
#include "jobs/alertnotifier.h"
#include "util/statenotifier.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

class TestProviders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void equalValuePublishesNothing()
    {
        StateNotifier<int> notifier(1);
        QSignalSpy spy(&notifier, &StateNotifierBase::changed);
        notifier.setState(1);
        QCOMPARE(spy.size(), 0);
        notifier.setState(2);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(notifier.state(), 2);
    }

    void globalAlertShowsAndClears()
    {
        AlertNotifier alert;
        QCOMPARE(alert.state(), AlertState{});
        QSignalSpy spy(&alert, &StateNotifierBase::changed);
        alert.showAlert(QStringLiteral("Bisync failed"));
        QCOMPARE(alert.state().message, QStringLiteral("Bisync failed"));
        QVERIFY(alert.state().visible);
        // The same message while it is still shown leaves the state equal, so the count stays at
        // 1.
        alert.showAlert(QStringLiteral("Bisync failed"));
        QCOMPARE(spy.size(), 1);
        alert.clearAlert();
        QCOMPARE(alert.state(), AlertState{});
        // One signal for showing, one for clearing.
        QCOMPARE(spy.size(), 2);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"
