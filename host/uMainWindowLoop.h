// The window mode's event loop: the main window on screen until it closes, and the
// termination requests (a service stop, a logout, Ctrl+C) that close it in order.
#pragma once

class TfrmQuayhostMain;

// Shows the window and runs the application's event loop until the window closes. A
// termination request closes the window, which stops a run in order first (an open
// question is withdrawn). Returns the program's exit code.
int RunMainWindow(TfrmQuayhostMain& window);
