// How the window's boxes name files: by their bytes, with controls escaped, so that a name
// cannot forge lines.
#pragma once

#include <QString>
#include <string>

namespace kalvero {

// The name's bytes as the file system takes them.
std::string LocalPath(const QString& fileName);
// The absolute name as the boxes show it.
QString ShownName(const QString& fileName);
// Which file an overwrite question is about: its name, size and time of last change.
QString OverwriteDetails(const QString& fileName);

} // namespace kalvero
