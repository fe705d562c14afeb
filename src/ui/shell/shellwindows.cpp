#include "shell/shellwindows.h"

#include "connections/commserver.h"
#include "connections/windowprocess.h"
#include "context/corecontext.h"
#include "shell/windowhelpers.h"
#include "util/global.h"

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
    const int number = m_nextWindowNumber++;
    return windowhelpers::_launchStandaloneWindow(m_program, number, server->port(),
                                                  context.windowProcess().commClientAuthKey);
}
