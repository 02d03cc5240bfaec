/*
 * Creates the main window's progress port on first use and keeps it for the life of the process.
 */
#include "presenters/UninstallExecPort.h"

namespace zelvo::app {

UninstallExecPort& UninstallExecPort::window()
{
    static UninstallExecPort* port = new UninstallExecPort;
    return *port;
}

} // namespace zelvo::app
