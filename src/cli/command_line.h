#pragma once

#include <QStringList>

// The whole tool on an argument list (the program's name first): picks the
// command, parses its options and runs it. Returns the exit code.
int runCommandLine(const QStringList& args);
