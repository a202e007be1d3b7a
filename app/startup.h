#pragma once
// Start-up: one copy at a time, every window and the data module created once in a
// fixed order, each reachable through its global instance.

#include <QLockFile>
#include <QString>

#include <memory>

// The one-copy rule: a lock in the user's runtime folder, held for the whole run. A
// lock left by a copy that crashed does not block the next start.
class SingleInstance
{
public:
    static QString lockPath();
    bool acquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

// Creates the main window, the data module, the login and the other windows, in the
// order the program has always made them. destroyWindows() deletes them in reverse.
void createWindows();
void destroyWindows();

// The whole run after the application object exists: the copy check, the windows,
// the message loop. Returns the process's exit code.
int runProgram();
