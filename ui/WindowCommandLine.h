// The window's command line: a file to offer as the next input, or a request for the help or the
// version.
#pragma once

#include <QString>
#include <QStringList>

namespace kalvero {

struct CommandLine {
    bool help = false;
    bool version = false;
    QString file;  // absolute; empty when no file was named
    QString error; // what is wrong with the arguments, in German; empty when nothing is
};

// `arguments` start with the program's name, as QCoreApplication::arguments() gives them.
CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();

} // namespace kalvero
