// The window's command line: a file to offer as the next input, a run to start with it, or a
// request for the help or the version.
#pragma once

#include <QString>
#include <QStringList>

namespace kalvero {

enum class StartRun { None, Encode, Decode };

struct WindowCommandLine {
    bool help = false;
    bool version = false;
    QString file;                  // absolute; empty when no file was named
    StartRun run = StartRun::None; // --encode FILE / --decode FILE
    QString error; // what is wrong with the arguments, in German; empty when nothing is
};

// `arguments` start with the program's name, as QCoreApplication::arguments() gives them.
// Options are taken whole, never as bundled letters; "--" ends them.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);

// The refusal of the first of `arguments` (the program's name left out) that the window could
// not keep byte for byte: a name that is not UTF-8 would come back as another name, and the
// window would open whatever file that other name belongs to. Empty when every one is kept.
QString UnkeptArgument(int count, const char* const* arguments);

QString WindowHelpText();
QString WindowVersionText();

} // namespace kalvero
