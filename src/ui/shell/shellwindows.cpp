/*
 * Settles whether there is a tray, how the process ends and how a secondary window starts; a value
 * or handler set beforehand goes before the desktop's answer and exitApp.
 */
#include "shell/shellwindows.h"

#include "connections/commserver.h"
#include "connections/windowprocess.h"
#include "context/corecontext.h"
#include "shell/windowhelpers.h"
#include "util/global.h"

#include <QSystemTrayIcon>

bool ShellWindows::systemTrayAvailable() const
{
    if (m_systemTrayAvailable)
        return *m_systemTrayAvailable;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void ShellWindows::endProcess(int code) const
{
    if (m_exitHandler)
        m_exitHandler(code);
    else
        exitApp(code);
}

bool ShellWindows::createClientWindow(CoreContext& context)
{
    CommServer* server = context.commServer();
    if (!server)
        return false;
    // The number is used up even when the launch fails: after a failed 1 the next try gets 2.
    const int number = m_nextWindowNumber++;
    return windowhelpers::_launchStandaloneWindow(m_program, number, server->port(),
                                                  context.windowProcess().commClientAuthKey);
}
